#include "noyau/pont/litteral_js.hpp"

namespace velmar::pont {
namespace {

constexpr std::size_t SEUIL_JSON_PARSE = 10 * 1024;

// JSON text is a valid script literal except for the two line terminators U+2028 and U+2029,
// which older engines reject inside strings; they are escaped anyway.
std::string proteger_separateurs(std::string texte) {
    std::string sortie;
    sortie.reserve(texte.size());
    for (std::size_t i = 0; i < texte.size(); ++i) {
        if (i + 2 < texte.size() && static_cast<unsigned char>(texte[i]) == 0xE2 &&
            static_cast<unsigned char>(texte[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(texte[i + 2]) == 0xA8 ||
             static_cast<unsigned char>(texte[i + 2]) == 0xA9)) {
            sortie += static_cast<unsigned char>(texte[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            sortie += texte[i];
        }
    }
    return sortie;
}

std::string json(const Json& valeur) {
    return valeur.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::string chaine_js(std::string_view texte) {
    return proteger_separateurs(json(Json(std::string(texte))));
}

std::string litteral_js(const Json& valeur) {
    std::string texte = json(valeur);
    if ((valeur.is_object() || valeur.is_array()) && texte.size() > SEUIL_JSON_PARSE)
        return "JSON.parse(" + chaine_js(texte) + ")";
    return proteger_separateurs(std::move(texte));
}

std::string litteral_js_octets(const Octets& octets) {
    std::string texte = "new Uint8Array([";
    texte.reserve(16 + octets.size() * 4);
    for (std::size_t i = 0; i < octets.size(); ++i) {
        if (i) texte += ',';
        texte += std::to_string(octets[i]);
    }
    texte += "]).buffer";
    return texte;
}

}  // namespace velmar::pont
