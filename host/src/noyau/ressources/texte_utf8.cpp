#include "noyau/ressources/texte_utf8.hpp"

#include <cstdint>

namespace velmar::ressources {

namespace {

constexpr std::string_view REMPLACEMENT = "\xEF\xBF\xBD";

// Length of the well-formed sequence starting at `i`, or 0 with `invalide` set to how many
// bytes form the maximal subpart to replace.
std::size_t sequence_valide(std::string_view s, std::size_t i, std::size_t& invalide) {
    const auto octet = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t tete = octet(i);
    if (tete < 0x80) return 1;

    std::size_t longueur;
    std::uint8_t bas = 0x80, haut = 0xBF;  // allowed range of the second byte
    if (tete >= 0xC2 && tete <= 0xDF) {
        longueur = 2;
    } else if (tete >= 0xE0 && tete <= 0xEF) {
        longueur = 3;
        if (tete == 0xE0) bas = 0xA0;
        if (tete == 0xED) haut = 0x9F;
    } else if (tete >= 0xF0 && tete <= 0xF4) {
        longueur = 4;
        if (tete == 0xF0) bas = 0x90;
        if (tete == 0xF4) haut = 0x8F;
    } else {
        invalide = 1;
        return 0;
    }

    for (std::size_t k = 1; k < longueur; ++k) {
        if (i + k >= s.size()) {
            invalide = k;
            return 0;
        }
        const std::uint8_t suite = octet(i + k);
        const bool admis =
            k == 1 ? (suite >= bas && suite <= haut) : (suite >= 0x80 && suite <= 0xBF);
        if (!admis) {
            invalide = k;
            return 0;
        }
    }
    return longueur;
}

}  // namespace

std::string utf8_avec_remplacement(std::string_view octets) {
    std::string texte;
    texte.reserve(octets.size());
    std::size_t i = 0;
    while (i < octets.size()) {
        // Runs of ASCII are copied in one go: pages and paths are mostly ASCII.
        std::size_t fin = i;
        while (fin < octets.size() && static_cast<std::uint8_t>(octets[fin]) < 0x80) ++fin;
        texte.append(octets.substr(i, fin - i));
        i = fin;
        if (i == octets.size()) break;

        std::size_t invalide = 0;
        const std::size_t longueur = sequence_valide(octets, i, invalide);
        if (longueur > 0) {
            texte.append(octets.substr(i, longueur));
            i += longueur;
        } else {
            texte.append(REMPLACEMENT);
            i += invalide;
        }
    }
    return texte;
}

}  // namespace velmar::ressources
