/*
 * Keeps type-erased shared objects under random ids, with one mutex guarding the map on every
 * access. Each entry remembers the type it was added under, so a lookup under another type fails
 * as if the id were absent.
 */
#include "noyau/pont/table_objets.hpp"

namespace velmar::pont {

std::uint32_t TableObjets::ajouter_brut(std::shared_ptr<void> objet, std::type_index type) {
    std::lock_guard verrou(verrou_);
    std::uint32_t rid = tirer_();
    while (entrees_.contains(rid)) rid = tirer_();
    entrees_.emplace(rid, Entree{std::move(objet), type});
    return rid;
}

std::shared_ptr<void> TableObjets::obtenir_brut(std::uint32_t rid, std::type_index type) const {
    std::lock_guard verrou(verrou_);
    const auto trouve = entrees_.find(rid);
    if (trouve == entrees_.end() || trouve->second.type != type) return nullptr;
    return trouve->second.objet;
}

tl::expected<void, std::string> TableObjets::fermer(std::uint32_t rid) {
    // Declared before the guard, so it is destroyed after the mutex is released; a destructor that
    // calls back into the table does not block on it.
    std::shared_ptr<void> libere;  // released outside the lock
    std::lock_guard verrou(verrou_);
    const auto trouve = entrees_.find(rid);
    if (trouve == entrees_.end()) return tl::unexpected(texte_invalide(rid));
    libere = std::move(trouve->second.objet);
    entrees_.erase(trouve);
    return {};
}

std::string TableObjets::texte_invalide(std::uint32_t rid) {
    return "The resource id " + std::to_string(rid) + " is invalid.";
}

}  // namespace velmar::pont
