/*
 * Builds the host's policy record from the two compiled policy strings, with only "style-src"
 * excluded. It also tells the nonce and hash step whether it may change a directive, by a linear
 * search of that exclusion list.
 */
#include "noyau/politique/politique_securite.hpp"

#include <algorithm>

namespace velmar::politique {

PolitiqueSecurite politique_securite_compilee() {
    return PolitiqueSecurite{
        .production = std::string(POLITIQUE_PRODUCTION),
        .developpement = std::string(POLITIQUE_DEVELOPPEMENT),
        .directivesExclues = {"style-src"},
    };
}

bool peut_modifier(const PolitiqueSecurite& politique, std::string_view directive) {
    return std::find(politique.directivesExclues.begin(), politique.directivesExclues.end(),
                     directive) == politique.directivesExclues.end();
}

}  // namespace velmar::politique
