#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmar::chemins::windows {

// Lexical Windows path rules, kept beside the POSIX ones so a Windows layer answers the page the
// same way: "\" and "/" both separate, a path may start with a drive ("C:"), a UNC share
// ("\\server\share"), a device ("\\.\name") or a verbatim prefix ("\\?\C:", "\\?\UNC\server\share",
// "\\?\name"). Texts are UTF-8.

struct Composants {
    std::string prefixe;  // as written, separators turned into "\"; "" when none
    bool racine = false;  // a separator right after the prefix (always so for a UNC share)
    std::vector<std::string_view> noms;  // without empty and "." components; ".." stays
};
Composants decomposer(std::string_view chemin);

// The path rebuilt from its components, joined with "\".
std::string recomposer(std::string_view chemin);

// Keeps the prefix and the root separator, drops "." components, lets each ".." remove the
// component before it, joins with a single "\".
std::string normaliser(std::string_view chemin);

// Whether "\\?\" may be dropped without changing which file the path names: the rest is a drive
// path ("X:\...") of at most 260 UTF-16 units whose components each have at most 255, contain no
// control character and none of <>:"/\|?*, do not end with " " or ".", and are not a reserved
// device name (AUX, NUL, PRN, CON, COM1-9, LPT1-9, any case, with or without an extension).
bool prefixe_verbatim_retirable(std::string_view chemin);

// The path without its "\\?\" when that is safe, else unchanged.
std::string retirer_prefixe_verbatim(std::string_view chemin);

// Appends "\" to every non-empty element that does not end with "\" or "/", concatenates,
// normalises, drops a verbatim prefix when safe; "." for an empty result.
std::string joindre(const std::vector<std::string>& elements);

}  // namespace velmar::chemins::windows
