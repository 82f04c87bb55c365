#pragma once

#include <memory>

#include "noyau/configuration/configuration_hote.hpp"

namespace velmar::configuration {

// Builds the compiled configuration once, at start-up, from compiled constants and the embedded
// asset table. A value that fails to parse is an internal fault: it throws, and the start-up
// reports the failed configuration and ends the process.
ConfigurationHote contexte_application(std::shared_ptr<const ressources::TableRessources> table);

}  // namespace velmar::configuration
