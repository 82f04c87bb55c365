/*
 * Turns a configured update endpoint into the address that is actually requested. texte_normalise
 * rewrites a URL into the percent-encoded text a browser would produce. remplacer_variables then
 * puts the running version, target, architecture and bundle type in place of the four
 * placeholders. Normalising encodes braces, so a placeholder in a path arrives as
 * "%7B%7Barch%7D%7D" while one in a query may stay literal; that is why both spellings are
 * searched. encoder and encoder_version share encoder_octet.
 */
#include "noyau/mise_a_jour/variables.hpp"

#include <array>
#include <cstring>

namespace velmar::mise_a_jour {
namespace {

// Writes one byte as "%" and two uppercase hex digits, high nibble first. For example, 0x7B gives
// "%7B".
void encoder_octet(std::string& sortie, unsigned char c) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    sortie.push_back('%');
    sortie.push_back(HEX[c >> 4]);
    sortie.push_back(HEX[c & 0x0f]);
}

// Sets of a browser's URL serialiser: controls, space and bytes above 126 always; then the few
// characters each component adds.
std::string encoder(std::string_view texte, const char* en_plus) {
    std::string sortie;
    sortie.reserve(texte.size());
    for (char c : texte) {
        const auto u = static_cast<unsigned char>(c);
        // strchr would find a NUL byte at the set's own terminator, so c != 0 keeps that lookup
        // from reporting a match.
        if (u <= 0x20 || u >= 0x7f || (c != 0 && std::strchr(en_plus, c) != nullptr))
            encoder_octet(sortie, u);
        else
            sortie.push_back(c);
    }
    return sortie;
}

bool schema_special(const std::string& schema) {
    return schema == "http" || schema == "https" || schema == "ws" || schema == "wss" ||
           schema == "ftp";
}

// The search resumes after the inserted value, so a value that itself contains the pattern is not
// replaced again and the loop always ends.
void remplacer_tout(std::string& texte, std::string_view motif, std::string_view valeur) {
    for (std::size_t pos = texte.find(motif); pos != std::string::npos;
         pos = texte.find(motif, pos + valeur.size()))
        texte.replace(pos, motif.size(), valeur);
}

}  // namespace

std::string texte_normalise(const url::Url& adresse) {
    url::Url copie = adresse;
    // A port equal to the scheme's default is dropped: a copy without the port reports the
    // default, and if that equals the port, it goes. For example, https with 443 prints no port,
    // while 8443 stays.
    if (copie.port) {
        url::Url sans_port = copie;
        sans_port.port.reset();
        if (sans_port.port_ou_defaut() == copie.port) copie.port.reset();
    }
    copie.chemin = encoder(copie.chemin, "\"#<>?`{}");
    if (copie.requete)
        copie.requete = encoder(*copie.requete, schema_special(copie.schema) ? "\"#<>'" : "\"#<>");
    if (copie.fragment) copie.fragment = encoder(*copie.fragment, "\"<>`");
    return copie.texte();
}

std::string encoder_version(std::string_view version) {
    std::string sortie;
    for (char c : version) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7f || c == '+')
            encoder_octet(sortie, u);
        else
            sortie.push_back(c);
    }
    return sortie;
}

std::string remplacer_variables(std::string adresse, const IdentiteExecution& identite,
                                const std::optional<std::string>& cible) {
    const std::array<std::string, 4> valeurs = {encoder_version(identite.version.texte()),
                                                cible.value_or(identite.systeme),
                                                identite.architecture, identite.texte_genre()};
    static constexpr std::array<std::string_view, 4> encodes = {
        "%7B%7Bcurrent_version%7D%7D", "%7B%7Btarget%7D%7D", "%7B%7Barch%7D%7D",
        "%7B%7Bbundle_type%7D%7D"};
    static constexpr std::array<std::string_view, 4> simples = {"{{current_version}}", "{{target}}",
                                                                "{{arch}}", "{{bundle_type}}"};
    // The substituted values are inserted as they are; only the version was encoded, by
    // encoder_version.
    for (std::size_t i = 0; i < 4; ++i) remplacer_tout(adresse, encodes[i], valeurs[i]);
    for (std::size_t i = 0; i < 4; ++i) remplacer_tout(adresse, simples[i], valeurs[i]);
    return adresse;
}

}  // namespace velmar::mise_a_jour
