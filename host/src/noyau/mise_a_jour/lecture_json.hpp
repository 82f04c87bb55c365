#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// Messages in the style of a typed JSON reader, shared by the settings and manifest readers so
// the page and the start-up see one wording.
namespace velmar::mise_a_jour::json_lu {

template <class J>
std::string decrire(const J& valeur) {
    switch (valeur.type()) {
        case J::value_t::null:
            return "null";
        case J::value_t::boolean:
            return "boolean `" + valeur.dump() + "`";
        case J::value_t::number_integer:
        case J::value_t::number_unsigned:
            return "integer `" + valeur.dump() + "`";
        case J::value_t::number_float:
            return "floating point `" + valeur.dump() + "`";
        case J::value_t::string:
            return "string " + valeur.dump();
        case J::value_t::array:
            return "sequence";
        case J::value_t::object:
            return "map";
        default:
            return "unsupported value";
    }
}

template <class J>
std::string type_invalide(const J& valeur, std::string_view attendu) {
    return "invalid type: " + decrire(valeur) + ", expected " + std::string(attendu);
}

inline std::string champ_manquant(std::string_view cle) {
    return "missing field `" + std::string(cle) + "`";
}

inline std::string champ_double(std::string_view cle) {
    return "duplicate field `" + std::string(cle) + "`";
}

}  // namespace velmar::mise_a_jour::json_lu
