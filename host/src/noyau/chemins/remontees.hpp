#pragma once

#include <string_view>
#include <vector>

namespace velmar::chemins {

// Resolves ".." against the names before it. Above a root
// there is only the root; a relative path keeps the ".." it cannot undo.
std::vector<std::string_view> resoudre_remontees(const std::vector<std::string_view>& noms,
                                                 bool racine);

}  // namespace velmar::chemins
