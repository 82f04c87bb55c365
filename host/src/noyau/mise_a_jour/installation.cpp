/*
 * Holds the system-independent steps of installing a downloaded update. classer_paquet identifies
 * the package from its leading bytes. The naming helpers build the temporary folder and installer
 * file names. composants_entree_zip screens archive entry names, and preparer_lancement assembles
 * the Windows installer's command line. For NSIS, the host's own arguments are quoted by
 * echapper_argument_nsis and placed after /ARGS; for MSI, they are quoted by echapper_argument_msi
 * and packed into one LAUNCHAPPARGS property.
 */
#include "noyau/mise_a_jour/installation.hpp"

#include <array>

#include "noyau/ressources/texte_utf8.hpp"

namespace velmar::mise_a_jour {

namespace {

bool commence_par(std::span<const std::uint8_t> octets, std::initializer_list<std::uint8_t> motif) {
    // A buffer shorter than the pattern fails here, so an empty or truncated download is never
    // read past its end.
    if (octets.size() < motif.size()) return false;
    std::size_t i = 0;
    for (const auto o : motif) {
        if (octets[i++] != o) return false;
    }
    return true;
}

bool est_lettre_ascii(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

tl::expected<FormePaquet, std::string> classer_paquet(std::span<const std::uint8_t> octets) {
    if (commence_par(octets, {0x50, 0x4B, 0x03, 0x04}) ||
        commence_par(octets, {0x50, 0x4B, 0x05, 0x06}) ||
        commence_par(octets, {0x50, 0x4B, 0x07, 0x08}) ||
        commence_par(octets, {0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04})) {
        return FormePaquet::Zip;
    }
    if (commence_par(octets, {'M', 'Z'})) return FormePaquet::Nsis;
    if (commence_par(octets, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})) {
        return FormePaquet::Msi;
    }
    // Bytes matching none of the patterns, an empty buffer included, give TEXTE_FORMAT_INVALIDE.
    return tl::unexpected(std::string(TEXTE_FORMAT_INVALIDE));
}

std::string nom_dossier_temporaire(std::string_view nom_application, std::string_view version,
                                   const SourceAleatoire& aleatoire) {
    constexpr std::string_view SYMBOLES =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // 248 is the largest multiple of 62 that fits a byte: dropping the bytes above it keeps
    // every symbol equally likely.
    constexpr unsigned LIMITE = 256 - 256 % SYMBOLES.size();

    std::string nom;
    nom.append(nom_application).append("-").append(version).append("-updater-");
    std::size_t tires = 0;
    // Bytes at or above LIMITE are thrown away, so one batch of 16 may yield fewer than six
    // symbols; fresh batches are drawn until exactly six are kept.
    while (tires < 6) {
        std::array<std::uint8_t, 16> octets{};
        aleatoire(octets);
        for (const auto o : octets) {
            if (o >= LIMITE) continue;
            // Example: byte 70 gives 70 % 62 = 8, which is the symbol 'I'.
            nom.push_back(SYMBOLES[o % SYMBOLES.size()]);
            if (++tires == 6) break;
        }
    }
    return nom;
}

std::string nom_fichier_installateur(std::string_view nom_application, std::string_view version,
                                     GenreInstallateur genre) {
    std::string nom;
    nom.append(nom_application).append("-").append(version).append("-installer");
    // Every kind other than Msi gets ".exe", so NSIS installers are named "-installer.exe".
    nom.append(genre == GenreInstallateur::Msi ? ".msi" : ".exe");
    return nom;
}

std::optional<GenreInstallateur> genre_par_extension(std::string_view nom_fichier) {
    if (nom_fichier == "..") return std::nullopt;
    const auto point = nom_fichier.rfind('.');
    // Example: "a.b.msi" has its last dot at 3 and gives the extension "msi"; "setup.EXE" gives
    // nothing, because the comparison keeps case.
    if (point == std::string_view::npos || point == 0) return std::nullopt;
    const auto extension = nom_fichier.substr(point + 1);
    if (extension == "exe") return GenreInstallateur::Nsis;
    if (extension == "msi") return GenreInstallateur::Msi;
    return std::nullopt;
}

tl::expected<std::vector<std::string>, std::string> composants_entree_zip(std::string_view nom) {
    const auto invalide = [] { return tl::unexpected(std::string(TEXTE_CHEMIN_ZIP_INVALIDE)); };
    // An empty name, or one holding a NUL byte anywhere, is refused before it is split.
    if (nom.empty() || nom.find('\0') != std::string_view::npos) return invalide();
    if (nom.front() == '/' || nom.front() == '\\') return invalide();
    // A letter followed by a colon, as in "C:file", is refused even without a slash after it.
    if (nom.size() >= 2 && est_lettre_ascii(nom[0]) && nom[1] == ':') return invalide();

    std::vector<std::string> composants;
    std::size_t debut = 0;
    // The <= bound lets the text after the last separator be read; a trailing separator gives an
    // empty last component, which is dropped. Example: "a\./b/" gives "a", then "." (dropped),
    // then "b", then "" (dropped), so the result is {"a", "b"}.
    while (debut <= nom.size()) {
        auto fin = nom.find_first_of("/\\", debut);
        if (fin == std::string_view::npos) fin = nom.size();
        const auto composant = nom.substr(debut, fin - debut);
        // ".." is refused wherever it appears, even in "a/../b", which would stay inside the
        // folder.
        if (composant == "..") return invalide();
        if (!composant.empty() && composant != ".") composants.emplace_back(composant);
        debut = fin + 1;
    }
    return composants;
}

std::string echapper_argument_nsis(std::string_view argument) {
    const bool guillemets =
        argument.empty() || argument.find_first_of(" \t/") != std::string_view::npos;
    std::string resultat;
    if (guillemets) resultat.push_back('"');
    std::size_t barres = 0;
    // barres counts the run of backslashes just copied, and any other character resets it.
    // Example: a, one backslash, a quote gives a, three backslashes, then the quote: the backslash
    // already copied plus two added.
    for (const char c : argument) {
        if (c == '\\') {
            ++barres;
        } else {
            // n backslashes before a quote become 2n + 1 so the quote stays a character.
            if (c == '"') resultat.append(barres + 1, '\\');
            barres = 0;
        }
        resultat.push_back(c);
    }
    if (guillemets) {
        // Backslashes before the closing quote are doubled so it still closes.
        resultat.append(barres, '\\');
        resultat.push_back('"');
    }
    return resultat;
}

std::string echapper_argument_msi(std::string_view argument) {
    // An empty argument would otherwise vanish on the way through the installer.
    if (argument.empty()) return "\"\"\"\"";
    // Without a space or a double quote, the argument goes through unchanged, whatever else it
    // holds.
    if (argument.find_first_of(" \"") == std::string_view::npos) return std::string(argument);

    std::string texte;
    for (const char c : argument) {
        if (c == '"') {
            texte += "\"\"\"\"";
        } else {
            texte.push_back(c);
        }
    }
    // An option written as -name=value is quoted around the value only: "-p=a b" becomes -p=""a
    // b"". Any other text is wrapped whole, as ""a b"".
    if (texte.front() == '-') {
        if (const auto egal = texte.find('='); egal != std::string::npos) {
            return texte.substr(0, egal + 1) + "\"\"" + texte.substr(egal + 1) + "\"\"";
        }
    }
    return "\"\"" + texte + "\"\"";
}

std::vector<std::string> options_nsis(ModeInstallation mode) {
    switch (mode) {
        case ModeInstallation::BasicUi:
            return {};
        case ModeInstallation::Quiet:
            return {"/S", "/R"};
        case ModeInstallation::Passive:
            // Passive leaves the switch and takes the final return; a value outside the three
            // cases gets the Passive options too.
            break;
    }
    return {"/P", "/R"};
}

std::string options_msi(ModeInstallation mode) {
    switch (mode) {
        case ModeInstallation::BasicUi:
            return "/qb+";
        case ModeInstallation::Quiet:
            return "/quiet";
        case ModeInstallation::Passive:
            break;
    }
    return "/passive";
}

std::string LancementInstallateur::ligne_commande() const {
    std::string ligne;
    for (const auto& a : arguments) {
        // Items are joined as they are, with no quoting added, so each must already be quoted for
        // the program that receives it.
        if (!ligne.empty()) ligne.push_back(' ');
        ligne += a;
    }
    return ligne;
}

std::string programme_msiexec(const std::optional<std::string>& systemroot) {
    // A SYSTEMROOT that changes under UTF-8 replacement is not valid UTF-8; it is ignored, and the
    // bare program name is used instead.
    if (!systemroot || ressources::utf8_avec_remplacement(*systemroot) != *systemroot) {
        return "msiexec.exe";
    }
    return *systemroot + "\\System32\\msiexec.exe";
}

LancementInstallateur preparer_lancement(GenreInstallateur genre,
                                         const std::string& chemin_installateur,
                                         ModeInstallation mode,
                                         const std::vector<std::string>& arguments_courants,
                                         const std::vector<std::string>& arguments_installateur,
                                         const std::optional<std::string>& systemroot) {
    // The first of the host's arguments is its own path and is dropped; an empty list gives no
    // arguments instead of calling subspan(1) on nothing.
    const auto propres = arguments_courants.empty()
                             ? std::span<const std::string>()
                             : std::span<const std::string>(arguments_courants).subspan(1);
    LancementInstallateur lancement;
    if (genre == GenreInstallateur::Nsis) {
        lancement.programme = chemin_installateur;
        lancement.arguments = options_nsis(mode);
        // NSIS order is fixed: the mode options, /UPDATE, /ARGS, the host's quoted arguments, then
        // the caller's installer arguments unchanged.
        lancement.arguments.push_back("/UPDATE");
        lancement.arguments.push_back("/ARGS");
        for (const auto& a : propres) lancement.arguments.push_back(echapper_argument_nsis(a));
        for (const auto& a : arguments_installateur) lancement.arguments.push_back(a);
        return lancement;
    }

    lancement.programme = programme_msiexec(systemroot);
    lancement.arguments.push_back("/i");
    // The temporary folder sits under the user's profile, whose name may hold a space; unquoted,
    // msiexec would take only the part before it as the package.
    if (chemin_installateur.find_first_of(" \t") != std::string::npos) {
        lancement.arguments.push_back("\"" + chemin_installateur + "\"");
    } else {
        lancement.arguments.push_back(chemin_installateur);
    }
    lancement.arguments.push_back(options_msi(mode));
    lancement.arguments.push_back("/promptrestart");
    for (const auto& a : arguments_installateur) lancement.arguments.push_back(a);
    lancement.arguments.push_back("AUTOLAUNCHAPP=True");
    // All host arguments share one quoted property value, each quoted by echapper_argument_msi and
    // separated by one space; with no arguments the property is LAUNCHAPPARGS="".
    std::string proprietes = "LAUNCHAPPARGS=\"";
    for (std::size_t i = 0; i < propres.size(); ++i) {
        if (i > 0) proprietes.push_back(' ');
        proprietes += echapper_argument_msi(propres[i]);
    }
    proprietes.push_back('"');
    lancement.arguments.push_back(std::move(proprietes));
    return lancement;
}

}  // namespace velmar::mise_a_jour
