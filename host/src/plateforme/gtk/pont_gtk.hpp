#pragma once

#include <memory>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "noyau/pont/service.hpp"
#include "plateforme/coquille.hpp"

namespace velmar::plateforme::gtk {

class HoteGtk;

// The command bridge on WebKitGTK: scripts injected into every document, the command scheme,
// the fallback message channel, and dispatch to the services.
class PontGtk {
public:
    PontGtk();
    ~PontGtk();

    void enregistrer_service(std::unique_ptr<pont::Service> service);
    void definir_gestionnaire(GestionnaireCommandes gestionnaire);

    // Registers the shell's own services after the plugins, initialises every service with its
    // settings section in registration order, and serves the command scheme on the context.
    tl::expected<void, std::string> preparer(HoteGtk& hote, WebKitWebContext* contexte);

    // A web view with the bridge's scripts and message channel.
    WebKitWebView* creer_vue(WebKitWebContext* contexte, const std::string& label);

private:
    struct Interne;
    std::unique_ptr<Interne> interne_;
};

}  // namespace velmar::plateforme::gtk
