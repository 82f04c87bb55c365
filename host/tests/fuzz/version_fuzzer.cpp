// Version ordering on three arbitrary texts (cut at NUL bytes): each parsed version is compared
// with the others both ways, with and without build metadata, and against a plain reading of
// semantic-versioning precedence.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "noyau/mise_a_jour/verification.hpp"
#include "noyau/version/version_semantique.hpp"
#include "propriete.hpp"

using velmar::version::VersionSemantique;

namespace {

// Splits at every dot and keeps empty pieces: "1..a" gives ["1","","a"], and "" gives [""]. The
// list is never empty.
std::vector<std::string> identifiants(const std::string& texte) {
    std::vector<std::string> liste;
    std::string courant;
    for (char c : texte) {
        if (c == '.') {
            liste.push_back(courant);
            courant.clear();
        } else {
            courant += c;
        }
    }
    liste.push_back(courant);
    return liste;
}

// Only a non-empty run of ASCII digits counts as numeric, so an empty identifier takes the
// alphanumeric branch in `listes`.
bool numerique(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// Two decimal texts by value, whatever their length.
std::strong_ordering par_valeur(const std::string& a, const std::string& b) {
    // Leading zeros are stripped, and an all-zero text becomes empty, so "000" and "0" compare
    // equal. Length then decides before bytes: "0099" against "100" becomes "99" against "100",
    // which is shorter and so less. No integer conversion happens, so any length works without
    // overflow.
    const auto sans_zeros = [](const std::string& s) {
        const auto p = s.find_first_not_of('0');
        return p == std::string::npos ? std::string() : s.substr(p);
    };
    const auto x = sans_zeros(a), y = sans_zeros(b);
    if (x.size() != y.size()) return x.size() <=> y.size();
    return x.compare(y) <=> 0;
}

// One identifier list against another; when `zeros` is set, equal numbers with fewer leading
// zeros come first, so that only identical lists compare equal.
std::strong_ordering listes(const std::string& a, const std::string& b, bool zeros) {
    // Compares position by position: two numerics by value, a numeric below an alphanumeric, two
    // alphanumerics by byte order. If every shared position ties, the shorter list ranks first:
    // "alpha" < "alpha.1".
    const auto x = identifiants(a), y = identifiants(b);
    for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
        const bool nx = numerique(x[i]), ny = numerique(y[i]);
        std::strong_ordering c = std::strong_ordering::equal;
        if (nx && ny) {
            c = par_valeur(x[i], y[i]);
            // With `zeros`, "01" against "1" ties by value but is longer, so it ranks after "1".
            if (c == 0 && zeros) c = x[i].size() <=> y[i].size();
        } else if (nx != ny) {
            c = nx ? std::strong_ordering::less : std::strong_ordering::greater;
        } else {
            c = x[i].compare(y[i]) <=> 0;
        }
        if (c != 0) return c;
    }
    return x.size() <=> y.size();
}

// An independent reading of precedence from the parsed fields, with build metadata ignored,
// checked against the library's `<=>`.
std::strong_ordering precedence(const VersionSemantique& a, const VersionSemantique& b) {
    if (a.majeur != b.majeur) return a.majeur <=> b.majeur;
    if (a.mineur != b.mineur) return a.mineur <=> b.mineur;
    if (a.correctif != b.correctif) return a.correctif <=> b.correctif;
    if (a.pre.empty() != b.pre.empty())  // a release ranks above its pre-releases
        return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    if (a.pre.empty()) return std::strong_ordering::equal;
    return listes(a.pre, b.pre, false);
}

// Precedence first. Then a version with no build ranks below one with a build, and builds compare
// as lists with `zeros`, so only identical build texts tie.
std::strong_ordering avec_build(const VersionSemantique& a, const VersionSemantique& b) {
    if (auto c = precedence(a, b); c != 0) return c;
    if (a.build.empty() != b.build.empty())
        return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
    if (a.build.empty()) return std::strong_ordering::equal;
    return listes(a.build, b.build, true);
}

// `0 <=> o` swaps less and greater and leaves equal as it is.
std::strong_ordering inverse(std::strong_ordering o) { return 0 <=> o; }

using velmar::fuzz::verifier;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    const std::string_view texte(reinterpret_cast<const char*>(donnees), taille);
    std::vector<VersionSemantique> versions;
    std::size_t debut = 0;
    // Splits the input at NUL bytes into at most three pieces. When no NUL is left, `debut` is set
    // one past the end, which stops the loop. For example, "1.0.0\0" gives "1.0.0", then an empty
    // piece at offset 6, then stops with `debut` at 7. Pieces that do not parse are skipped, so
    // `versions` holds zero to three entries.
    for (int n = 0; n < 3 && debut <= texte.size(); ++n) {
        const auto nul = texte.find('\0', debut);
        const auto morceau = texte.substr(debut, nul == std::string_view::npos ? nul : nul - debut);
        debut = nul == std::string_view::npos ? texte.size() + 1 : nul + 1;
        auto v = VersionSemantique::analyser(morceau);
        if (!v) continue;
        // Written back, it reads as the same version.
        verifier(v->texte() == morceau);
        versions.push_back(*v);
    }

    for (const auto& a : versions) {
        // Build metadata plays no part in precedence.
        auto sans_build = a;
        sans_build.build.clear();
        verifier((a <=> sans_build) == 0);
        // Expects `equal` when `a` has no build and `greater` when it has one.
        verifier(a.comparer_avec_build(sans_build) == ((a.build.empty() ? 0 : 1) <=> 0));

        for (const auto& b : versions) {
            const auto ab = a <=> b;
            verifier(ab == precedence(a, b));
            verifier((b <=> a) == inverse(ab));
            const auto abb = a.comparer_avec_build(b);
            verifier(abb == avec_build(a, b));
            verifier(b.comparer_avec_build(a) == inverse(abb));
            // Build metadata may only break ties: wherever precedence differs, the build-aware
            // order must agree with it.
            verifier(ab == 0 || abb == ab);
            // A tie with build must mean identical text, which relies on `texte()` reproducing the
            // parsed input.
            verifier((abb == 0) == (a.texte() == b.texte()));

            using velmar::mise_a_jour::est_mise_a_jour;
            // Without downgrades, `a` to `b` is an update exactly when `a` ranks below `b` with
            // build; with downgrades, whenever the texts differ.
            verifier(est_mise_a_jour(a, b, false) == (abb < 0));
            verifier(est_mise_a_jour(a, b, true) == (a.texte() != b.texte()));

            for (const auto& c : versions) {
                // Transitivity over every triple, repeats included, for both orderings.
                if ((a <=> b) <= 0 && (b <=> c) <= 0) verifier((a <=> c) <= 0);
                if (abb <= 0 && b.comparer_avec_build(c) <= 0)
                    verifier(a.comparer_avec_build(c) <= 0);
            }
        }
    }
    return 0;
}
