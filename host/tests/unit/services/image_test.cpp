/*
 * Checks image decoding, the building of RGBA images, and the image service. Test images are made
 * by `motif`, written to a file format by gdk-pixbuf in `encoder`, and decoded back; the result is
 * compared with `vers_rgba` of the source pixels. Other tests feed unsupported formats, damaged
 * files, oversized headers, icon directories that point past their bytes, and wrongly sized RGBA
 * buffers, and check the exact error texts. `ServiceImageTest` drives the service's commands
 * through `HoteTest`, whose inline executor also counts how many file reads were posted.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "hote_test.hpp"
#include "plateforme/gtk/services/image_rgba.hpp"
#include "plateforme/gtk/services/service_image.hpp"

namespace velmar::services {
namespace {

using pont::Json;
using pont::Octets;
using test::Appel;
using test::HoteTest;

// Pixels whose every byte differs from its neighbours, so a shifted row or a lost channel shows.
Octets motif(int largeur, int hauteur, int canaux) {
    // The size is computed in `int`, which is enough for the small images used here.
    Octets pixels(static_cast<std::size_t>(largeur * hauteur * canaux));
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return pixels;
}

// The file of the given format that gdk-pixbuf writes for these pixels.
Octets encoder(const Octets& pixels, int largeur, int hauteur, int canaux, const char* format) {
    // gdk-pixbuf borrows `pixels` without copying (no destroy function), so the vector must live
    // until the unref. The row stride is `largeur * canaux` with no padding, and `canaux == 4`
    // marks an alpha channel.
    GdkPixbuf* source =
        gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, canaux == 4, 8, largeur,
                                 hauteur, largeur * canaux, nullptr, nullptr);
    gchar* tampon = nullptr;
    gsize taille = 0;
    GError* erreur = nullptr;
    // The trailing `nullptr` ends the option list of `gdk_pixbuf_save_to_buffer`.
    const bool ok = gdk_pixbuf_save_to_buffer(source, &tampon, &taille, format, &erreur, nullptr);
    g_object_unref(source);
    EXPECT_TRUE(ok) << (erreur ? erreur->message : "");
    if (erreur) g_error_free(erreur);
    // The encoded bytes are copied out before the glib buffer is freed.
    Octets fichier(tampon, tampon + taille);
    g_free(tampon);
    return fichier;
}

// Adds an opaque alpha byte to RGB sources so they compare with the decoder's RGBA output; for
// example {1, 2, 3} becomes {1, 2, 3, 255}.
Octets vers_rgba(const Octets& pixels, int canaux) {
    if (canaux == 4) return pixels;
    Octets rgba;
    for (std::size_t i = 0; i < pixels.size(); i += 3)
        rgba.insert(rgba.end(), {pixels[i], pixels[i + 1], pixels[i + 2], 0xFF});
    return rgba;
}

TEST(DecodageImage, RendLesPixelsSansPasDeLigneNiCanalPerdu) {
    struct Cas {
        const char* format;
        int largeur, hauteur, canaux;
    };
    // An RGB PNG of width 3 has rows of 9 bytes padded to 12 in gdk-pixbuf.
    for (const Cas& cas :
         {Cas{"png", 3, 2, 4}, Cas{"png", 3, 3, 3}, Cas{"png", 5, 1, 3}, Cas{"ico", 16, 16, 4}}) {
        SCOPED_TRACE(std::string(cas.format) + " " + std::to_string(cas.largeur) + "x" +
                     std::to_string(cas.hauteur) + "x" + std::to_string(cas.canaux));
        const auto pixels = motif(cas.largeur, cas.hauteur, cas.canaux);
        const auto image =
            decoder_image(encoder(pixels, cas.largeur, cas.hauteur, cas.canaux, cas.format));
        ASSERT_TRUE(image) << image.error();
        EXPECT_EQ(image->largeur, std::uint32_t(cas.largeur));
        EXPECT_EQ(image->hauteur, std::uint32_t(cas.hauteur));
        // `vers_rgba` packs rows with no padding, so the decoder must drop gdk-pixbuf's row
        // padding too. A 5×1 RGB image has 15 source bytes, padded to 16 in gdk-pixbuf, and must
        // come back as exactly 20 bytes.
        EXPECT_EQ(image->rgba, vers_rgba(pixels, cas.canaux));
    }
}

TEST(DecodageImage, JpegDonneSaTailleEtUnAlphaOpaque) {
    // A flat mid-grey image. JPEG is lossy, so each colour byte may drift by up to 3, while alpha
    // must be exactly 255.
    Octets gris(9 * 7 * 3, 0x80);
    const auto image = decoder_image(encoder(gris, 9, 7, 3, "jpeg"));
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->largeur, 9u);
    EXPECT_EQ(image->hauteur, 7u);
    ASSERT_EQ(image->rgba.size(), 9u * 7 * 4);
    for (std::size_t i = 0; i < image->rgba.size(); i += 4) {
        EXPECT_NEAR(image->rgba[i], 0x80, 3);
        EXPECT_EQ(image->rgba[i + 3], 0xFF);
    }
}

TEST(DecodageImage, RefuseLesAutresFormatsEtLesFichiersAbimes) {
    const auto pixels = motif(4, 4, 4);
    const auto png = encoder(pixels, 4, 4, 4, "png");
    const auto bmp = encoder(pixels, 4, 4, 4, "bmp");
    // Cut after 40 bytes, while the damaged copy keeps its first 16 bytes and has every later byte
    // XORed with 0x5A.
    Octets tronque(png.begin(), png.begin() + 40);
    Octets png_abime = png;
    for (std::size_t i = 16; i < png_abime.size(); ++i) png_abime[i] ^= 0x5A;
    const std::string gif = "GIF89a\x01\x00\x01\x00";
    const std::string texte = "<svg xmlns='http://www.w3.org/2000/svg'/>";

    // gdk-pixbuf wrote this BMP successfully, yet the decoder must refuse it with the fixed text,
    // so acceptance depends on the format and not on whether the bytes could be decoded.
    EXPECT_EQ(decoder_image(bmp).error(), "unsupported image format");
    EXPECT_EQ(decoder_image(Octets(gif.begin(), gif.end())).error(), "unsupported image format");
    EXPECT_EQ(decoder_image(Octets(texte.begin(), texte.end())).error(),
              "unsupported image format");
    // Empty and two-byte inputs get the unsupported-format text rather than a damaged-file text.
    EXPECT_EQ(decoder_image(Octets{}).error(), "unsupported image format");
    EXPECT_EQ(decoder_image(Octets{0x89, 'P'}).error(), "unsupported image format");
    // These inputs begin like the PNG, so the expected error is any non-empty text rather than a
    // fixed one. The third is just the first 8 bytes.
    for (const auto& abime : {tronque, png_abime, Octets(png.begin(), png.begin() + 8)}) {
        const auto image = decoder_image(abime);
        ASSERT_FALSE(image);
        EXPECT_FALSE(image.error().empty());
    }
}

// A JPEG whose header claims other dimensions than its few bytes hold.
Octets jpeg_annonce(std::uint16_t largeur, std::uint16_t hauteur) {
    // Encodes a real 8×8 JPEG, then rewrites the dimensions after the first FF C0 marker. The
    // marker's two bytes are followed by a 2-byte length and a 1-byte precision, so the height
    // sits at i+5 and the width at i+7, each high byte first.
    auto fichier = encoder(motif(8, 8, 3), 8, 8, 3, "jpeg");
    // The bound `i + 8 < size` keeps every byte written below inside the file.
    for (std::size_t i = 0; i + 8 < fichier.size(); ++i)
        if (fichier[i] == 0xFF && fichier[i + 1] == 0xC0) {
            fichier[i + 5] = hauteur >> 8;
            fichier[i + 6] = hauteur & 0xFF;
            fichier[i + 7] = largeur >> 8;
            fichier[i + 8] = largeur & 0xFF;
            return fichier;
        }
    ADD_FAILURE() << "no SOF0 marker";
    return fichier;
}

TEST(DecodageImage, RefuseAvantDeDecoderUneImageTropGrandePourLaMemoire) {
    struct Cas {
        std::uint16_t largeur, hauteur;
        bool admise;
    };
    // The limit is 16777216 = 4096 × 4096 pixels, applied to the product and not to each side.
    // 4097 × 4096 = 16781312 is refused, while 60000 × 1 = 60000 is admitted.
    for (const auto& c : {Cas{16000, 16000, false}, Cas{5000, 5000, false}, Cas{60000, 1, true},
                          Cas{4096, 4096, true}, Cas{4097, 4096, false}}) {
        const auto image = decoder_image(jpeg_annonce(c.largeur, c.hauteur));
        EXPECT_EQ(image.has_value(), c.admise) << c.largeur << "x" << c.hauteur;
        // The text is read only when the image was both expected and found to be refused, so
        // `error()` is never called on a value.
        if (!c.admise && !image) {
            EXPECT_EQ(image.error(), "the image is " + std::to_string(c.largeur) + "x" +
                                         std::to_string(c.hauteur) +
                                         " pixels, more than the 16777216 pixels allowed");
        }
    }
    // 8192 × 8192 = 67108864 pixels is over the limit, and that text must come before the
    // buffer-size complaint, which 4 bytes would also earn.
    EXPECT_EQ(image_depuis_rgba(Octets(4), 8192, 8192).error(),
              "the image is 8192x8192 pixels, more than the 16777216 pixels allowed");
}

// One directory entry: a 1×1, 32-bit image of `taille` bytes at `debut`, then `suite` bytes.
Octets icone(std::uint32_t taille, std::uint32_t debut, std::size_t suite = 0) {
    // Fourteen fixed bytes, then `taille` and `debut` as 4-byte little-endian values, then `suite`
    // zero bytes. `icone(40, 22)` is therefore 22 bytes long, so an offset of 22 points exactly at
    // its end.
    Octets o{0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1, 0, 32, 0};
    for (const std::uint32_t v : {taille, debut})
        for (int i = 0; i < 4; ++i) o.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    o.resize(o.size() + suite);
    return o;
}

// Each case names an image that ends past the input. With `icone(0xFFFFFFFF, 22, 40)`, 22 +
// 0xFFFFFFFF wraps a 32-bit sum to 21, yet the image must still be refused.
TEST(DecodageImage, RefuseUneIconeDontLeRepertoirePointeAuDelaDeSesOctets) {
    // The decoder would first reserve up to the named offset: 2 GiB here.
    for (const auto& ico :
         {icone(40, 0x7FFFFFF0), icone(0x28, 22), icone(0xFFFFFFFF, 22, 40), icone(40, 0xFFFFFFFF),
          Octets{0, 0, 1, 0, 2, 0, 1, 1, 0, 0, 1, 0, 32, 0}}) {
        const auto image = decoder_image(ico);
        ASSERT_FALSE(image);
        EXPECT_EQ(image.error(), texte_ico_deborde);
    }
    // Within its bytes, the decoder judges it as before.
    const auto entier = decoder_image(icone(40, 22, 40));
    if (!entier) {
        EXPECT_NE(entier.error(), texte_ico_deborde);
    }
}

TEST(ImageRgba, ExigeQuatreOctetsParPixel) {
    // A 2×2 image needs exactly 16 bytes; with zero pixels, as in 0×5, an empty buffer is
    // accepted. One byte short or one byte over are both refused.
    EXPECT_TRUE(image_depuis_rgba(Octets(16), 2, 2));
    EXPECT_TRUE(image_depuis_rgba(Octets{}, 0, 5));
    EXPECT_EQ(
        image_depuis_rgba(Octets(15), 2, 2).error(),
        "the rgba buffer holds 15 bytes where a 2x2 image needs 4 bytes for each of its 4 pixels");
    EXPECT_FALSE(image_depuis_rgba(Octets(17), 2, 2));
    // Four times this pixel count wraps around 64 bits to a small number.
    EXPECT_FALSE(image_depuis_rgba(Octets(4), 0x80000000u, 0x80000000u));
    EXPECT_FALSE(image_depuis_rgba(Octets(4), 0xFFFFFFFFu, 0xFFFFFFFFu));
}

class ServiceImageTest : public ::testing::Test {
  protected:
    // Every command here must be handled and answered, so each use also checks that. The returned
    // copy shares its answer slot with the responder.
    Appel appeler(const std::string& commande, Json arguments) {
        Appel appel("image", commande, std::move(arguments));
        EXPECT_TRUE(service.traiter(appel.invocation)) << commande;
        EXPECT_TRUE(appel.repondu()) << commande;
        return appel;
    }
    // Expects a failed answer whose body is a JSON string, and returns that string.
    std::string erreur(const std::string& commande, Json arguments) {
        auto appel = appeler(commande, std::move(arguments));
        EXPECT_FALSE(appel.succes());
        return appel.json().get<std::string>();
    }

    HoteTest hote;
    // Declared after `hote`, so it is built after the host and destroyed before it.
    ServiceImage service{hote};
};

TEST_F(ServiceImageTest, GardeLImageSousUnRidEtLaRend) {
    const auto pixels = motif(2, 3, 4);
    auto cree = appeler("new", {{"rgba", pixels}, {"width", 2}, {"height", 3}});
    ASSERT_TRUE(cree.succes()) << cree.json();
    // The first object in the host's table gets rid 1, and the decoded image below gets a
    // different one.
    const auto rid = cree.json().get<std::uint32_t>();
    auto taille = appeler("size", {{"rid", rid}});
    EXPECT_EQ(taille.json(), Json({{"width", 2}, {"height", 3}}));
    auto rgba = appeler("rgba", {{"rid", rid}});
    ASSERT_TRUE(rgba.succes());
    EXPECT_EQ(rgba.octets(), pixels);

    auto decode = appeler("from_bytes", {{"bytes", encoder(pixels, 2, 3, 4, "png")}});
    ASSERT_TRUE(decode.succes()) << decode.json();
    EXPECT_NE(decode.json().get<std::uint32_t>(), rid);
    EXPECT_EQ(appeler("rgba", {{"rid", decode.json()}}).octets(), pixels);

    // Once closed, the rid is unknown to the table, and the error text names it.
    ASSERT_TRUE(hote.objets().fermer(rid));
    EXPECT_EQ(erreur("size", {{"rid", rid}}),
              "The resource id " + std::to_string(rid) + " is invalid.");
}

TEST_F(ServiceImageTest, TextesDesArgumentsRefuses) {
    // 256 and -1 both lie outside 0–255, and the text names index 1. The next case shows that a
    // base64 string is refused by type: bytes must arrive as a JSON array.
    EXPECT_EQ(erreur("new", {{"rgba", {1, 256, 3, 4}}, {"width", 1}, {"height", 1}}),
              "invalid args `rgba` for command `new`: invalid value at index 1: expected an array "
              "of bytes (integers from 0 to 255)");
    EXPECT_EQ(erreur("new", {{"rgba", {1, -1}}, {"width", 1}, {"height", 1}}),
              "invalid args `rgba` for command `new`: invalid value at index 1: expected an array "
              "of bytes (integers from 0 to 255)");
    EXPECT_EQ(erreur("from_bytes", {{"bytes", "iVBORw0KGgo="}}),
              "invalid args `bytes` for command `from_bytes`: invalid type: expected an array of "
              "bytes (integers from 0 to 255)");
    // The missing width is reported even though the empty `rgba` would also be wrong.
    EXPECT_EQ(erreur("new", {{"rgba", Json::array()}, {"height", 1}}),
              "invalid args `width` for command `new`: command new missing required key width");
    EXPECT_EQ(erreur("rgba", Json::object()),
              "invalid args `rid` for command `rgba`: command rgba missing required key rid");
    EXPECT_EQ(erreur("size", {{"rid", 99}}), "The resource id 99 is invalid.");
    // Three bytes that start no known format give the fixed unsupported-format text.
    EXPECT_EQ(erreur("from_bytes", {{"bytes", {1, 2, 3}}}), "unsupported image format");
}

TEST_F(ServiceImageTest, LitLeFichierOuRendLErreurDuSysteme) {
    // The process id keeps concurrent runs from sharing a directory.
    const auto dossier =
        std::filesystem::temp_directory_path() / ("velmar-services-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dossier);
    const auto pixels = motif(3, 3, 4);
    const auto png = encoder(pixels, 3, 3, 4, "png");
    const auto chemin = dossier / "icone.png";
    // The temporary stream flushes and closes at the end of this statement, before the file is
    // read.
    std::ofstream(chemin, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));

    auto lu = appeler("from_path", {{"path", chemin.string()}});
    ASSERT_TRUE(lu.succes()) << lu.json();
    EXPECT_EQ(appeler("rgba", {{"rid", lu.json()}}).octets(), pixels);
    // Failures read as the system's message followed by "(os error N)": 2 for a missing file, 21
    // for a directory, 22 for an invalid argument.
    EXPECT_EQ(erreur("from_path", {{"path", (dossier / "absent.png").string()}}),
              "No such file or directory (os error 2)");
    EXPECT_EQ(erreur("from_path", {{"path", dossier.string()}}), "Is a directory (os error 21)");
    // A NUL byte would make the system read another, shorter path.
    EXPECT_EQ(erreur("from_path", {{"path", chemin.string() + std::string("\0.txt", 5)}}),
              "Invalid argument (os error 22)");
    std::filesystem::remove_all(dossier);
}

// Only regular files are read, up to a bound, and never on the UI thread.
TEST_F(ServiceImageTest, NeLitQueDesFichiersOrdinairesBornesEtHorsDuFilUi) {
    const auto dossier =
        std::filesystem::temp_directory_path() / ("velmar-fichiers-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dossier);
    const auto fifo = dossier / "tube";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto gros = dossier / "gros.png";
    // `resize_file` extends the empty file to 64 MiB + 1 = 67108865 bytes, one past the limit in
    // the expected text.
    std::ofstream(gros).close();
    std::filesystem::resize_file(gros, 64 * 1024 * 1024 + 1);

    // A pipe without a writer would block the open; a device would never end.
    for (const auto& p : {fifo.string(), std::string("/dev/zero"), std::string("/dev/urandom")})
        EXPECT_EQ(erreur("from_path", {{"path", p}}), "not a regular file: " + p);
    EXPECT_EQ(erreur("from_path", {{"path", gros.string()}}),
              "the file is larger than the 67108864 bytes allowed for an image");
    // Four `from_path` calls were made in this test, each expected to post exactly one task to the
    // executor.
    EXPECT_EQ(hote.executeur_.postes, 4);
    std::filesystem::remove_all(dossier);
}

}  // namespace
}  // namespace velmar::services
