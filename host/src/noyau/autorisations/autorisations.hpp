#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "noyau/autorisations/acces_commande.hpp"
#include "noyau/autorisations/origine.hpp"
#include "noyau/autorisations/portee.hpp"

namespace velmar::autorisations {

// The channel's own command that hands the page a large stored message. It is not in the access
// list and needs no grant, but only local pages may call it.
inline constexpr std::string_view commande_donnees_canal = "__canal_donnees__";

// Full command name -> its grants, in the byte order of the names.
using ListeAcces = std::map<std::string, std::vector<AccesCommande>, std::less<>>;

struct DonneesAutorisations {
    ListeAcces autorises;
    ListeAcces refuses;
    std::map<std::uint64_t, Portee> portees;  // command scopes, by the number a grant names
    std::map<std::string, Portee, std::less<>> portees_plugins;  // plugin-wide scopes
    // Whether the application rules its own (bare-named) commands through this list too.
    bool commandes_propres = false;
};

// A full command name split as the access list sees it.
struct NomCommande {
    bool est_plugin = false;    // the name begins with "plugin:"
    std::string_view plugin;    // up to the first "|" (the whole rest when there is none)
    std::string_view commande;  // up to the next "|" or the end; empty when there is no "|"
};
NomCommande decouper_nom(std::string_view nom_complet);

// The error a refused command answers.
std::string texte_refus(std::string_view nom_complet);

// The access list of the page's commands: built once on the configuration thread, never
// changed afterwards. The list, its scopes and the cache of typed scopes sit behind one lock,
// held only for a look-up or while a scope is read for the first time; so every member is
// safe to call from any thread.
class Autorisations {
  public:
    explicit Autorisations(DonneesAutorisations donnees);
    Autorisations(Autorisations&&) noexcept;
    Autorisations& operator=(Autorisations&&) noexcept;
    ~Autorisations();

    // The grants of `nom_complet` (compared byte for byte) that let it through for this caller,
    // in the list's order; nothing when it is denied, unknown, or no grant fits.
    std::optional<std::vector<AccesCommande>> verifier_acces(std::string_view nom_complet,
                                                             std::string_view fenetre,
                                                             std::string_view vue,
                                                             const Origine& origine) const;

    // Whether a command that got `acces` from `verifier_acces` must be refused: plugin commands
    // always need a grant; bare names need one when the application rules its own commands or
    // the caller is remote.
    bool refuser(std::string_view nom_complet,
                 const std::optional<std::vector<AccesCommande>>& acces,
                 const Origine& origine) const;

    // Both steps as the channel runs them before a command: the grants to pass along with the
    // command (empty for an unruled bare name), or the refusal text to answer.
    tl::expected<std::vector<AccesCommande>, std::string> controler(std::string_view nom_complet,
                                                                    std::string_view fenetre,
                                                                    std::string_view vue,
                                                                    const Origine& origine) const;

    // The scope a command receives, read as entries of type T (see LecturePortee): the scopes
    // named by its grants, in order, then the plugin-wide scope of `plugin` when one is given.
    // Each scope is read once per type and then shared by every later read.
    // Error: "error deserializing scope: " + the reader's message.
    template <EntreePortee T>
    tl::expected<PorteeCommande<T>, std::string> lire_portee(
        const std::vector<AccesCommande>& acces, std::string_view plugin = {}) const;

    // The list as built. It never changes, so reading it needs no lock.
    const DonneesAutorisations& donnees() const;

  private:
    using Source = std::variant<std::uint64_t, std::string>;
    using Construction = tl::expected<std::shared_ptr<const void>, std::string> (*)(const Portee&);
    template <class T>
    struct PorteeTypee {
        std::vector<T> autorises;
        std::vector<T> refuses;
    };

    template <class T>
    static tl::expected<std::shared_ptr<const void>, std::string> construire(const Portee& portee);

    // Under the lock: the typed form of each source, from the cache or built with `construire`
    // (nullptr for a source that names no scope).
    tl::expected<std::vector<std::shared_ptr<const void>>, std::string> portees_typees(
        const std::vector<Source>& sources, std::type_index type, Construction construire) const;

    struct Etat;
    std::unique_ptr<Etat> etat_;
};

template <class T>
tl::expected<std::shared_ptr<const void>, std::string> Autorisations::construire(
    const Portee& portee) {
    auto typee = std::make_shared<PorteeTypee<T>>();
    auto lire = [](const std::vector<nlohmann::json>& valeurs,
                   std::vector<T>& sortie) -> tl::expected<void, std::string> {
        sortie.reserve(valeurs.size());
        for (const auto& valeur : valeurs) {
            auto entree = LecturePortee<T>::lire(valeur);
            if (!entree) return tl::unexpected(std::move(entree.error()));
            sortie.push_back(std::move(*entree));
        }
        return {};
    };
    if (auto r = lire(portee.autorises, typee->autorises); !r) return tl::unexpected(r.error());
    if (auto r = lire(portee.refuses, typee->refuses); !r) return tl::unexpected(r.error());
    return std::shared_ptr<const void>(std::move(typee));
}

template <EntreePortee T>
tl::expected<PorteeCommande<T>, std::string> Autorisations::lire_portee(
    const std::vector<AccesCommande>& acces, std::string_view plugin) const {
    std::vector<Source> sources;
    for (const auto& a : acces)
        if (a.portee) sources.emplace_back(*a.portee);
    if (!plugin.empty()) sources.emplace_back(std::string(plugin));
    PorteeCommande<T> resultat;
    if (sources.empty()) return resultat;

    auto typees = portees_typees(sources, std::type_index(typeid(T)), &construire<T>);
    if (!typees) return tl::unexpected(std::move(typees.error()));
    for (auto& brute : *typees) {
        if (!brute) continue;
        auto typee = std::static_pointer_cast<const PorteeTypee<T>>(brute);
        // Aliasing pointers: the lists stay owned by the cached scope.
        resultat.autorises.ajouter(std::shared_ptr<const std::vector<T>>(typee, &typee->autorises));
        resultat.refuses.ajouter(std::shared_ptr<const std::vector<T>>(typee, &typee->refuses));
    }
    return resultat;
}

}  // namespace velmar::autorisations
