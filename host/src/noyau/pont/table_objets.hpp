#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>

#include <tl/expected.hpp>

namespace velmar::pont {

// The resource table: host-side objects kept for the page between calls (a found update,
// downloaded bytes), each named by a random 32-bit id that is never a live one.
class TableObjets {
  public:
    explicit TableObjets(std::function<std::uint32_t()> tirer) : tirer_(std::move(tirer)) {}

    template <class T>
    std::uint32_t ajouter(std::shared_ptr<T> objet) {
        return ajouter_brut(std::move(objet), typeid(T));
    }

    // "The resource id <rid> is invalid." when absent or of another kind.
    template <class T>
    tl::expected<std::shared_ptr<T>, std::string> obtenir(std::uint32_t rid) const {
        auto objet = obtenir_brut(rid, typeid(T));
        if (!objet) return tl::unexpected(texte_invalide(rid));
        return std::static_pointer_cast<T>(objet);
    }

    tl::expected<void, std::string> fermer(std::uint32_t rid);

    // How many objects are kept.
    std::size_t taille() const {
        std::lock_guard v(verrou_);
        return entrees_.size();
    }

    static std::string texte_invalide(std::uint32_t rid);

  private:
    struct Entree {
        std::shared_ptr<void> objet;
        std::type_index type;
    };
    std::uint32_t ajouter_brut(std::shared_ptr<void> objet, std::type_index type);
    std::shared_ptr<void> obtenir_brut(std::uint32_t rid, std::type_index type) const;

    std::function<std::uint32_t()> tirer_;
    mutable std::mutex verrou_;
    std::unordered_map<std::uint32_t, Entree> entrees_;
};

}  // namespace velmar::pont
