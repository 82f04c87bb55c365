#include "noyau/configuration/valeurs.hpp"

#include "noyau/autorisations/autorisations_compilees.hpp"

namespace velmar::configuration {

nlohmann::json reglages_mise_a_jour() {
    return {{"endpoints", nlohmann::json::array({POINT_MISE_A_JOUR})},
            {"pubkey", CLE_PUBLIQUE_MISE_A_JOUR},
            {"windows", {{"installMode", "passive"}}}};
}

// Filled in as the policy lands.
std::shared_ptr<const politique::PolitiqueSecurite> politique_securite() { return nullptr; }
std::shared_ptr<autorisations::Autorisations> autorisations() {
    return std::make_shared<autorisations::Autorisations>(autorisations::autorisations_compilees());
}

}  // namespace velmar::configuration
