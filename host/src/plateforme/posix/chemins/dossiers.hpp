#pragma once

#include <optional>
#include <string>

namespace velmar::chemins {

// The user's home: $HOME, else the password database.
std::optional<std::string> dossier_maison();

// The user's downloads folder, decided afresh at every call, the one place where the page's
// queries, the opener's scope and the web view's downloads learn it: the XDG_DOWNLOAD_DIR entry of
// $XDG_CONFIG_HOME/user-dirs.dirs (~/.config/user-dirs.dirs when that variable is unset, empty or
// relative), else ~/Downloads; the first of them that is a folder or can be made one (it is then
// made). Nothing when neither can.
std::optional<std::string> dossier_telechargements();

// The process's current folder.
std::optional<std::string> dossier_courant();

}  // namespace velmar::chemins
