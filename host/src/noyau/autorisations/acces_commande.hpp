#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "noyau/autorisations/motif_joker.hpp"
#include "noyau/autorisations/origine.hpp"

namespace velmar::autorisations {

// One grant of a command: which windows or web views, which kind of page, and which command
// scope (a number into the access list's scopes) the command receives.
struct AccesCommande {
    std::vector<MotifJoker> fenetres;  // window label patterns
    std::vector<MotifJoker> vues;      // web-view label patterns
    // Absent: the grant is for local pages only. Present: for remote pages whose URL matches.
    std::optional<MotifJoker> url_distante;
    std::optional<std::uint64_t> portee;

    // Whether this grant lets a command through for the given caller.
    bool laisse_passer(std::string_view fenetre, std::string_view vue,
                       const Origine& origine) const;
};

}  // namespace velmar::autorisations
