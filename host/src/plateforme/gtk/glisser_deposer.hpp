#pragma once

#include <webkit2/webkit2.h>

#include "plateforme/gtk/hote_gtk.hpp"

namespace velmar::plateforme::gtk {

// Emits the web view's drag-and-drop changes as the host's own window events: "drag-enter" and
// "drag-over" with the pointer's position in the view, "drag-drop" with the dropped files' paths
// too, "drag-leave" when a drag goes away without dropping. The web view keeps handling the drag
// for the page as before. UI thread only.
void suivre_glisser_deposer(WebKitWebView* vue, HoteGtk& hote);

}  // namespace velmar::plateforme::gtk
