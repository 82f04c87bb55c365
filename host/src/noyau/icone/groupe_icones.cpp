/*
 * Reads the directory of an icon group: a 6-byte header (reserved 0, type 1, image count) followed
 * by one 16-byte entry per image, all numbers little-endian. Each entry gives width and height in
 * its first two bytes, the image's byte size at offset 8 and its offset at 12. The image bytes are
 * kept as a view into the group only when they begin with the PNG signature.
 */
#include "noyau/icone/groupe_icones.hpp"

namespace velmar::icone {
namespace {

constexpr std::string_view SIGNATURE_PNG = "\x89PNG\r\n\x1a\n";
constexpr std::size_t TAILLE_ENTETE = 6;
constexpr std::size_t TAILLE_ENTREE = 16;

// Little-endian: the byte at i + octets - 1 is shifted in first, so bytes 01 02 read on 2 bytes
// give 0x0201.
std::uint32_t lire(std::string_view o, std::size_t i, int octets) {
    std::uint32_t v = 0;
    for (int k = octets - 1; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(o[i + k]);
    return v;
}

}  // namespace

tl::expected<std::vector<ImageIcone>, std::string> images_png(std::string_view groupe) {
    if (groupe.size() < TAILLE_ENTETE || lire(groupe, 0, 2) != 0 || lire(groupe, 2, 2) != 1)
        return tl::unexpected(std::string("not an icon group"));
    const std::size_t nombre = lire(groupe, 4, 2);
    if (groupe.size() < TAILLE_ENTETE + nombre * TAILLE_ENTREE)
        return tl::unexpected(std::string("truncated icon directory"));
    std::vector<ImageIcone> images;
    for (std::size_t i = 0; i < nombre; ++i) {
        const std::size_t entree = TAILLE_ENTETE + i * TAILLE_ENTREE;
        const std::uint64_t taille = lire(groupe, entree + 8, 4);
        const std::uint64_t decalage = lire(groupe, entree + 12, 4);
        // Computed in 64 bits, so a large offset plus a size cannot wrap around and pass the
        // check.
        if (decalage + taille > groupe.size())
            return tl::unexpected("icon image " + std::to_string(i) + " lies outside the group");
        const auto octets = groupe.substr(decalage, taille);
        if (!octets.starts_with(SIGNATURE_PNG)) continue;
        // A size byte of 0 stands for 256.
        const auto cote = [&](std::size_t j) {
            const auto v = lire(groupe, entree + j, 1);
            return v == 0 ? 256u : v;
        };
        images.push_back({cote(0), cote(1), octets});
    }
    return images;
}

}  // namespace velmar::icone
