/*
 * Routes page commands that name no service to the OAuth listener's command handler.
 */
#include "demarrage/commandes_application.hpp"

#include "plateforme/posix/oauth/ecoute_oauth.hpp"

namespace velmar::demarrage {

bool gestionnaire_commandes(const velmar::pont::Invocation& inv, velmar::pont::Hote& hote) {
    return oauth::traiter_commande_application(inv, hote);
}

}  // namespace velmar::demarrage
