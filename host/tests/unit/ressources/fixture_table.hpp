#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "noyau/ressources/servir.hpp"
#include "noyau/ressources/table_ressources.hpp"

namespace velmar::ressources {
// The table generated at build time from fixture/.
const TableRessources& table_fixture();
}  // namespace velmar::ressources

namespace velmar::test {

inline constexpr std::string_view ORIGINE = "velmar://localhost";

// Deterministic stand-in for the random source: 1, 2, 3… byte after byte.
inline politique::RemplirAleatoire aleatoire_compteur() {
    auto compteur = std::make_shared<std::uint8_t>(0);
    return [compteur](std::span<std::uint8_t> octets) {
        for (auto& octet : octets) octet = ++*compteur;
    };
}

inline std::string texte(const ressources::Octets& octets) {
    return std::string(octets.begin(), octets.end());
}

inline const std::string* entete(const ressources::ReponseRessource& reponse,
                                 std::string_view nom) {
    for (const auto& e : reponse.entetes)
        if (e.nom == nom) return &e.valeur;
    return nullptr;
}

}  // namespace velmar::test
