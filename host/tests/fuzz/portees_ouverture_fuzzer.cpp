// Arbitrary URL and path texts against the opener's compiled scopes, and arbitrary glob patterns
// against a plain recursive matcher written from the rules alone.
//
// Input: one byte of flags, then a text. When the text holds a NUL byte, what comes before it is
// also compiled as a pattern and matched against what comes after it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "noyau/ouverture/decision.hpp"

using namespace velmar::ouverture;

namespace {

const std::string dossier =
    "/home/u/T\xC3\xA9l\xC3\xA9"
    "chargements";
const std::vector<std::string> extensions = {"pdf",  "csv",  "xlsx", "xls",  "docx", "txt",
                                             "xml",  "ics",  "zip",  "json", "png",  "jpg",
                                             "jpeg", "html", "ofx",  "eml"};

// Scopes built once: url and chemin hold parsed entries, autorises is compiled from the POSIX
// forms of the path patterns, and vide is an empty compiled set.
struct Portees {
    PorteeOuverture url;
    PorteeOuverture chemin;
    EnsembleMotifs autorises;
    EnsembleMotifs vide;
};

const Portees& portees() {
    // A function-local static, so the scopes are compiled on the first input only and every later
    // run reuses them.
    static const Portees p = [] {
        Portees p;
        const SourceTelechargements source = [] { return std::optional<std::string>(dossier); };
        // Wraps the entries parsed from the JSON values into one shared list added to a fresh
        // EntreesOuverture.
        auto lire = [&](std::vector<nlohmann::json> valeurs) {
            auto liste = std::make_shared<std::vector<EntreeOuverture>>();
            for (const auto& v : valeurs) liste->push_back(*EntreeOuverture::lire(v, source, '/'));
            EntreesOuverture entrees;
            entrees.ajouter(liste);
            return entrees;
        };
        p.url.autorises = lire({{{"url", "https://*"}},
                                {{"url", "http://*"}},
                                {{"url", "mailto:*"}},
                                {{"url", "tel:*"}}});
        // The folder itself plus one pattern per extension, so seventeen path entries.
        std::vector<nlohmann::json> chemins = {{{"path", "$DOWNLOAD"}}};
        for (const auto& e : extensions) chemins.push_back({{"path", "$DOWNLOAD/*." + e}});
        p.chemin.autorises = lire(chemins);
        std::vector<std::string> formes;
        // Collects every POSIX form of every path pattern into one flat list before compiling.
        for (const auto& m : motifs_chemin(p.chemin.autorises))
            for (auto& f : formes_motif_posix(m, std::nullopt)) formes.push_back(f);
        p.autorises = *EnsembleMotifs::compiler(formes);
        p.vide = *EnsembleMotifs::compiler({});
        return p;
    }();
    return p;
}

// Both slash and backslash count as separators, in the oracle's pattern and text alike.
bool sep(char32_t c) { return c == U'/' || c == U'\\'; }
// ASCII-only lowering: 'A' (65) becomes 'a' (97), and anything outside A to Z is returned
// unchanged.
char32_t bas(char32_t c) { return (c >= U'A' && c <= U'Z') ? c + 32 : c; }

std::optional<std::u32string> decoder(std::string_view s) {
    std::u32string sortie;
    // The loop has no increment, so lire_utf8 must move i past each sequence; the first invalid
    // one yields nullopt, and empty input yields an empty string.
    for (std::size_t i = 0; i < s.size();) {
        char32_t c;
        if (!lire_utf8(s, i, c)) return std::nullopt;
        sortie.push_back(c);
    }
    return sortie;
}

// The same rules, straight from their statement, memoised on (pattern position, text position).
struct Reference {
    // References into strings decoded by the caller, which must outlive this object.
    const std::u32string& p;
    const std::u32string& t;
    OptionsMotif o;
    std::map<std::pair<std::size_t, std::size_t>, bool> memo;

    // With point_initial_litteral, a dot at the start of the text or right after a separator may
    // not be taken by a wildcard or a class.
    bool protege(std::size_t j) const {
        return o.point_initial_litteral && t[j] == U'.' && (j == 0 || sep(t[j - 1]));
    }
    // A text position that *, ? or a class may consume: not a separator when separators are
    // literal, and not a protected dot.
    bool libre(std::size_t j) const { return !(o.separateur_litteral && sep(t[j])) && !protege(j); }

    bool egal(char32_t a, char32_t b) const {
        return a == b || (!o.casse_significative && bas(a) == bas(b));
    }

    // Whether p from i matches t from j; memoising bounds the work to (|p|+1)(|t|+1) states.
    bool m(std::size_t i, std::size_t j) {
        const auto cle = std::make_pair(i, j);
        if (auto f = memo.find(cle); f != memo.end()) return f->second;
        bool r;
        if (i == p.size()) {
            r = j == t.size();
        } else if (p[i] == U'*') {
            // A star either matches nothing, or eats one free character and stays on the same
            // star.
            r = m(i + 1, j) || (j < t.size() && libre(j) && m(i, j + 1));
        } else if (j == t.size()) {
            r = false;
        } else if (p[i] == U'?') {
            r = libre(j) && m(i + 1, j + 1);
        } else if (sep(p[i])) {
            r = sep(t[j]) && m(i + 1, j + 1);
        } else if (p[i] == U'[') {
            std::size_t k = i + 1;
            bool neg = false;
            // A leading '!' or '^' negates the class.
            if (k < p.size() && (p[k] == U'!' || p[k] == U'^')) neg = true, ++k;
            bool dedans = false, premier = true;
            // The first item is literal even when it is ']', so "[]a]" holds ']' and 'a'.
            while (k < p.size() && (premier || p[k] != U']')) {
                premier = false;
                char32_t de = p[k], a = p[k];
                // "a-c" becomes one range from 'a' to 'c'; a '-' just before ']' stays literal.
                if (k + 2 < p.size() && p[k + 1] == U'-' && p[k + 2] != U']') a = p[k + 2], k += 2;
                ++k;
                const char32_t c = t[j];
                // When case does not matter, the text character is tried lowered, and lowercase
                // letters are also tried in upper case.
                if ((c >= de && c <= a) ||
                    (!o.casse_significative &&
                     ((bas(c) >= de && bas(c) <= a) ||
                      (c >= U'a' && c <= U'z' && c - 32 >= de && c - 32 <= a))))
                    dedans = true;
            }
            // k stops on the closing ']', so k + 1 resumes after it.
            r = libre(j) && dedans != neg && m(k + 1, j + 1);
        } else {
            r = egal(p[i], t[j]) && m(i + 1, j + 1);
        }
        memo[cle] = r;
        return r;
    }
};

bool commence_par(std::u32string_view t, std::u32string_view prefixe, bool separateurs_libres) {
    if (t.size() < prefixe.size()) return false;
    for (std::size_t i = 0; i < prefixe.size(); ++i) {
        if (separateurs_libres && sep(prefixe[i]) ? !sep(t[i]) : t[i] != prefixe[i]) return false;
    }
    return true;
}

// What the compiled scopes are meant to admit, said plainly.
bool url_attendue(const std::u32string& t) {
    return commence_par(t, U"https://", true) || commence_par(t, U"http://", true) ||
           commence_par(t, U"mailto:", true) || commence_par(t, U"tel:", true);
}

bool chemin_attendu(const std::u32string& t) {
    const std::u32string d = *decoder(dossier);
    auto meme = [&](std::u32string_view a, std::u32string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!(sep(a[i]) ? sep(b[i]) : bas(a[i]) == bas(b[i]))) return false;
        return true;
    };
    if (meme(t, d)) return true;
    // Folder plus a lone separator is rejected; otherwise the text must be the folder, one
    // separator, then a name.
    if (t.size() <= d.size() + 1 || !meme(std::u32string_view(t).substr(0, d.size()), d) ||
        !sep(t[d.size()]))
        return false;
    const std::u32string_view nom = std::u32string_view(t).substr(d.size() + 1);
    // A separator in the name would mean a subfolder, which no pattern admits.
    for (char32_t c : nom)
        if (sep(c)) return false;
    for (const auto& e : extensions) {
        const std::u32string fin = U"." + *decoder(e);
        // A name such as "x.PDF" passes, since meme lowers ASCII letters.
        if (nom.size() >= fin.size() && meme(nom.substr(nom.size() - fin.size()), fin)) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    if (taille == 0) return 0;
    const std::uint8_t drapeaux = donnees[0];
    const std::string texte(reinterpret_cast<const char*>(donnees) + 1, taille - 1);
    const auto& p = portees();
    // Bit 0 supplies a program: at most the first 8 bytes of the text.
    const std::optional<std::string> avec =
        (drapeaux & 1) ? std::optional<std::string>(texte.substr(0, 8)) : std::nullopt;

    const auto code = decoder(texte);
    const bool url = url_autorisee(texte, avec, p.url);
    const bool chemin = chemin_autorise(texte, avec, p.autorises, p.vide, p.chemin.autorises);
    if (avec && (url || chemin)) std::abort();   // no compiled entry admits a program
    if (!code && (url || chemin)) std::abort();  // not UTF-8: nothing matches
    // The plain oracles are checked only for valid UTF-8 with no program.
    if (code && !avec) {
        if (url != url_attendue(*code)) std::abort();
        if (chemin != chemin_attendu(*code)) std::abort();
    }

    const auto nul = texte.find('\0');
    if (nul != std::string::npos) {
        const std::string_view motif(texte.data(), nul);
        const std::string_view cible = std::string_view(texte).substr(nul + 1);
        auto m = MotifGlob::compiler(motif);
        const auto pm = decoder(motif);
        // A pattern that compiles must be valid UTF-8.
        if (m && !pm) std::abort();
        const auto pt = decoder(cible);
        // The 256 cap keeps the memo to at most 257 × 257 entries.
        if (m && pt && pm->size() <= 256 && pt->size() <= 256) {
            // Bits 1 to 3 fill the three option fields in declaration order.
            const OptionsMotif options{(drapeaux & 2) != 0, (drapeaux & 4) != 0,
                                       (drapeaux & 8) != 0};
            Reference ref{*pm, *pt, options, {}};
            if (m->correspond(cible, options) != ref.m(0, 0)) std::abort();
        } else if (m && !pt) {
            // A target that is not UTF-8 must match nothing under the URL options.
            if (m->correspond(cible, OptionsMotif::url())) std::abort();
        }
    }
    return 0;
}
