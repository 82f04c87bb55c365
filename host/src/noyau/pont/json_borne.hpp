#pragma once

#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "noyau/pont/reponse.hpp"

namespace velmar::pont {

// Nesting past this depth is refused: writing such a value back out would recurse that deep.
inline constexpr int PROFONDEUR_JSON_MAX = 128;

// Parses JSON text from the page. Errors carry the parser's message.
tl::expected<Json, std::string> analyser_json(std::string_view texte);

}  // namespace velmar::pont
