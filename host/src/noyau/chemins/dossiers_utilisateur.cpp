/*
 * Splits the file text into lines, skips those whose first non-blank character is "#", and hands
 * every other line to lire_ligne, which accepts only KEY = "value" with blanks allowed around the
 * key and the "=". Each accepted line replaces the one found before it. The value is unescaped,
 * and a leading "$HOME" is replaced by `maison` without its trailing slashes. A value that is
 * neither under "$HOME" nor absolute is refused.
 */
#include "noyau/chemins/dossiers_utilisateur.hpp"

namespace velmar::chemins {

namespace {

bool blanc(char c) { return c == ' ' || c == '\t'; }

std::string_view sauter_blancs(std::string_view s) {
    while (!s.empty() && blanc(s.front())) s.remove_prefix(1);
    return s;
}

std::optional<std::string> lire_ligne(std::string_view ligne, std::string_view cle,
                                      std::string_view maison) {
    ligne = sauter_blancs(ligne);
    if (!ligne.starts_with(cle)) return std::nullopt;
    ligne = sauter_blancs(ligne.substr(cle.size()));
    if (!ligne.starts_with('=')) return std::nullopt;
    ligne = sauter_blancs(ligne.substr(1));
    if (!ligne.starts_with('"')) return std::nullopt;
    ligne.remove_prefix(1);

    std::string valeur;
    bool fermee = false;
    for (std::size_t i = 0; i < ligne.size(); ++i) {
        // A backslash takes the next character as it is, so \" does not close the value. A
        // backslash that ends the line is kept as a plain character.
        if (ligne[i] == '\\' && i + 1 < ligne.size()) {
            valeur += ligne[++i];
        } else if (ligne[i] == '"') {
            fermee = true;
            break;
        } else {
            valeur += ligne[i];
        }
    }
    // Without a closing quote the line is refused. Text after the closing quote is ignored.
    if (!fermee) return std::nullopt;

    std::string dossier;
    // "$HOME" counts only when followed by the end or "/", so "$HOMEX/a" falls through and is
    // refused as not absolute.
    if (valeur.starts_with("$HOME") && (valeur.size() == 5 || valeur[5] == '/')) {
        if (maison.empty()) return std::nullopt;
        while (maison.ends_with('/')) maison.remove_suffix(1);
        dossier = std::string(maison) + valeur.substr(5);
        // With `maison` = "/" and the value "$HOME", stripping leaves an empty text, so the root
        // "/" is answered.
        if (dossier.empty()) dossier = "/";
    } else if (valeur.starts_with('/')) {
        dossier = std::move(valeur);
    } else {
        return std::nullopt;
    }
    while (dossier.size() > 1 && dossier.back() == '/') dossier.pop_back();
    return dossier;
}

}  // namespace

std::optional<std::string> lire_dossier_utilisateur(std::string_view contenu, std::string_view nom,
                                                    std::string_view maison) {
    const std::string cle = "XDG_" + std::string(nom) + "_DIR";
    std::optional<std::string> trouve;
    std::size_t debut = 0;
    while (debut < contenu.size()) {
        auto fin = contenu.find('\n', debut);
        if (fin == std::string_view::npos) fin = contenu.size();
        const auto ligne = contenu.substr(debut, fin - debut);
        if (!sauter_blancs(ligne).starts_with('#'))
            if (auto d = lire_ligne(ligne, cle, maison)) trouve = std::move(d);
        debut = fin + 1;
    }
    return trouve;
}

}  // namespace velmar::chemins
