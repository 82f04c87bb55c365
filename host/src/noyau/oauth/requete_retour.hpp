#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmar::oauth {

// Decodes bytes as UTF-8; each maximal invalid subpart becomes one U+FFFD.
std::string decoder_utf8(std::span<const std::uint8_t> octets);

// Whether the text is well-formed UTF-8 (what the JSON writer accepts).
bool est_utf8_valide(std::string_view texte);

// Byte length of the Unicode White_Space character that starts at `position`, 0 if none does.
std::size_t longueur_espace(std::string_view texte, std::size_t position);

// The text up to the first LF, without it and without one CR right before it; the whole text
// when there is no LF.
std::string_view ligne_requete(std::string_view texte);

// The second token of the request line, tokens separated by runs of White_Space; empty when
// there is none.
std::string_view cible_requete(std::string_view ligne);

bool est_cible_retour(std::string_view cible);

// What follows the first "?" of the target, raw; empty without "?".
std::string_view charge_cible(std::string_view cible);

// One received request, judged: the payload of the event when it is the browser's return,
// nothing when it gets the refusal.
std::optional<std::string> examiner_requete(std::span<const std::uint8_t> octets);

}  // namespace velmar::oauth
