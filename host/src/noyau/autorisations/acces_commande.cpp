/*
 * Decides whether one grant admits a caller. The page kind must match first; then a view or window
 * label must match.
 */
#include "noyau/autorisations/acces_commande.hpp"

#include <algorithm>

namespace velmar::autorisations {

bool AccesCommande::laisse_passer(std::string_view fenetre, std::string_view vue,
                                  const Origine& origine) const {
    // A local page passes only when the grant has no remote URL pattern. A remote page needs a
    // pattern that matches its URL.
    if (origine.est_locale()) {
        if (url_distante) return false;
    } else if (!url_distante || !url_distante->correspond(origine.url)) {
        return false;
    }
    auto correspond = [](const std::vector<MotifJoker>& motifs, std::string_view etiquette) {
        return std::any_of(motifs.begin(), motifs.end(),
                           [&](const MotifJoker& m) { return m.correspond(etiquette); });
    };
    // A match on either label is enough, and an empty pattern list matches nothing.
    return correspond(vues, vue) || correspond(fenetres, fenetre);
}

}  // namespace velmar::autorisations
