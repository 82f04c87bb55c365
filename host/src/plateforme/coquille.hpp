#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "noyau/configuration/configuration_hote.hpp"
#include "noyau/pont/hote.hpp"
#include "noyau/pont/service.hpp"
#include "noyau/saisie_auto/activer_saisie_auto.hpp"

// The desktop shell: one native window per configured record, each with a web view, the asset
// scheme, the command bridge and the services. Implemented on GTK and WebKitGTK.
namespace velmar::plateforme {

class Application;

// A window with its web view.
class FenetreWebview {
  public:
    virtual ~FenetreWebview() = default;
    // Runs the step at once with the native web view, on the UI thread, before returning.
    virtual tl::expected<void, std::string> avec_webview_native(
        const std::function<void(std::shared_ptr<saisie_auto::Controleur>,
                                 std::shared_ptr<saisie_auto::Environnement>)>& etape) = 0;
};

class Application {
  public:
    virtual ~Application() = default;
    // Runs the event loop: creates the configured windows when the loop is ready, calls the
    // start-up hook once, and ends the process with 0 when the last window closes (after
    // starting the program again when a restart was asked). It ends with 101 instead when that
    // new start fails, or when a window's web process keeps dying.
    [[noreturn]] virtual void executer() = 0;
    // Must be called from the UI thread.
    virtual FenetreWebview* fenetre_webview(std::string_view label) = 0;
    virtual pont::Hote& hote() = 0;
};

using CrochetDemarrage = std::function<tl::expected<void, std::string>(Application&)>;
using GestionnaireCommandes = std::function<bool(const pont::Invocation&, pont::Hote&)>;

// What the start-up may replace, so its failure paths can be exercised.
struct OptionsCoquille {
    // The web-view runtime's helper programs: the window is made only when they can start.
    std::string processus_web;
    std::string processus_reseau;
};

class ConstructeurApplication {
  public:
    virtual ~ConstructeurApplication() = default;
    // Draws the invoke key and prepares the bridge scripts.
    static std::unique_ptr<ConstructeurApplication> creer(OptionsCoquille options = {});

    virtual void ajouter_plugin(std::unique_ptr<pont::Service> plugin) = 0;
    virtual void definir_crochet(CrochetDemarrage crochet) = 0;
    virtual void definir_gestionnaire(GestionnaireCommandes gestionnaire) = 0;
    // Creates the event loop, registers the shell's own services after the plugins, records the
    // process's arguments for a restart and initialises each plugin with its settings section.
    virtual tl::expected<std::unique_ptr<Application>, std::string> construire(
        configuration::ConfigurationHote configuration, int argc, char** argv) = 0;
};

}  // namespace velmar::plateforme
