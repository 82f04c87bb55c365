#pragma once

#include <webkit2/webkit2.h>

#include "noyau/configuration/configuration_hote.hpp"
#include "noyau/execution/executeur.hpp"

namespace velmar::plateforme::gtk {

inline constexpr const char* SCHEMA_RESSOURCES = "velmar";
inline constexpr const char* ORIGINE_RESSOURCES = "velmar://localhost";

// Serves the embedded asset table on the asset scheme. The configuration and the executor
// outlive the web context.
void enregistrer_schema_ressources(WebKitWebContext* contexte,
                                   const configuration::ConfigurationHote& configuration,
                                   execution::Executeur& executeur);

}  // namespace velmar::plateforme::gtk
