#pragma once

#include <array>
#include <cstdint>

namespace velmar::configuration {

// The first image of the program's icon set, decoded when the program is built.
const std::array<std::uint8_t, 1024>& icone_defaut_rgba();

}  // namespace velmar::configuration
