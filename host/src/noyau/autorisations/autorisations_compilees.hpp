#pragma once

#include "noyau/autorisations/autorisations.hpp"

namespace velmar::autorisations {

// The access list of window `main`, resolved from host/permissions when the program is built.
// Its label patterns are compiled by this call: make it while the configuration is built, on
// the configuration thread. Defined by the generated library velmar_autorisations_compilees.
Autorisations autorisations_compilees();

}  // namespace velmar::autorisations
