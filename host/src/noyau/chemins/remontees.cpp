/*
 * Walks the names once with a stack. A ".." pops the last real name, is dropped at a root, and
 * otherwise stays, so the relative "a/../.." gives "..".
 */
#include "noyau/chemins/remontees.hpp"

namespace velmar::chemins {

std::vector<std::string_view> resoudre_remontees(const std::vector<std::string_view>& noms,
                                                 bool racine) {
    std::vector<std::string_view> pile;
    for (const auto nom : noms) {
        if (nom == "..") {
            if (!pile.empty() && pile.back() != "..") {
                pile.pop_back();
                continue;
            }
            if (racine) continue;
        }
        pile.push_back(nom);
    }
    return pile;
}

}  // namespace velmar::chemins
