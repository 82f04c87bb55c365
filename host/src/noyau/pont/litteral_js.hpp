#pragma once

#include <string>

#include "noyau/pont/reponse.hpp"

namespace velmar::pont {

// Writes a value into a script so that the page receives exactly that JSON value. Objects and
// arrays past a few kilobytes go through JSON.parse of a string literal, which the engine reads
// far faster than the same object as a literal.
std::string litteral_js(const Json& valeur);
// The same from the value's JSON text, when the caller has already written it.
std::string litteral_js_texte(const Json& valeur, std::string texte);
// The value's JSON text; invalid UTF-8 in strings is replaced, never thrown on.
std::string texte_json(const Json& valeur);

// Raw bytes as an ArrayBuffer built from the byte array.
std::string litteral_js_octets(const Octets& octets);

// A JSON string literal safe to put inside a script (U+2028 and U+2029 escaped as well).
std::string chaine_js(std::string_view texte);
// The same from JSON text written by the library, hence valid UTF-8: one pass, no copy of the
// text into a JSON value first.
std::string chaine_js_de_json(std::string_view texte);

}  // namespace velmar::pont
