#pragma once

#include "noyau/pont/hote.hpp"
#include "noyau/pont/invocation.hpp"

namespace velmar::demarrage {

// Receives every page command whose name names no service. Answers "demarrer_ecoute_oauth" and
// returns true; returns false for any other name, so the channel answers "Command <name> not
// found".
bool gestionnaire_commandes(const velmar::pont::Invocation& inv, velmar::pont::Hote& hote);

}  // namespace velmar::demarrage
