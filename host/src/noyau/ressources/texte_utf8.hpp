#pragma once

#include <string>
#include <string_view>

namespace velmar::ressources {

// The bytes read as UTF-8, each invalid sequence (its maximal subpart) replaced by U+FFFD.
std::string utf8_avec_remplacement(std::string_view octets);

}  // namespace velmar::ressources
