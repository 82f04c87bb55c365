#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "noyau/pont/reponse.hpp"

namespace velmar::autorisations {
struct AccesCommande;
}

namespace velmar::pont {

// One answer slot: the first answer is delivered, later ones are dropped. Safe to use from any
// thread; a command that answers from a pool thread keeps a copy of the shared pointer.
class Repondeur {
  public:
    explicit Repondeur(std::function<void(ReponseCommande)> livrer) : livrer_(std::move(livrer)) {}
    void repondre(ReponseCommande reponse) {
        if (!repondu_.exchange(true)) livrer_(std::move(reponse));
    }
    void erreur(std::string texte) { repondre(ReponseCommande::erreur(std::move(texte))); }
    bool repondu() const { return repondu_.load(); }

  private:
    std::function<void(ReponseCommande)> livrer_;
    std::atomic<bool> repondu_{false};
};

// One page command as the services see it, after the key, origin and access checks.
struct Invocation {
    std::string nom_complet;  // as sent: "plugin:opener|open_url" or "demarrer_ecoute_oauth"
    std::string commande;     // the bare command: "open_url"
    Json arguments;           // the JSON arguments (an object, or null when the body was bytes)
    std::optional<Octets> octets;  // the raw body when the page sent bytes
    std::string fenetre = "main";  // label of the calling window
    std::string webview = "main";  // label of the calling web view
    // Grants that let the command through (none for an application command); the opener reads
    // its scopes from them.
    std::shared_ptr<const std::vector<autorisations::AccesCommande>> acces;
    std::shared_ptr<Repondeur> repondeur;

    void repondre(ReponseCommande reponse) const { repondeur->repondre(std::move(reponse)); }
    void erreur(std::string texte) const { repondeur->erreur(std::move(texte)); }
};

}  // namespace velmar::pont
