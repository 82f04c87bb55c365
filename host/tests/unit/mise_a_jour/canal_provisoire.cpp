// Until the bridge's channel decoder lands in the core: a weak stand-in the real one replaces.
#include <string>

#include "noyau/pont/canal.hpp"

namespace velmar::pont {

__attribute__((weak)) tl::expected<IdCanal, std::string> DecodeurArgument<IdCanal>::decoder(
    const Json& valeur) {
    const std::string prefixe = "__CHANNEL__:";
    if (!valeur.is_string() || !valeur.get_ref<const std::string&>().starts_with(prefixe))
        return tl::make_unexpected("invalid channel");
    return IdCanal{static_cast<std::uint32_t>(std::stoul(valeur.get<std::string>().substr(prefixe.size())))};
}

}  // namespace velmar::pont
