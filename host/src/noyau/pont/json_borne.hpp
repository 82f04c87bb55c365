#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "noyau/pont/reponse.hpp"

namespace velmar::pont {

// Values nested deeper than this many levels of arrays and objects are refused: writing such a
// value back out would recurse that deep.
inline constexpr int PROFONDEUR_JSON_MAX = 128;

// Parses JSON text from the page. Errors carry the parser's message. A string escape of half a
// surrogate pair (what JSON.stringify writes for text cut inside an emoji) reads as U+FFFD, as
// the browser's own UTF-8 encoding of that text would.
tl::expected<Json, std::string> analyser_json(std::string_view texte);

// `texte` with each escape of a lone surrogate inside a string replaced by the escape of U+FFFD,
// or nothing when it holds none.
std::optional<std::string> remplacer_surrogats_isoles(std::string_view texte);

// A command message of the fallback channel, whose arguments sit one level below the message
// itself (lone surrogates read as above). Values nested past the limit are left out and reported,
// so that the message can still be answered.
struct MessageLu {
    Json valeur;
    bool trop_profond = false;
};
tl::expected<MessageLu, std::string> analyser_message(std::string_view texte);

// The refusal of a value nested past the limit.
std::string message_trop_profond();

}  // namespace velmar::pont
