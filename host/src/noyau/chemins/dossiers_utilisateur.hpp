#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmar::chemins {

// Reads one folder out of the text of a user-dirs.dirs file, the desktop's record of the user's
// well-known folders. Each line has the shell form
//     XDG_DOWNLOAD_DIR="$HOME/Downloads"      or      XDG_DOWNLOAD_DIR="/absolute/path"
// ("#" starts a comment line; inside the quotes "\" makes the next character literal; "$HOME" is
// the only variable and only at the start). The last valid line for the name wins, as it would
// when the shell sources the file. A trailing "/" is dropped. Nothing when the name has no valid
// line, or when the line needs "$HOME" and `maison` is empty.
std::optional<std::string> lire_dossier_utilisateur(std::string_view contenu,
                                                    std::string_view nom,  // "DOWNLOAD"
                                                    std::string_view maison);

}  // namespace velmar::chemins
