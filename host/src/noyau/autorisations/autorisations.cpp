/*
 * Holds the command access list behind one mutex and answers two questions: may a named command
 * run for a given caller, and which typed scopes do given sources yield. controler joins
 * verifier_acces, where an explicit deny wins and grants are filtered by caller, with refuser,
 * which rules on the case where no grant matched. portees_typees builds scope objects through a
 * caller-supplied function and caches them per source and type.
 */
#include "noyau/autorisations/autorisations.hpp"

#include <mutex>
#include <utility>

namespace velmar::autorisations {

namespace {
constexpr std::string_view prefixe_plugin = "plugin:";
}

struct Autorisations::Etat {
    explicit Etat(DonneesAutorisations d) : donnees(std::move(d)) {}

    DonneesAutorisations donnees;
    // One lock over the list, its scopes and the typed-scope cache.
    mutable std::mutex verrou;
    // Entries are type-erased, so callers cast back to the type they asked for. One scope
    // requested under two types gets two entries.
    mutable std::map<std::pair<Source, std::type_index>, std::shared_ptr<const void>> cache;
};

// Example: "plugin:fs|read|x" gives est_plugin true, plugin "fs" and commande "read", with the
// third part dropped. "plugin:fs" leaves commande untouched. Names without the prefix return the
// default NomCommande.
NomCommande decouper_nom(std::string_view nom_complet) {
    NomCommande nom;
    if (!nom_complet.starts_with(prefixe_plugin)) return nom;
    nom.est_plugin = true;
    std::string_view reste = nom_complet.substr(prefixe_plugin.size());
    std::size_t barre = reste.find('|');
    nom.plugin = reste.substr(0, barre);
    if (barre != std::string_view::npos) {
        std::string_view apres = reste.substr(barre + 1);
        nom.commande = apres.substr(0, apres.find('|'));
    }
    return nom;
}

std::string texte_refus(std::string_view nom_complet) {
    std::string texte = "Command ";
    texte += nom_complet;
    texte += " not allowed by ACL";
    return texte;
}

Autorisations::Autorisations(DonneesAutorisations donnees)
    : etat_(std::make_unique<Etat>(std::move(donnees))) {}
Autorisations::Autorisations(Autorisations&&) noexcept = default;
Autorisations& Autorisations::operator=(Autorisations&&) noexcept = default;
Autorisations::~Autorisations() = default;

const DonneesAutorisations& Autorisations::donnees() const { return etat_->donnees; }

std::optional<std::vector<AccesCommande>> Autorisations::verifier_acces(
    std::string_view nom_complet, std::string_view fenetre, std::string_view vue,
    const Origine& origine) const {
    std::lock_guard verrou(etat_->verrou);
    const DonneesAutorisations& d = etat_->donnees;
    // A deny entry beats any allow entry of the same name.
    if (d.refuses.find(nom_complet) != d.refuses.end()) return std::nullopt;
    auto trouve = d.autorises.find(nom_complet);
    if (trouve == d.autorises.end()) return std::nullopt;
    std::vector<AccesCommande> passants;
    for (const AccesCommande& acces : trouve->second)
        if (acces.laisse_passer(fenetre, vue, origine)) passants.push_back(acces);
    // No entry and no admitting grant both yield nullopt, so refuser treats them alike.
    if (passants.empty()) return std::nullopt;
    return passants;
}

bool Autorisations::refuser(std::string_view nom_complet,
                            const std::optional<std::vector<AccesCommande>>& acces,
                            const Origine& origine) const {
    // Any grant that passed the caller allows the command.
    if (acces) return false;
    if (nom_complet == commande_donnees_canal) {
        // It answers whatever message is stored under an id the caller names, so a page of
        // another origin (a frame, which holds the invoke key too) must not reach it.
        return !origine.est_locale();
    }
    // Without a grant, refusal covers plugin commands, every command when commandes_propres is
    // set, and any caller from a non-local page. A local page calling an unlisted application
    // command is let through.
    return decouper_nom(nom_complet).est_plugin || etat_->donnees.commandes_propres ||
           !origine.est_locale();
}

tl::expected<std::vector<AccesCommande>, std::string> Autorisations::controler(
    std::string_view nom_complet, std::string_view fenetre, std::string_view vue,
    const Origine& origine) const {
    auto acces = verifier_acces(nom_complet, fenetre, vue, origine);
    if (refuser(nom_complet, acces, origine)) return tl::unexpected(texte_refus(nom_complet));
    // An empty grant list means allowed with no scope attached.
    if (!acces) return std::vector<AccesCommande>{};
    return std::move(*acces);
}

tl::expected<std::vector<std::shared_ptr<const void>>, std::string> Autorisations::portees_typees(
    const std::vector<Source>& sources, std::type_index type, Construction construire) const {
    // construire runs while this non-recursive lock is held, so it must not call back into a
    // locking method of this object.
    std::lock_guard verrou(etat_->verrou);
    const DonneesAutorisations& d = etat_->donnees;
    std::vector<std::shared_ptr<const void>> typees;
    typees.reserve(sources.size());
    for (const Source& source : sources) {
        auto cle = std::make_pair(source, type);
        // A cache hit skips both the lookup and the construction.
        if (auto en_cache = etat_->cache.find(cle); en_cache != etat_->cache.end()) {
            typees.push_back(en_cache->second);
            continue;
        }
        const Portee* portee = nullptr;
        // A numeric source names an entry in portees, and a string source names an entry in
        // portees_plugins.
        if (const auto* numero = std::get_if<std::uint64_t>(&source)) {
            if (auto p = d.portees.find(*numero); p != d.portees.end()) portee = &p->second;
        } else if (auto p = d.portees_plugins.find(std::get<std::string>(source));
                   p != d.portees_plugins.end()) {
            portee = &p->second;
        }
        // Missing scopes are not cached, so every call looks them up again.
        if (!portee) {
            // A number that names no scope admits nothing; the build checks that none occurs.
            typees.push_back(nullptr);
            continue;
        }
        auto construite = construire(*portee);
        // One failed construction fails the whole call and drops the results gathered so far.
        // Entries already cached for earlier sources stay in the cache.
        if (!construite) return tl::unexpected("error deserializing scope: " + construite.error());
        etat_->cache.emplace(std::move(cle), *construite);
        typees.push_back(std::move(*construite));
    }
    return typees;
}

}  // namespace velmar::autorisations
