/*
 * Builds the application's service list in a fixed order: updater, process service, then the
 * opener. The opener receives a detached launcher and the GTK default-application opener as its
 * two ways of opening.
 */
#include "demarrage/plugins.hpp"

#include "noyau/processus/service_processus.hpp"
#include "plateforme/gtk/ouverture/gestionnaire_gio.hpp"
#include "plateforme/posix/mise_a_jour/service_mise_a_jour.hpp"
#include "plateforme/posix/ouverture/service_ouverture.hpp"

namespace velmar::demarrage {

std::vector<std::unique_ptr<pont::Service>> plugins_application() {
    std::vector<std::unique_ptr<pont::Service>> plugins;
    plugins.push_back(std::make_unique<mise_a_jour::ServiceMiseAJour>());
    plugins.push_back(std::make_unique<processus::ServiceProcessus>());
    plugins.push_back(std::make_unique<ouverture::ServiceOuverture>(
        ouverture::lancer_detache, &plateforme::gtk::ouvrir_avec_application_par_defaut));
    return plugins;
}

}  // namespace velmar::demarrage
