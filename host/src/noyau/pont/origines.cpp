#include "noyau/pont/origines.hpp"

#include <algorithm>

namespace velmar::pont {

std::vector<std::string> origines_locales(std::string_view schema_ressources,
                                          const std::vector<std::string_view>& schemas_servis) {
    const std::string schema(schema_ressources);
    std::vector<std::string> origines{schema + "://localhost"};
    for (const auto servi : schemas_servis)
        origines.push_back(schema + "://" + std::string(servi) + ".localhost");
    return origines;
}

bool est_origine_locale(const url::Url& url, const std::vector<std::string>& origines) {
    // The path never takes part; only the scheme and host must equal one entry.
    const auto origine = url.schema + "://" + url.hote;
    return std::find(origines.begin(), origines.end(), origine) != origines.end();
}

}  // namespace velmar::pont
