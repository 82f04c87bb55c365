#pragma once

#include <string>
#include <string_view>

namespace velmar::chemins {

// The file name under which the web view saves a download in the downloads folder: the last
// component of the suggested name (a page or a server may suggest a path), with "download" in place
// of an empty name, "." or "..".
std::string nom_telechargement(std::string_view suggere);

// The name to try when `nom` is taken, for n = 1, 2…: "a.pdf" → "a (1).pdf"; a name without an
// extension, or whose only "." leads it, gets the number at its end.
std::string variante_nom(std::string_view nom, unsigned n);

}  // namespace velmar::chemins
