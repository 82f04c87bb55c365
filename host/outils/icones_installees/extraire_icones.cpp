// Build-time tool: writes each PNG image of an icon group to <folder>/<size>.png, for the
// desktop's icon theme.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "noyau/icone/groupe_icones.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: extraire_icones icon.ico folder\n");
        return 1;
    }
    std::ifstream flux(argv[1], std::ios::binary);
    const std::string groupe((std::istreambuf_iterator<char>(flux)), {});
    // Reads the whole file as one string and splits it into its PNG images. A parse error is
    // printed and gives status 1.
    const auto images = velmar::icone::images_png(groupe);
    if (!images) {
        std::fprintf(stderr, "extraire_icones: %s\n", images.error().c_str());
        return 1;
    }
    for (const auto& image : *images) {
        // Only square images are written, each named after its width: a 32 × 32 image becomes
        // 32.png. A later image of the same size replaces the earlier file.
        if (image.largeur != image.hauteur) continue;
        std::ofstream(std::string(argv[2]) + "/" + std::to_string(image.largeur) + ".png",
                      std::ios::binary)
            .write(image.png.data(), static_cast<std::streamsize>(image.png.size()));
    }
    return 0;
}
