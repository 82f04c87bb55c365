#pragma once

#include <optional>
#include <string>

namespace velmar::chemins {

// The user's home: $HOME, else the password database.
std::optional<std::string> dossier_maison();

// The user's downloads folder as the desktop defines it, read afresh at every call from
// $XDG_CONFIG_HOME/user-dirs.dirs (~/.config/user-dirs.dirs when that variable is unset, empty or
// relative). Nothing when the file or its XDG_DOWNLOAD_DIR line is missing.
std::optional<std::string> dossier_telechargements();

// The process's current folder.
std::optional<std::string> dossier_courant();

}  // namespace velmar::chemins
