/*
 * Builds the texts of argument-decoding failures: the frame naming the key and the command, a
 * short description of what kind of JSON value was received, and the JSON library's message
 * stripped of its tag.
 */
#include "noyau/pont/arguments.hpp"

namespace velmar::pont {

std::string texte_arguments_invalides(std::string_view cle, std::string_view commande,
                                      std::string_view message) {
    std::string texte = "invalid args `";
    texte.append(cle).append("` for command `").append(commande).append("`: ").append(message);
    return texte;
}

std::string description_json(const Json& valeur) {
    switch (valeur.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return std::string("boolean `") + (valeur.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "integer `" + valeur.dump() + "`";
        case Json::value_t::number_float: return "floating point `" + valeur.dump() + "`";
        // The string is shown in JSON quoting with invalid UTF-8 replaced, so "x" appears as
        // string "x" and a bad byte cannot make the description throw.
        case Json::value_t::string: return "string " + valeur.dump(-1, ' ', false, Json::error_handler_t::replace);
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        default: return "value";
    }
}

// E.g. "[json.exception.type_error.302] type must be string" gives "type must be string"; a
// message without "] " after the tag is kept whole.
std::string message_json(const Json::exception& e) {
    std::string message = e.what();
    if (message.starts_with("[json.exception.")) {
        const auto fin = message.find("] ");
        if (fin != std::string::npos) message.erase(0, fin + 2);
    }
    return message;
}

}  // namespace velmar::pont
