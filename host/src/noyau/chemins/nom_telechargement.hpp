#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmar::chemins {

// The longest file name, in bytes, of the usual Linux file systems.
inline constexpr std::size_t longueur_max_nom = 255;

// The file name under which the web view saves a download in the downloads folder: the last
// component of the suggested name (a page or a server may suggest a path), read as UTF-8 (an
// invalid sequence becomes U+FFFD), each control character replaced by "_", with "download" in
// place of an empty name, "." or "..". A name longer than `limite` bytes is shortened at a
// character boundary, keeping its extension. A `limite` under 64 counts as 64.
std::string nom_telechargement(std::string_view suggere, std::size_t limite = longueur_max_nom);

// The name to try when `nom` is taken, for n = 1, 2…: "a.pdf" → "a (1).pdf"; a name without an
// extension, or whose only "." leads it, gets the number at its end. The name before its
// extension is shortened as above when the number would take it past `limite`.
std::string variante_nom(std::string_view nom, unsigned n, std::size_t limite = longueur_max_nom);

}  // namespace velmar::chemins
