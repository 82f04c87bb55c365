/*
 * Gives the services a host whose effects are synchronous or inert. Posted work and UI-thread work
 * run inline before the call returns, so a test can read results right after `traiter`. Emitting
 * always succeeds, channels are null, and window and lifetime requests do nothing. Resource ids
 * come from a counter starting at 1. `Appel` builds one invocation whose responder stores the
 * answer in a shared optional for the test to inspect.
 */
#pragma once

#include <optional>

#include "noyau/configuration/configuration_hote.hpp"
#include "noyau/pont/hote.hpp"
#include "noyau/pont/invocation.hpp"

namespace velmar::services::test {

// A host whose resource table hands out 1, 2, 3…; nothing else is reached by these services.
class HoteTest final : public pont::Hote {
  public:
    const configuration::ConfigurationHote& configuration() const override {
        return configuration_;
    }
    // Hands out the inline executor, so a task posted by a service has finished when `poster`
    // returns.
    execution::Executeur& executeur() override { return executeur_; }
    pont::TableObjets& objets() override { return objets_; }
    tl::expected<void, std::string> emettre(std::string_view, const pont::Json&) override {
        return {};
    }
    std::shared_ptr<pont::Canal> canal(pont::IdCanal, const std::string&) override {
        return nullptr;
    }
    // Running the work at once means anything meant for the UI thread has already happened when
    // the service call returns.
    void sur_fil_ui(std::function<void()> travail) override { travail(); }
    void restaurer_fenetre(std::string_view) override {}
    void quitter() override {}
    void redemarrer() override {}

    // Public so tests can read `postes`; the image tests count how many reads were posted.
    struct EnLigne final : execution::Executeur {
        void poster(std::function<void()> travail) override {
            ++postes;
            travail();
        }
        int postes = 0;
    };
    EnLigne executeur_;

  private:
    configuration::ConfigurationHote configuration_;
    std::uint32_t suivant_ = 0;
    // `suivant_` is declared before `objets_`, so it is already zero when the table is built. The
    // first id handed out is 1, the next 2.
    pont::TableObjets objets_{[this] { return ++suivant_; }};
};

// One call of a command and the answer it got, if any.
struct Appel {
    pont::Invocation invocation;
    // Shared so that the responder's captured copy still points at the same slot after an `Appel`
    // is moved or returned by value, as `appeler` does in the image tests.
    std::shared_ptr<std::optional<pont::ReponseCommande>> reponse =
        std::make_shared<std::optional<pont::ReponseCommande>>();

    Appel(const std::string& service, const std::string& commande, pont::Json arguments) {
        // For example, service "image" and command "new" give "plugin:image|new".
        invocation.nom_complet = "plugin:" + service + "|" + commande;
        invocation.commande = commande;
        invocation.arguments = std::move(arguments);
        invocation.repondeur = std::make_shared<pont::Repondeur>(
            [r = reponse](pont::ReponseCommande rep) { *r = std::move(rep); });
    }

    bool repondu() const { return reponse->has_value(); }
    // False both when no answer came and when the answer was a failure.
    bool succes() const { return repondu() && (*reponse)->succes; }
    // Expects an answer whose body is JSON; `std::get` throws `bad_variant_access` when the body
    // holds bytes instead. Check `repondu()` first.
    const pont::Json& json() const { return std::get<pont::Json>((*reponse)->corps); }
    const pont::Octets& octets() const { return std::get<pont::Octets>((*reponse)->corps); }
};

}  // namespace velmar::services::test
