#pragma once

#include <cstdint>
#include <string>

#include "noyau/pont/arguments.hpp"
#include "noyau/pont/reponse.hpp"

namespace velmar::pont {

// A channel argument as the page sends it: "__CHANNEL__:<id>".
struct IdCanal {
    std::uint32_t id = 0;
};

template <>
struct DecodeurArgument<IdCanal> {
    static tl::expected<IdCanal, std::string> decoder(const Json& valeur);
};

// A page function the host may call many times. Messages arrive in the order they were sent;
// the end notice goes out when the last owner lets go of the channel.
class Canal {
  public:
    virtual ~Canal() = default;
    virtual void envoyer(const Json& message) = 0;
    virtual void envoyer_octets(Octets message) = 0;
};

}  // namespace velmar::pont
