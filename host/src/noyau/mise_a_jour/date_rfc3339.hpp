#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace velmar::mise_a_jour {

// An instant as RFC 3339 writes it, kept with its own offset.
struct DateRfc3339 {
    int annee = 0, mois = 1, jour = 1, heure = 0, minute = 0, seconde = 0;
    std::uint32_t nanosecondes = 0;
    int decalage_minutes = 0;  // east of UTC

    static tl::expected<DateRfc3339, std::string> analyser(std::string_view texte);

    // "T" and "Z" in upper case, UTC written "Z", fraction without trailing zeros.
    tl::expected<std::string, std::string> formater() const;

    bool operator==(const DateRfc3339&) const = default;
};

}  // namespace velmar::mise_a_jour
