/*
 * Windows path rules over UTF-8 text: longueur_prefixe measures a drive, UNC, device or verbatim
 * prefix, decomposer splits the rest into names viewed in the input, and normaliser and recomposer
 * rebuild with "\" through assembler. prefixe_verbatim_retirable checks a verbatim drive path
 * component by component before retirer_prefixe_verbatim and joindre drop its "\\?\". The ".."
 * folding is shared with the POSIX rules through resoudre_remontees.
 */
#include "noyau/chemins/chemin_windows.hpp"
#include "noyau/chemins/remontees.hpp"

#include <array>
#include <cstdint>

namespace velmar::chemins::windows {

namespace {

bool separateur(char c) { return c == '\\' || c == '/'; }
bool lettre(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Length of the component starting at `debut` (up to the next separator or the end).
std::size_t fin_composant(std::string_view s, std::size_t debut, bool barre_seule) {
    while (debut < s.size() && !(barre_seule ? s[debut] == '\\' : separateur(s[debut]))) ++debut;
    return debut;
}

std::string avec_contre_obliques(std::string_view s) {
    std::string sortie(s);
    for (auto& c : sortie)
        if (c == '/') c = '\\';
    return sortie;
}

// Length of the prefix of `s`, and whether only "\" separates inside it (the verbatim forms).
std::size_t longueur_prefixe(std::string_view s, bool& verbatim) {
    verbatim = false;
    // Verbatim forms separate only on "\", so fin_composant runs with barre_seule true: in
    // "\\?\UNC\srv\sh/x" the "/" stays inside the share name "sh/x".
    if (s.starts_with("\\\\?\\")) {
        verbatim = true;
        const auto reste = s.substr(4);
        if (reste.starts_with("UNC\\")) {
            // \\?\UNC\server\share
            std::size_t fin = fin_composant(s, 8, true);
            if (fin < s.size()) fin = fin_composant(s, fin + 1, true);
            return fin;
        }
        // For "\\?\C:" the prefix is the six bytes up to the colon; a "\" after it becomes the
        // root.
        if (reste.size() >= 2 && lettre(reste[0]) && reste[1] == ':') return 6;
        // Other verbatim forms take one name as prefix: "\\?\dev\a" has the prefix "\\?\dev".
        return fin_composant(s, 4, true);
    }
    if (s.size() >= 4 && separateur(s[0]) && separateur(s[1]) && s[2] == '.' && separateur(s[3]))
        return fin_composant(s, 4, false);  // \\.\device
    // The third byte must not be a separator, so "\\\a" is no share; it gets no prefix and is
    // simply rooted.
    if (s.size() >= 3 && separateur(s[0]) && separateur(s[1]) && !separateur(s[2])) {
        // \\server\share
        std::size_t fin = fin_composant(s, 2, false);
        // The prefix covers server and share: "\\srv\sh\x" gives "\\srv\sh", and "\\srv" alone is
        // the whole prefix.
        if (fin < s.size()) fin = fin_composant(s, fin + 1, false);
        return fin;
    }
    if (s.size() >= 2 && lettre(s[0]) && s[1] == ':') return 2;
    return 0;
}

std::string assembler(const Composants& c, const std::vector<std::string_view>& noms) {
    std::string sortie = c.prefixe;
    if (c.racine) sortie += '\\';
    for (std::size_t i = 0; i < noms.size(); ++i) {
        if (i > 0) sortie += '\\';
        sortie.append(noms[i]);
    }
    return sortie;
}

// UTF-16 length of a UTF-8 text: four-byte sequences take two units.
std::size_t unites_utf16(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) {
        // Continuation bytes (10xxxxxx) add nothing; lead bytes from 0xF0 start four-byte
        // sequences, which need a surrogate pair.
        if ((c & 0xC0) == 0x80) continue;
        n += c >= 0xF0 ? 2 : 1;
    }
    return n;
}

bool nom_reserve(std::string_view nom) {
    const auto point = nom.find('.');
    // Only the stem before the first dot is compared, so "con.txt" and "Con.tar.gz" are reserved
    // too; ASCII lower case is folded by subtracting 32.
    const auto tige = nom.substr(0, point);
    std::string majuscules;
    for (char c : tige) majuscules += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    static constexpr std::array<std::string_view, 4> simples = {"AUX", "NUL", "PRN", "CON"};
    for (auto s : simples)
        if (majuscules == s) return true;
    // Only COM1-COM9 and LPT1-LPT9 match; "COM0" and "COM10" pass.
    if (majuscules.size() == 4 &&
        (majuscules.starts_with("COM") || majuscules.starts_with("LPT")) && majuscules[3] >= '1' &&
        majuscules[3] <= '9')
        return true;
    return false;
}

bool composant_sur(std::string_view nom) {
    // The 255 limit counts UTF-16 units, not bytes.
    if (nom.empty() || unites_utf16(nom) > 255) return false;
    for (unsigned char c : nom) {
        if (c < 0x20) return false;
        switch (c) {
            case '<':
            case '>':
            case ':':
            case '"':
            case '/':
            case '\\':
            case '|':
            case '?':
            case '*':
                return false;
            default:
                break;
        }
    }
    // A name ending in a space or a dot is refused, since the path without "\\?\" would have it
    // trimmed.
    if (nom.ends_with(' ') || nom.ends_with('.')) return false;
    return !nom_reserve(nom);
}

}  // namespace

Composants decomposer(std::string_view chemin) {
    Composants c;
    bool verbatim = false;
    const auto n = longueur_prefixe(chemin, verbatim);
    // Separators in the prefix become "\", so "//srv/sh" and "\\srv\sh" rebuild alike.
    c.prefixe = avec_contre_obliques(chemin.substr(0, n));
    auto reste = chemin.substr(n);
    // The second byte being "\" tells the server-share form from a drive prefix such as "C:";
    // device prefixes are excluded by name.
    const bool unc = n > 0 && !verbatim && c.prefixe.size() >= 2 && c.prefixe[1] == '\\' &&
                     !c.prefixe.starts_with("\\\\.\\");
    // "C:a" has a prefix but no root and stays drive-relative, while "C:\a" is rooted.
    c.racine = (!reste.empty() && separateur(reste[0])) || (unc && !reste.empty());
    std::size_t debut = 0;
    while (debut < reste.size()) {
        const std::size_t fin = fin_composant(reste, debut, false);
        const auto nom = reste.substr(debut, fin - debut);
        if (!nom.empty() && nom != ".") c.noms.push_back(nom);
        debut = fin + 1;
    }
    return c;
}

std::string recomposer(std::string_view chemin) {
    const auto c = decomposer(chemin);
    return assembler(c, c.noms);
}

std::string normaliser(std::string_view chemin) {
    const auto c = decomposer(chemin);
    const auto pile = resoudre_remontees(c.noms, c.racine);
    return assembler(c, pile);
}

// Only the drive form "\\?\X:\" qualifies; UNC and device verbatim paths keep their prefix.
bool prefixe_verbatim_retirable(std::string_view chemin) {
    if (!chemin.starts_with("\\\\?\\")) return false;
    const auto reste = chemin.substr(4);
    if (reste.size() < 3 || !lettre(reste[0]) || reste[1] != ':' || reste[2] != '\\') return false;
    // The 260 limit is counted over the text after "\\?\", in UTF-16 units.
    if (unites_utf16(reste) > 260) return false;
    const auto noms = reste.substr(3);
    if (noms.empty()) return true;
    std::size_t debut = 0;
    // The "<=" yields a final empty component for a trailing "\" or a doubled one, and
    // composant_sur refuses it.
    while (debut <= noms.size()) {
        std::size_t fin = noms.find('\\', debut);
        if (fin == std::string_view::npos) fin = noms.size();
        if (!composant_sur(noms.substr(debut, fin - debut))) return false;
        debut = fin + 1;
    }
    return true;
}

std::string retirer_prefixe_verbatim(std::string_view chemin) {
    if (prefixe_verbatim_retirable(chemin)) return std::string(chemin.substr(4));
    return std::string(chemin);
}

std::string joindre(const std::vector<std::string>& elements) {
    std::string tout;
    for (const auto& e : elements) {
        if (e.empty()) continue;
        tout += e;
        // Either separator counts as ending an element, so "C:/" gets no extra "\".
        if (!separateur(e.back())) tout += '\\';
    }
    // Normalising first rebuilds with single "\" separators and no "." names, the form the
    // verbatim check accepts.
    auto sortie = retirer_prefixe_verbatim(normaliser(tout));
    // When every element is empty, the result is "" and is answered as ".".
    return sortie.empty() ? "." : sortie;
}

}  // namespace velmar::chemins::windows
