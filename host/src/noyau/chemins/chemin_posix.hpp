#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmar::chemins::posix {

// Lexical path operations with this system's rules: "/" is the only separator and a path is
// absolute when it begins with it. Nothing here looks at the disk.

// The components of a path, without empty and "." components; ".." stays. `racine` tells
// whether the path began with "/".
struct Composants {
    bool racine = false;
    std::vector<std::string_view> noms;
};
Composants decomposer(std::string_view chemin);

// The path rebuilt from its components, a single "/" between them ("" for no component at all).
std::string recomposer(std::string_view chemin);

// Drops "." components and repeated separators, lets each ".." remove the component before it
// (at the root it stays at the root; in a relative path with nothing left to remove it is kept),
// and answers "." for an empty result.
std::string normaliser(std::string_view chemin);

// Appends "/" to every non-empty element that does not end with one, concatenates them and
// normalises the whole.
std::string joindre(const std::vector<std::string>& elements);

// The elements taken from right to left until one is absolute, the current folder in front when
// none is, then normalised: always an absolute path.
std::string resoudre(const std::vector<std::string>& elements, std::string_view dossier_courant);

bool est_absolu(std::string_view chemin);

// The last component, trailing separators ignored ("" for "/" and ""); `suffixe` is cut from its
// end when it is a proper suffix of it.
std::string nom_base(std::string_view chemin, std::string_view suffixe = {});

// Everything before the last component: "." when there is none in a relative path, "/" at the root.
std::string nom_dossier(std::string_view chemin);

// From the last "." of the last component to its end; "" when the component has no ".", or
// only a leading one.
std::string extension(std::string_view chemin);

}  // namespace velmar::chemins::posix
