#pragma once

#include <string_view>

namespace velmar::scripts {

// A page-side script of host/src/scripts, embedded whole at build time, by file name.
std::string_view texte(std::string_view nom);

}  // namespace velmar::scripts
