/*
 * These tests check images_png, which turns an icon group's bytes into its PNG images with their
 * widths and heights. The program's own icon file must give nine square images in increasing size.
 * A hand-built one-entry group is then altered byte by byte: an image that is not PNG is skipped
 * without error. Truncation, an entry reaching past the end and a non-icon type all make the call
 * fail.
 */
#include "noyau/icone/groupe_icones.hpp"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace velmar::icone {
namespace {

std::string lire_fichier(const std::string& chemin) {
    std::ifstream f(chemin, std::ios::binary);
    // Reads the whole file in binary mode, so no byte is changed on the way in.
    return {std::istreambuf_iterator<char>(f), {}};
}

void ecrire32(std::string& o, std::size_t i, std::uint32_t v) {
    // Writes v little-endian over the four bytes at i, which must already exist in o.
    for (int k = 0; k < 4; ++k) o[i + k] = static_cast<char>((v >> (8 * k)) & 0xff);
}

TEST(GroupeIcones, LeGroupeDuProgrammeDonneSesNeufImagesEnOrdre) {
    const auto groupe = lire_fichier(std::string(VELMAR_RACINE) + "/icons/icon.ico");
    const auto images = images_png(groupe);
    ASSERT_TRUE(images) << images.error();
    std::vector<std::uint32_t> cotes;
    for (const auto& image : *images) {
        EXPECT_EQ(image.largeur, image.hauteur);
        // Each image handed back must keep its PNG signature at the start.
        EXPECT_TRUE(image.png.starts_with("\x89PNG"));
        cotes.push_back(image.largeur);
    }
    EXPECT_EQ(cotes, (std::vector<std::uint32_t>{16, 20, 24, 32, 40, 48, 64, 128, 256}));
}

TEST(GroupeIcones, UnRepertoireHorsDesOctetsEstRefuseEtUneImageBitmapEstSautee) {
    // Header, one entry, then 8 bytes of image.
    std::string groupe("\0\0\1\0\1\0", 6);
    groupe += std::string(16, '\0') + "\x89PNG\r\n\x1a\n";
    // The first two entry bytes are the width and height, both set to 32.
    groupe[6] = 32, groupe[7] = 32;
    ecrire32(groupe, 6 + 8, 8);
    // The image starts at 22, right after the 6-byte header and the 16-byte entry, and its
    // declared size of 8 ends exactly at the end of the bytes.
    ecrire32(groupe, 6 + 12, 22);
    ASSERT_TRUE(images_png(groupe));
    EXPECT_EQ(images_png(groupe)->at(0).largeur, 32u);

    auto bitmap = groupe;
    // Changing the first image byte removes the PNG signature. The group still reads, but with
    // that image skipped, the list is empty.
    bitmap[22] = '(';
    EXPECT_TRUE(images_png(bitmap)->empty());

    struct Cas {
        const char* nom;
        std::string octets;
    };
    auto trop_loin = groupe;
    // A size of 9 reaches one byte past the end of the data.
    ecrire32(trop_loin, 6 + 8, 9);
    auto decalage_enorme = groupe;
    ecrire32(decalage_enorme, 6 + 12, 0xffffffff);
    auto autre_type = groupe;
    autre_type[2] = 2;  // a cursor group
    for (const auto& cas :
         {Cas{"empty", ""}, Cas{"directory cut", groupe.substr(0, 20)},
          Cas{"image past the end", trop_loin}, Cas{"offset past the end", decalage_enorme},
          Cas{"not an icon group", autre_type}}) {
        EXPECT_FALSE(images_png(cas.octets)) << cas.nom;
    }
}

}  // namespace
}  // namespace velmar::icone
