#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "noyau/configuration/configuration_hote.hpp"
#include "noyau/pont/service.hpp"
#include "plateforme/coquille.hpp"

namespace velmar::demarrage {

// The start-up's seams: what tests replace to walk its failure paths. The program itself always
// uses the defaults; the host reads no option and no environment variable of its own.
struct Coutures {
    // Runs the configuration step on its own thread with an 8 MiB stack and waits for it.
    std::function<tl::expected<void, std::string>(std::function<void()>)> fil_configuration;
    std::function<configuration::ConfigurationHote(
        std::shared_ptr<const ressources::TableRessources>)>
        contexte;
    // The application's plugins, in order: updater, process, opener.
    std::function<std::vector<std::unique_ptr<pont::Service>>()> plugins;
    plateforme::CrochetDemarrage crochet;
    plateforme::GestionnaireCommandes gestionnaire;
    plateforme::OptionsCoquille coquille;
};

Coutures coutures_programme();

// Assembles the host and hands the UI thread to the event loop; never returns.
[[noreturn]] void demarrer(int argc, char** argv, Coutures coutures);

// The start-up hook: turns on the web view's autofill settings in window "main".
tl::expected<void, std::string> initialiser_fenetre(plateforme::Application& application);

}  // namespace velmar::demarrage
