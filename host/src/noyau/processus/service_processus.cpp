#include "noyau/processus/service_processus.hpp"

namespace velmar::processus {

bool ServiceProcessus::traiter(const pont::Invocation& inv) {
    if (inv.commande != "restart") return false;
    // Answer first: once the loop is asked to end the answer may no longer reach the page.
    inv.repondre(pont::ReponseCommande::ok(nullptr));
    hote_->redemarrer();
    return true;
}

}  // namespace velmar::processus
