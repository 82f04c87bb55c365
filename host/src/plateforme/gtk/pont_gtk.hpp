#pragma once

#include <memory>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "noyau/pont/canal.hpp"
#include "noyau/pont/service.hpp"
#include "plateforme/coquille.hpp"

namespace velmar::plateforme::gtk {

class HoteGtk;

inline constexpr const char* SCHEMA_COMMANDES = "ipc";

// The command bridge on WebKitGTK: scripts injected into every document, the command scheme,
// the fallback message channel, and dispatch to the services.
class PontGtk {
  public:
    PontGtk();  // draws the invoke key
    ~PontGtk();

    void enregistrer_service(std::unique_ptr<pont::Service> service);
    void definir_gestionnaire(GestionnaireCommandes gestionnaire);

    // Registers the shell's own services after the plugins, initialises every service with its
    // settings section in registration order, and serves the command scheme on the context.
    tl::expected<void, std::string> preparer(HoteGtk& hote, WebKitWebContext* contexte);

    // A web view with the bridge's scripts and message channel. UI thread.
    WebKitWebView* creer_vue(WebKitWebContext* contexte, const std::string& label);
    void oublier_vue(const std::string& label);
    // The host ends: each service gives up its work under way, and every command request still
    // waiting is settled with an error, so nothing keeps the web view's processes once its
    // windows are gone; a later answer to one of them goes nowhere. UI thread.
    void fermer();

    tl::expected<void, std::string> emettre(std::string_view evenement, const pont::Json& charge);
    std::shared_ptr<pont::Canal> canal(pont::IdCanal id, const std::string& webview);

  private:
    struct Interne;
    std::unique_ptr<Interne> interne_;
};

}  // namespace velmar::plateforme::gtk
