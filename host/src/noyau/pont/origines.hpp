#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "noyau/url/url.hpp"

namespace velmar::pont {

// The origins of the pages the host serves itself: the asset origin, and the asset scheme under
// a pseudo-host named after each scheme the host serves ("<scheme>.localhost").
std::vector<std::string> origines_locales(std::string_view schema_ressources,
                                          const std::vector<std::string_view>& schemas_servis);

// Whether a caller's URL is one of those pages, whatever its port or path.
bool est_origine_locale(const url::Url& url, const std::vector<std::string>& origines);

}  // namespace velmar::pont
