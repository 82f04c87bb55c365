#pragma once

#include <memory>
#include <vector>

#include "noyau/pont/hote.hpp"
#include "noyau/pont/service.hpp"

namespace velmar::demarrage {

// The application's plugins, in the order the page's services expect: updater, process, opener.
std::vector<std::unique_ptr<pont::Service>> plugins_application();

}  // namespace velmar::demarrage
