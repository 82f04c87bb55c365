#include "noyau/pont/litteral_js.hpp"

namespace velmar::pont {
namespace {

constexpr std::size_t SEUIL_JSON_PARSE = 10 * 1024;

// The line terminators U+2028 and U+2029 (E2 80 A8/A9), which older engines reject inside
// string literals: whether one of them starts at i.
bool separateur_ligne(std::string_view texte, std::size_t i) {
    return i + 2 < texte.size() && static_cast<unsigned char>(texte[i]) == 0xE2 &&
           static_cast<unsigned char>(texte[i + 1]) == 0x80 &&
           (static_cast<unsigned char>(texte[i + 2]) == 0xA8 ||
            static_cast<unsigned char>(texte[i + 2]) == 0xA9);
}

const char* echappement_separateur(std::string_view texte, std::size_t i) {
    return static_cast<unsigned char>(texte[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
}

// JSON text is a valid script literal except for those two line terminators; they are escaped.
std::string proteger_separateurs(std::string texte) {
    if (texte.find('\xE2') == std::string::npos) return texte;
    std::string sortie;
    sortie.reserve(texte.size() + 16);
    for (std::size_t i = 0; i < texte.size(); ++i) {
        if (separateur_ligne(texte, i)) {
            sortie += echappement_separateur(texte, i);
            i += 2;
        } else {
            sortie += texte[i];
        }
    }
    return sortie;
}

}  // namespace

std::string chaine_js_de_json(std::string_view texte) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string sortie;
    sortie.reserve(texte.size() + texte.size() / 8 + 2);
    sortie += '"';
    for (std::size_t i = 0; i < texte.size(); ++i) {
        const auto c = static_cast<unsigned char>(texte[i]);
        if (c == '"' || c == '\\') {
            sortie += '\\';
            sortie += static_cast<char>(c);
        } else if (c < 0x20) {
            sortie += "\\u00";
            sortie += hex[c >> 4];
            sortie += hex[c & 15];
        } else if (separateur_ligne(texte, i)) {
            sortie += echappement_separateur(texte, i);
            i += 2;
        } else {
            sortie += static_cast<char>(c);
        }
    }
    sortie += '"';
    return sortie;
}

std::string texte_json(const Json& valeur) {
    return valeur.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string chaine_js(std::string_view texte) {
    return proteger_separateurs(texte_json(Json(std::string(texte))));
}

std::string litteral_js(const Json& valeur) {
    return litteral_js_texte(valeur, texte_json(valeur));
}

std::string litteral_js_texte(const Json& valeur, std::string texte) {
    // In an object literal a "__proto__" key sets the prototype instead of making a property;
    // JSON.parse makes the property. A string value of that text only costs the slower form.
    if ((valeur.is_object() || valeur.is_array()) &&
        (texte.size() > SEUIL_JSON_PARSE || texte.find("\"__proto__\"") != std::string::npos))
        return "JSON.parse(" + chaine_js_de_json(texte) + ")";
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
