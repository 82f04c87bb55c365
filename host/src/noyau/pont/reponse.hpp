#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmar::pont {

// Objects keep their members in the order they were written: answers such as the update metadata
// are read by the page in that order.
using Json = nlohmann::ordered_json;
using Octets = std::vector<std::uint8_t>;

// The answer to a page command: a JSON value or raw bytes that resolve the page's promise,
// or an error value (in practice a JSON string holding an English text) that rejects it.
struct ReponseCommande {
    bool succes = true;
    std::variant<Json, Octets> corps;

    static ReponseCommande ok(Json valeur = nullptr) { return {true, std::move(valeur)}; }
    static ReponseCommande octets(Octets valeur) { return {true, std::move(valeur)}; }
    static ReponseCommande erreur(std::string texte) { return {false, Json(std::move(texte))}; }
};

}  // namespace velmar::pont
