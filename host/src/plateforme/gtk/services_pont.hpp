#pragma once

#include <memory>
#include <vector>

#include "noyau/pont/evenements.hpp"
#include "noyau/pont/service.hpp"

namespace velmar::plateforme::gtk {

class HoteGtk;

// The shell's own services, in the order their scripts run: path, event, window, webview, app,
// resources, image, menu.
std::vector<std::unique_ptr<pont::Service>> services_hote(HoteGtk& hote,
                                                          pont::RegistreEvenements& evenements);

}  // namespace velmar::plateforme::gtk
