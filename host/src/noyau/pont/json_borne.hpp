#pragma once

#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "noyau/pont/reponse.hpp"

namespace velmar::pont {

// Values nested deeper than this many levels of arrays and objects are refused: writing such a
// value back out would recurse that deep.
inline constexpr int PROFONDEUR_JSON_MAX = 128;

// Parses JSON text from the page. Errors carry the parser's message.
tl::expected<Json, std::string> analyser_json(std::string_view texte);

// A command message of the fallback channel, whose arguments sit one level below the message
// itself. Values nested past the limit are left out and reported, so that the message can still
// be answered.
struct MessageLu {
    Json valeur;
    bool trop_profond = false;
};
tl::expected<MessageLu, std::string> analyser_message(std::string_view texte);

// The refusal of a value nested past the limit.
std::string message_trop_profond();

}  // namespace velmar::pont
