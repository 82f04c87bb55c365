#pragma once

namespace velmar::plateforme::gtk {

// The modal "Error" dialog shown when the web-view runtime cannot start. Returns when the user
// closes it (OK, Escape or the close box).
void afficher_dialogue_runtime_absent();

}  // namespace velmar::plateforme::gtk
