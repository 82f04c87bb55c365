#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "plateforme/gtk/hote_gtk.hpp"

namespace velmar::plateforme::gtk {

// Emits the web view's drag-and-drop changes as the host's own window events: "drag-enter" and
// "drag-over" with the pointer's position in the view, "drag-drop" with the dropped files' paths
// too, "drag-leave" when a drag goes away without dropping. The web view keeps handling the drag
// for the page as before. UI thread only.
void suivre_glisser_deposer(WebKitWebView* vue, HoteGtk& hote);

struct CheminsDeposes {
    pont::Json chemins;                // the local files' paths, in the list's order
    std::vector<std::string> ecartes;  // the addresses of files left out
};

// The paths of the local files that a drag's address list names, as the page gets them. An
// address of anything but a local file is skipped. A file whose path is not UTF-8 is left out
// (the caller says so): JSON could carry it only with replacement characters, a path that names
// no file.
CheminsDeposes lire_chemins_deposes(const gchar* const* uris);

}  // namespace velmar::plateforme::gtk
