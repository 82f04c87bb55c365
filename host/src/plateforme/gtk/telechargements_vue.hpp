#pragma once

#include <webkit2/webkit2.h>

namespace velmar::plateforme::gtk {

// Sends every download of the web views of this context to the downloads folder that the path
// service answers for 7, under the suggested name, numbered when that name is taken; nothing is
// overwritten. Left alone, WebKit would pick its own folder (the home when the desktop names
// none), where the page would never find the file. The name is made one the folder takes (see
// nom_telechargement). A download is cancelled when there is no downloads folder; a download
// that fails is said on standard error, since nothing else would tell. UI thread.
void diriger_telechargements(WebKitWebContext* contexte);

}  // namespace velmar::plateforme::gtk
