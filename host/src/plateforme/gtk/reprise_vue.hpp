#pragma once

#include <functional>
#include <string>

#include <webkit2/webkit2.h>

namespace velmar::plateforme::gtk {

// When the web process that renders the view ends without being asked, the page is loaded again
// at once, as after a reload, with a line on standard error. When it keeps ending, `abandonner` is
// called instead. Nothing is done once `en_service` answers false (the program is ending).
// UI thread.
void reprendre_apres_panne(WebKitWebView* vue, std::string label, std::function<bool()> en_service,
                           std::function<void()> abandonner);

}  // namespace velmar::plateforme::gtk
