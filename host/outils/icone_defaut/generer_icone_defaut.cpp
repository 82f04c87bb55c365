// Build-time tool: takes the first image of an .ico icon group (stored as PNG), decodes it to
// straight RGBA rows and writes them as the C++ definition of the default window icon.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <png.h>

namespace {

// Reads four bytes little-endian starting at `i`. The caller must make sure `i + 3` is inside the
// vector.
std::uint32_t lire32(const std::vector<unsigned char>& o, std::size_t i) {
    return o[i] | (o[i + 1] << 8) | (o[i + 2] << 16) | (std::uint32_t(o[i + 3]) << 24);
}

int echec(const char* message) {
    std::fprintf(stderr, "generer_icone_defaut: %s\n", message);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return echec("usage: generer_icone_defaut icon.ico sortie.cpp");
    std::ifstream flux(argv[1], std::ios::binary);
    std::vector<unsigned char> ico((std::istreambuf_iterator<char>(flux)), {});
    // The 22 bytes are the 6-byte header plus the first 16-byte directory entry. Byte 2 is the low
    // byte of the type, and bytes 4 and 5 hold the image count, which must not be zero.
    if (ico.size() < 22 || ico[2] != 1 || (ico[4] | (ico[5] << 8)) == 0)
        return echec("not an icon group");
    // The first directory entry starts at offset 6. Its image size is at +8 and its data offset at
    // +12.
    const std::uint32_t taille = lire32(ico, 6 + 8);
    const std::uint32_t decalage = lire32(ico, 6 + 12);
    // The sum is done in 64 bits so it cannot wrap. For example, an offset of 0xFFFFFFF0 plus a
    // size of 0x20 would wrap in 32 bits.
    if (std::uint64_t(decalage) + taille > ico.size()) return echec("truncated icon group");

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, ico.data() + decalage, taille))
        return echec("first image is not a PNG");
    // Setting the format after the header is read asks libpng for 8-bit RGBA. A 16 × 16 image then
    // needs 16 × 16 × 4 = 1024 bytes, the size of the generated array.
    image.format = PNG_FORMAT_RGBA;
    if (image.width != 16 || image.height != 16) return echec("first image is not 16 x 16");
    std::vector<unsigned char> rgba(PNG_IMAGE_SIZE(image));
    // A stride of 0 makes libpng pack the rows tightly.
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
        return echec(image.message);

    std::string sortie =
        "#include \"noyau/configuration/icone_defaut.hpp\"\n"
        "namespace velmar::configuration {\n"
        "const std::array<std::uint8_t, 1024>& icone_defaut_rgba() {\n"
        "    static const std::array<std::uint8_t, 1024> pixels = {";
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        // Each line holds 16 values, which is four pixels.
        if (i % 16 == 0) sortie += "\n        ";
        sortie += std::to_string(rgba[i]) + ",";
    }
    sortie += "\n    };\n    return pixels;\n}\n}  // namespace velmar::configuration\n";
    std::ofstream(argv[2], std::ios::binary) << sortie;
    return 0;
}
