#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace velmar::version {

// A semantic version (major.minor.patch[-pre-release][+build]).
struct VersionSemantique {
    std::uint64_t majeur = 0;
    std::uint64_t mineur = 0;
    std::uint64_t correctif = 0;
    std::string pre;    // pre-release identifiers, without the leading "-"; empty when none
    std::string build;  // build metadata, without the leading "+"; empty when none

    static tl::expected<VersionSemantique, std::string> analyser(std::string_view texte);

    std::string texte() const;

    // Precedence: the build part is ignored; a pre-release sorts before its release;
    // pre-release identifiers compare numerically when both are numeric, numeric ones sort
    // before alphanumeric ones, and a shorter list sorts first when all shared ones are equal.
    std::strong_ordering operator<=>(const VersionSemantique& autre) const;
    bool operator==(const VersionSemantique& autre) const { return (*this <=> autre) == 0; }

    // The precedence above, then build metadata: a version without it ranks below the same one
    // with it, and build identifiers compare like pre-release ones (numeric ones by value).
    // Equal only when every part is the same.
    std::strong_ordering comparer_avec_build(const VersionSemantique& autre) const;
};

}  // namespace velmar::version
