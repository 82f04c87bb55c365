/*
 * HoteEssai gives services an ExecuteurImmediat unless executeur_externe is set, and counts calls
 * to redemarrer. AppelEssai builds an Invocation whose responder writes into a shared optional. A
 * test passes inv to a service, then reads the result through repondu, succes and valeur. With the
 * immediate executor, the answer is already there when the service call returns.
 */
#pragma once

// A stand-in for the real host: work posted to the executor runs at once on the caller's thread,
// answers are recorded, restarts counted.
#include <memory>
#include <optional>
#include <string>

#include "noyau/autorisations/autorisations.hpp"
#include "noyau/configuration/configuration_hote.hpp"
#include "noyau/pont/hote.hpp"
#include "noyau/pont/invocation.hpp"

namespace velmar::essai {

class ExecuteurImmediat final : public execution::Executeur {
  public:
    // Counts the post, then runs the work inline, so it has finished when poster returns.
    void poster(std::function<void()> travail) override {
        ++postes;
        travail();
    }
    int postes = 0;
};

class HoteEssai final : public pont::Hote {
  public:
    // Null is accepted, and it leaves the configuration without permissions.
    explicit HoteEssai(std::shared_ptr<autorisations::Autorisations> acl = nullptr) {
        config_.autorisations = std::move(acl);
    }
    const configuration::ConfigurationHote& configuration() const override { return config_; }
    execution::Executeur& executeur() override {
        // When set, the external executor takes precedence. It must outlive the host.
        return executeur_externe ? *executeur_externe : executeur_;
    }
    pont::TableObjets& objets() override { return objets_; }
    tl::expected<void, std::string> emettre(std::string_view, const pont::Json&) override {
        return {};
    }
    std::shared_ptr<pont::Canal> canal(pont::IdCanal, const std::string&) override {
        return nullptr;
    }
    void sur_fil_ui(std::function<void()> travail) override { travail(); }
    void restaurer_fenetre(std::string_view) override {}
    void quitter() override {}
    void redemarrer() override { ++redemarrages; }

    ExecuteurImmediat executeur_;
    execution::Executeur* executeur_externe = nullptr;  // a real pool, for concurrency tests
    int redemarrages = 0;

  private:
    configuration::ConfigurationHote config_;
    pont::TableObjets objets_{[] { return 1u; }};
};

// A command as the bridge hands it over, with its answer caught in `reponse`.
struct AppelEssai {
    pont::Invocation inv;
    std::shared_ptr<std::optional<pont::ReponseCommande>> reponse =
        std::make_shared<std::optional<pont::ReponseCommande>>();

    AppelEssai(std::string plugin, std::string commande, pont::Json arguments,
               std::shared_ptr<const std::vector<autorisations::AccesCommande>> acces = nullptr) {
        // For example, "process" and "restart" give "plugin:process|restart".
        inv.nom_complet = "plugin:" + plugin + "|" + commande;
        inv.commande = std::move(commande);
        inv.arguments = std::move(arguments);
        inv.acces = std::move(acces);
        // The responder holds its own copy of the shared pointer, so the answer slot survives even
        // if this object is moved or destroyed first.
        auto cible = reponse;
        inv.repondeur = std::make_shared<pont::Repondeur>(
            [cible](pont::ReponseCommande r) { *cible = std::move(r); });
    }

    bool repondu() const { return reponse->has_value(); }
    bool succes() const { return repondu() && (*reponse)->succes; }
    pont::Json valeur() const {
        // With no answer, this returns a placeholder string, so equality checks fail visibly.
        if (!repondu()) return "<no answer>";
        // std::get throws bad_variant_access when the body does not hold Json.
        return std::get<pont::Json>((*reponse)->corps);
    }
};

}  // namespace velmar::essai
