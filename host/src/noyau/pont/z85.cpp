/*
 * Encodes bytes as Z85 text, five characters per four-byte group. Bytes past the last full group
 * are silently dropped.
 */
#include "noyau/pont/z85.hpp"

namespace velmar::pont {

std::string encoder_z85(std::span<const std::uint8_t> octets) {
    static constexpr char alphabet[] =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
    std::string texte;
    texte.reserve(octets.size() / 4 * 5);
    for (std::size_t i = 0; i + 4 <= octets.size(); i += 4) {
        std::uint32_t valeur = std::uint32_t(octets[i]) << 24 | std::uint32_t(octets[i + 1]) << 16 |
                               std::uint32_t(octets[i + 2]) << 8 | octets[i + 3];
        char groupe[5];
        // Digits are filled from the last position backward, so the most significant comes first:
        // the value 86 (1×85+1) gives "00011".
        for (int j = 4; j >= 0; --j) {
            groupe[j] = alphabet[valeur % 85];
            valeur /= 85;
        }
        texte.append(groupe, 5);
    }
    return texte;
}

}  // namespace velmar::pont
