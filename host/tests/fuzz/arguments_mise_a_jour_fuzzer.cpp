// The updater's commands as the page could call them: arbitrary JSON arguments read by the
// check's and the download's decoders, then the options built from them (header validation,
// proxy check), the endpoint address normalised and its variables replaced, and a
// Content-Length text read. Each is held to its rule written out plainly here.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "noyau/mise_a_jour/arguments_mise_a_jour.hpp"
#include "noyau/mise_a_jour/entetes.hpp"
#include "noyau/mise_a_jour/telechargement.hpp"
#include "noyau/mise_a_jour/variables.hpp"
#include "noyau/mise_a_jour/verification.hpp"
#include "noyau/pont/canal.hpp"
#include "noyau/pont/invocation.hpp"
#include "propriete.hpp"

namespace {

using namespace velmar;
using mise_a_jour::DelaiMs;
using mise_a_jour::IdRessource;
using mise_a_jour::ListeEntetes;
using pont::Json;

using velmar::fuzz::verifier;

// The token characters of RFC 9110: ASCII letters, digits and these fifteen signs.
bool jeton(unsigned char c) {
    static const std::string_view autres = "!#$%&'*+-.^_`|~";
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           autres.find(static_cast<char>(c)) != std::string_view::npos;
}

// RFC 9110: a name is a non-empty token; a value holds no control character but tab.
bool entete_valide(const std::string& nom, const std::string& valeur) {
    if (nom.empty()) return false;
    for (unsigned char c : nom)
        if (!jeton(c)) return false;
    // Bytes of 0x80 and above pass, so values may hold UTF-8 text.
    for (unsigned char c : valeur)
        if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
    return true;
}

// ASCII-only case folding: "ACCEPT" equals "accept", while bytes outside A–Z must match exactly.
bool insensible(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        // Adding 32 maps 'A' (65) to 'a' (97), tried in both directions.
        if (x != y && !(x >= 'A' && x <= 'Z' && x + 32 == y) &&
            !(y >= 'A' && y <= 'Z' && y + 32 == x))
            return false;
    }
    return true;
}

// What an unsigned argument of `max` may be: a JSON integer from 0 to max.
bool entier_admis(const Json& v, std::uint64_t max) {
    // nlohmann stores a parsed non-negative integer as unsigned, so this branch sees it first;
    // fractions such as 5.0 and strings fall through to false.
    if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= max;
    // Parsed input reaches this branch only when negative, which is refused; the upper bound
    // covers values held as signed in any other way.
    if (v.is_number_integer())  // held as signed: below 2^63
        return v.get<std::int64_t>() >= 0 && v.get<std::uint64_t>() <= max;
    return false;
}

// An optional "+" then one or more decimal digits whose value fits 64 bits.
std::optional<std::uint64_t> longueur_attendue(std::string_view t) {
    // Only one leading '+' is dropped: "+" alone is empty and refused, and "++1" fails on its
    // second '+'.
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    if (t.empty()) return std::nullopt;
    // 128 bits keep n*10 from wrapping before the check: "18446744073709551615" fits, while one
    // more ("…616") exceeds the maximum on its last digit and gives nothing.
    unsigned __int128 n = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<unsigned>(c - '0');
        if (n > std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint64_t>(n);
}

// An absent part passes; a present one may hold no space, control byte, DEL or byte of 0x80 and
// above, all of which normalisation must have encoded.
bool sans_octet_brut(const std::optional<std::string>& partie) {
    if (!partie) return true;
    for (unsigned char c : *partie)
        if (c <= 0x20 || c >= 0x7f) return false;
    return true;
}

// A normalised address reads back as the same address, with nothing left to encode in its path,
// query or fragment.
void normalisation(const url::Url& adresse) {
    // Normalising, parsing the result again and normalising once more must give the same text.
    const auto texte = mise_a_jour::texte_normalise(adresse);
    const auto relue = url::Url::analyser(texte);
    verifier(relue.has_value());
    verifier(mise_a_jour::texte_normalise(*relue) == texte);
    verifier(sans_octet_brut(relue->chemin) && sans_octet_brut(relue->requete) &&
             sans_octet_brut(relue->fragment));
}

pont::Invocation invocation(const std::string& commande, const Json& arguments) {
    pont::Invocation inv;
    inv.nom_complet = "plugin:updater|" + commande;
    inv.commande = commande;
    inv.arguments = arguments;
    // Replies go nowhere: only the decoders' results matter here.
    inv.repondeur = std::make_shared<pont::Repondeur>([](pont::ReponseCommande) {});
    return inv;
}

// Strips the list wrapper; an absent list stays absent.
std::optional<std::vector<mise_a_jour::EnteteHttp>> paires(
    const std::optional<ListeEntetes>& liste) {
    if (!liste) return std::nullopt;
    return liste->paires;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    const std::string_view texte(reinterpret_cast<const char*>(donnees), taille);
    // Exceptions are off, so invalid JSON gives a discarded value instead of throwing.
    Json arguments = Json::parse(texte, nullptr, false);
    if (arguments.is_discarded()) {
        // Not JSON: the bytes as a Content-Length value and as an address.
        verifier(mise_a_jour::lire_longueur_contenu(texte) == longueur_attendue(texte));
        // Any text that parses as an address must survive the normalisation round trip.
        if (auto adresse = url::Url::analyser(texte)) normalisation(*adresse);
        return 0;
    }

    // The check, decoded in the service's order.
    const auto verif = invocation("check", arguments);
    // Each result fails when the argument is present but malformed, and holds an empty optional
    // when it is absent.
    const auto headers = pont::argument_optionnel<ListeEntetes>(verif, "headers");
    const auto timeout = pont::argument_optionnel<DelaiMs>(verif, "timeout");
    const auto proxy = pont::argument_optionnel<std::string>(verif, "proxy");
    const auto target = pont::argument_optionnel<std::string>(verif, "target");
    const auto retrograder = pont::argument_optionnel<bool>(verif, "allowDowngrades");

    const Json* brut_entetes = nullptr;
    // A null headers value is treated like a missing one, so no shape is demanded of it.
    if (arguments.is_object() && arguments.contains("headers") && !arguments["headers"].is_null())
        brut_entetes = &arguments["headers"];
    if (brut_entetes) {
        // The only accepted shape is an array of two-string arrays; an empty array qualifies.
        bool forme = brut_entetes->is_array();
        if (forme)
            for (const auto& p : *brut_entetes)
                forme =
                    forme && p.is_array() && p.size() == 2 && p[0].is_string() && p[1].is_string();
        verifier(headers.has_value() == forme);
        // Every pair is kept, duplicates included, so the counts must match.
        if (headers) verifier((*headers)->paires.size() == brut_entetes->size());
    }
    // The timeout must be a JSON integer from 0 to 2^64−1; negatives, fractions and strings are
    // refused.
    if (arguments.is_object() && arguments.contains("timeout") && !arguments["timeout"].is_null())
        verifier(timeout.has_value() ==
                 entier_admis(arguments["timeout"], std::numeric_limits<std::uint64_t>::max()));
    // The resource id is read as the download reads it and must fit 32 bits, so 4294967296 is
    // refused.
    if (arguments.is_object() && arguments.contains("rid")) {
        const auto rid = pont::argument<IdRessource>(invocation("download", arguments), "rid");
        verifier(rid.has_value() ==
                 entier_admis(arguments["rid"], std::numeric_limits<std::uint32_t>::max()));
        // is_number_integer holds for unsigned values too, so every accepted integer is compared
        // with the decoded id.
        if (rid && arguments["rid"].is_number_integer())
            verifier(rid->valeur == arguments["rid"].get<std::uint64_t>());
    }
    // Only decoded to exercise the reader; no rule is checked on its result.
    if (arguments.is_object() && arguments.contains("onEvent"))
        (void)pont::argument<pont::IdCanal>(invocation("download", arguments), "onEvent");

    // Any malformed check argument ends the run here, before any options are built.
    if (!headers || !timeout || !proxy || !target || !retrograder) return 0;
    auto options = mise_a_jour::construire_options(
        paires(*headers),
        *timeout ? std::optional<std::uint64_t>((*timeout)->valeur) : std::nullopt, *proxy, *target,
        *retrograder);

    bool toutes_valides = true;
    if (*headers)
        for (const auto& [nom, valeur] : (*headers)->paires)
            toutes_valides = toutes_valides && entete_valide(nom, valeur);
    // The proxy is parsed as an address only when one was given.
    const std::optional<url::Url> adresse_proxy = *proxy ? [&]() -> std::optional<url::Url> {
        auto u = url::Url::analyser(**proxy);
        return u ? std::optional<url::Url>(*u) : std::nullopt;
    }()
        : std::nullopt;
    // Options exist exactly when every header is valid and the proxy is either absent or parses.
    verifier(options.has_value() == (toutes_valides && (!*proxy || adresse_proxy)));
    if (adresse_proxy) normalisation(*adresse_proxy);

    const auto telechargement =
        mise_a_jour::construire_options_telechargement(paires(*headers), std::nullopt);
    // Download options depend on the headers alone, so they follow their validity only.
    verifier(telechargement.has_value() == toutes_valides);

    if (options) {
        auto entetes = options->entetes;
        bool accept = false;
        for (const auto& [nom, valeur] : entetes) accept = accept || insensible(nom, "Accept");
        const auto avant = entetes.size();
        mise_a_jour::accepter_par_defaut(entetes, "application/json");
        verifier(entetes.size() == avant + (accept ? 0 : 1));
    }

    // The target goes into an endpoint; the result is an address again or a clean refusal.
    if (*target) {
        mise_a_jour::IdentiteExecution identite;
        // This literal parses, so the result is dereferenced without a check.
        identite.version = *version::VersionSemantique::analyser("1.5.27-rc.1+build.5");
        identite.systeme = "linux";
        identite.architecture = "x86_64";
        // Placeholders appear both raw and percent-encoded, and normalisation runs before
        // replacement, so replacement must cope with whatever form normalisation leaves.
        const auto point = url::Url::analyser(
            "https://exemple.test/%7B%7Btarget%7D%7D/{{arch}}/{{current_version}}?t={{target}}");
        const auto remplace = mise_a_jour::remplacer_variables(mise_a_jour::texte_normalise(*point),
                                                               identite, *target);
        // Whatever the target, the version must arrive with its '+' encoded, as
        // "1.5.27-rc.1%2Bbuild.5".
        verifier(remplace.find("1.5.27-rc.1%2Bbuild.5") != std::string::npos);
        // A replaced text that parses must normalise stably; one that does not parse counts as a
        // refusal.
        if (auto u = url::Url::analyser(remplace)) normalisation(*u);
        // The target text also serves as one more Content-Length input for both readers.
        verifier(mise_a_jour::lire_longueur_contenu(**target) == longueur_attendue(**target));
    }
    return 0;
}
