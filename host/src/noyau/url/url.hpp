#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace velmar::url {

// An absolute URL split into its parts. Enough for the host's needs: origins of callers, the
// development address, update endpoints. Scheme and host are lower-cased.
struct Url {
    std::string schema;
    std::string hote;
    std::optional<std::uint16_t> port;
    std::string chemin;  // "/" when the URL has an authority and no path
    std::optional<std::string> requete;
    std::optional<std::string> fragment;

    static tl::expected<Url, std::string> analyser(std::string_view texte);

    std::optional<std::uint16_t> port_ou_defaut() const;
    std::string texte() const;
};

}  // namespace velmar::url
