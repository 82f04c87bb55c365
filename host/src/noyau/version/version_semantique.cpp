/*
 * Parses, prints and orders semantic versions. analyser takes build metadata after the first "+",
 * then the pre-release after the first "-" of what remains, then needs exactly three dot-separated
 * numbers. verifier_identifiants and lire_numero check those parts and return the first error as
 * text. operator<=> gives precedence without build metadata. comparer_avec_build extends that
 * order over build identifiers through comparer_identifiants. All of them split on dots with
 * decouper.
 */
#include "noyau/version/version_semantique.hpp"

#include <algorithm>
#include <vector>

namespace velmar::version {
namespace {

// ASCII digits only, unlike std::isdigit, which depends on the locale.
bool est_chiffre(char c) { return c >= '0' && c <= '9'; }

bool est_alnum_tiret(char c) {
    return est_chiffre(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// quoi names the field in the messages. An empty string, any non-digit, and a leading zero (other
// than "0" itself) are refused before any value is built.
tl::expected<std::uint64_t, std::string> lire_numero(std::string_view texte,
                                                     std::string_view quoi) {
    if (texte.empty()) return tl::make_unexpected("empty string, expected a semver version");
    if (!std::all_of(texte.begin(), texte.end(), est_chiffre))
        return tl::make_unexpected("unexpected character in " + std::string(quoi) +
                                   " version number");
    if (texte.size() > 1 && texte[0] == '0')
        return tl::make_unexpected("invalid leading zero in " + std::string(quoi) +
                                   " version number");
    std::uint64_t valeur = 0;
    for (char c : texte) {
        const auto chiffre = static_cast<std::uint64_t>(c - '0');
        // Tests for overflow before multiplying: valeur * 10 + chiffre fits only when valeur is at
        // most (UINT64_MAX - chiffre) / 10. So "18446744073709551615" is accepted, and
        // "18446744073709551616" fails on its last digit.
        if (valeur > (UINT64_MAX - chiffre) / 10)
            return tl::make_unexpected("value of " + std::string(quoi) +
                                       " version number exceeds u64::MAX");
        valeur = valeur * 10 + chiffre;
    }
    return valeur;
}

// Splits on every "." and keeps the empty pieces: "a..b" gives "a", "", "b", and "" gives a single
// empty piece. This lets callers see empty segments and count the parts.
std::vector<std::string_view> decouper(std::string_view texte) {
    std::vector<std::string_view> parties;
    std::size_t debut = 0;
    for (;;) {
        const auto point = texte.find('.', debut);
        parties.push_back(
            texte.substr(debut, point == std::string_view::npos ? point : point - debut));
        if (point == std::string_view::npos) return parties;
        debut = point + 1;
    }
}

// Leading zeros are refused only in numeric pre-release identifiers, so the build metadata "001"
// is accepted while the pre-release "001" is not.
tl::expected<void, std::string> verifier_identifiants(std::string_view texte, bool pre_version) {
    const char* quoi = pre_version ? "pre-release" : "build metadata";
    for (auto identifiant : decouper(texte)) {
        if (identifiant.empty())
            return tl::make_unexpected(std::string("empty identifier segment in ") + quoi);
        if (!std::all_of(identifiant.begin(), identifiant.end(), est_alnum_tiret))
            return tl::make_unexpected(std::string("unexpected character in ") + quoi);
        if (pre_version && identifiant.size() > 1 && identifiant[0] == '0' &&
            std::all_of(identifiant.begin(), identifiant.end(), est_chiffre))
            return tl::make_unexpected("invalid leading zero in pre-release identifier");
    }
    return {};
}

// Dot-separated identifiers: numeric ones by value (leading zeros allowed, fewer zeros first
// when the values tie), numeric below alphanumeric, a list below a longer one it begins.
std::strong_ordering comparer_identifiants(std::string_view gauche, std::string_view droite) {
    const auto a = decouper(gauche);
    const auto b = decouper(droite);
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        const bool na = std::all_of(a[i].begin(), a[i].end(), est_chiffre);
        const bool nb = std::all_of(b[i].begin(), b[i].end(), est_chiffre);
        if (na && nb) {
            // Leading zeros are stripped first (an all-zero identifier becomes empty). The shorter
            // digit string is then the smaller value, equal lengths compare as text, and a tie
            // goes to the one with fewer zeros: "9" < "10", and "1" < "01".
            const auto sa = a[i].substr(std::min(a[i].find_first_not_of('0'), a[i].size()));
            const auto sb = b[i].substr(std::min(b[i].find_first_not_of('0'), b[i].size()));
            if (auto c = sa.size() <=> sb.size(); c != 0) return c;
            if (auto c = sa <=> sb; c != 0) return c;
            if (auto c = a[i].size() <=> b[i].size(); c != 0) return c;
        } else if (na != nb) {
            // A numeric identifier ranks below an alphanumeric one: "9" < "a".
            return na ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (auto c = a[i] <=> b[i]; c != 0) {
            return c;
        }
    }
    // When every shared identifier is equal, the shorter list ranks first: "a" < "a.1".
    return a.size() <=> b.size();
}

}  // namespace

// The "+" is taken first, so a "-" inside build metadata is not read as a pre-release: "1.0.0+b-1"
// has build "b-1" and no pre-release, and "1.0.0-rc+b" gives pre-release "rc" and build "b".
tl::expected<VersionSemantique, std::string> VersionSemantique::analyser(std::string_view texte) {
    VersionSemantique v;
    if (texte.empty()) return tl::make_unexpected("empty string, expected a semver version");
    const auto plus = texte.find('+');
    if (plus != std::string_view::npos) {
        v.build = std::string(texte.substr(plus + 1));
        // Errors are reported in parsing order: a bad build part is reported even when the numbers
        // before it are also wrong.
        if (auto ok = verifier_identifiants(v.build, false); !ok) return tl::unexpected(ok.error());
        texte = texte.substr(0, plus);
    }
    const auto tiret = texte.find('-');
    if (tiret != std::string_view::npos) {
        v.pre = std::string(texte.substr(tiret + 1));
        if (auto ok = verifier_identifiants(v.pre, true); !ok) return tl::unexpected(ok.error());
        texte = texte.substr(0, tiret);
    }
    const auto parties = decouper(texte);
    if (parties.size() != 3)
        return tl::make_unexpected(parties.size() < 3
                                       ? "unexpected end of input while parsing version"
                                       : "unexpected character '.' after patch version number");
    auto majeur = lire_numero(parties[0], "major");
    if (!majeur) return tl::unexpected(majeur.error());
    auto mineur = lire_numero(parties[1], "minor");
    if (!mineur) return tl::unexpected(mineur.error());
    auto correctif = lire_numero(parties[2], "patch");
    if (!correctif) return tl::unexpected(correctif.error());
    v.majeur = *majeur;
    v.mineur = *mineur;
    v.correctif = *correctif;
    return v;
}

// For the output of analyser this gives back the input exactly, since leading zeros in the three
// numbers were refused on input.
std::string VersionSemantique::texte() const {
    std::string t =
        std::to_string(majeur) + "." + std::to_string(mineur) + "." + std::to_string(correctif);
    if (!pre.empty()) t += "-" + pre;
    if (!build.empty()) t += "+" + build;
    return t;
}

std::strong_ordering VersionSemantique::operator<=>(const VersionSemantique& autre) const {
    if (auto c = majeur <=> autre.majeur; c != 0) return c;
    if (auto c = mineur <=> autre.mineur; c != 0) return c;
    if (auto c = correctif <=> autre.correctif; c != 0) return c;
    // A release ranks above its pre-releases: "1.0.0-rc.1" < "1.0.0".
    if (pre.empty() || autre.pre.empty()) {
        if (pre.empty() && autre.pre.empty()) return std::strong_ordering::equal;
        return pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    const auto a = decouper(pre);
    const auto b = decouper(autre.pre);
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        const bool na = std::all_of(a[i].begin(), a[i].end(), est_chiffre);
        const bool nb = std::all_of(b[i].begin(), b[i].end(), est_chiffre);
        if (na && nb) {
            // For values from analyser, which refuses leading zeros in numeric pre-release
            // identifiers, comparing length and then text matches numeric order without
            // converting: "10" > "9" because it is longer.
            if (auto c = a[i].size() <=> b[i].size(); c != 0) return c;  // no leading zeros
            if (auto c = a[i] <=> b[i]; c != 0) return c;
        } else if (na != nb) {
            return na ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (auto c = a[i] <=> b[i]; c != 0) {
            return c;
        }
    }
    return a.size() <=> b.size();
}

// The build part only breaks ties left by precedence.
std::strong_ordering VersionSemantique::comparer_avec_build(const VersionSemantique& autre) const {
    if (auto c = *this <=> autre; c != 0) return c;
    // Comparing the bools puts a version without build metadata below the same one with it:
    // "1.0.0" < "1.0.0+a". When both have build metadata, comparer_identifiants orders "1.0.0+9"
    // below "1.0.0+10".
    if (build.empty() || autre.build.empty()) return !build.empty() <=> !autre.build.empty();
    return comparer_identifiants(build, autre.build);
}

}  // namespace velmar::version
