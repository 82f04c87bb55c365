#include "noyau/autorisations/motif_joker.hpp"

namespace velmar::autorisations {

MotifJoker MotifJoker::compiler(std::string_view motif) {
    MotifJoker m;
    m.source_ = std::string(motif);
    m.ancre_debut_ = !motif.starts_with('*');
    m.ancre_fin_ = !motif.ends_with('*');
    std::size_t debut = 0;
    while (debut <= motif.size()) {
        std::size_t etoile = motif.find('*', debut);
        if (etoile == std::string_view::npos) etoile = motif.size();
        if (etoile > debut) m.morceaux_.emplace_back(motif.substr(debut, etoile - debut));
        debut = etoile + 1;
    }
    return m;
}

bool MotifJoker::correspond(std::string_view texte) const {
    if (morceaux_.empty()) {
        // "" matches only the empty text; "*", "**"... match everything.
        return !ancre_debut_ || texte.empty();
    }
    std::size_t premier = 0;
    std::size_t dernier = morceaux_.size();
    if (ancre_debut_) {
        if (!texte.starts_with(morceaux_.front())) return false;
        texte.remove_prefix(morceaux_.front().size());
        ++premier;
    }
    if (ancre_fin_ && premier < dernier) {
        if (!texte.ends_with(morceaux_.back())) return false;
        texte.remove_suffix(morceaux_.back().size());
        --dernier;
    } else if (ancre_fin_) {
        // A pattern without any star: the single piece had to cover the whole text.
        return texte.empty();
    }
    // The floating pieces in between: taking each at its leftmost place never loses a match.
    for (std::size_t i = premier; i < dernier; ++i) {
        std::size_t ou = texte.find(morceaux_[i]);
        if (ou == std::string_view::npos) return false;
        texte.remove_prefix(ou + morceaux_[i].size());
    }
    return true;
}

}  // namespace velmar::autorisations
