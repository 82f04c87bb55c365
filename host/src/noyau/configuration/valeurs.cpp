/*
 * Builds the configuration's updater section and shared objects from compiled values. Each call
 * creates a new object.
 */
#include "noyau/configuration/valeurs.hpp"

#include "noyau/autorisations/autorisations_compilees.hpp"
#include "noyau/politique/politique_securite.hpp"

namespace velmar::configuration {

nlohmann::ordered_json reglages_mise_a_jour() {
    // ordered_json keeps the keys in this order. The endpoint list holds the single compiled
    // address.
    return {{"endpoints", nlohmann::ordered_json::array({POINT_MISE_A_JOUR})},
            {"pubkey", CLE_PUBLIQUE_MISE_A_JOUR},
            {"windows", {{"installMode", "passive"}}}};
}

std::shared_ptr<const politique::PolitiqueSecurite> politique_securite() {
    return std::make_shared<const politique::PolitiqueSecurite>(
        politique::politique_securite_compilee());
}
std::shared_ptr<autorisations::Autorisations> autorisations() {
    return std::make_shared<autorisations::Autorisations>(autorisations::autorisations_compilees());
}

}  // namespace velmar::configuration
