// The image service's inputs: bytes as the page sends them (a JSON array of numbers) and the
// PNG, JPEG and ICO decoders behind them, with the pixels checked against the announced size
// and an icon's directory against the file's bytes.
// No display is needed: only gdk-pixbuf runs.
//
// Input: one byte of flags, then either a JSON text (flag 1) or the image's bytes, after the
// signature of the format named by flags 2 and 4 (none, PNG, JPEG, ICO).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "plateforme/gtk/services/image_rgba.hpp"
#include "propriete.hpp"

namespace {

using namespace velmar;

using velmar::fuzz::verifier;

// Images that announce more pixels than this are left out: decoding them would measure the
// allocator, and bounding them is the service's own business.
constexpr std::uint64_t PIXELS_MAX = 1 << 20;

// The size the header announces, read by feeding the decoder until it knows it.
bool taille_raisonnable(const char* type, std::span<const std::uint8_t> octets) {
    GdkPixbufLoader* sonde = gdk_pixbuf_loader_new_with_type(type, nullptr);
    if (!sonde) return false;
    std::uint64_t pixels = 0;
    g_signal_connect(sonde, "size-prepared",
                     G_CALLBACK(+[](GdkPixbufLoader* c, int l, int h, gpointer p) {
                         *static_cast<std::uint64_t*>(p) =
                             static_cast<std::uint64_t>(l) * static_cast<std::uint64_t>(h);
                         gdk_pixbuf_loader_set_size(c, 0, 0);  // the size is all we want
                     }),
                     &pixels);
    bool connue = false;
    for (std::size_t i = 0; i < octets.size() && !connue; i += 16) {
        const auto n = std::min<std::size_t>(16, octets.size() - i);
        if (!gdk_pixbuf_loader_write(sonde, octets.data() + i, n, nullptr)) break;
        connue = pixels != 0;
    }
    gdk_pixbuf_loader_close(sonde, nullptr);
    g_object_unref(sonde);
    return pixels <= PIXELS_MAX;
}

const char* type_de(std::span<const std::uint8_t> o) {
    if (o.size() >= 8 && o[0] == 0x89 && o[1] == 'P' && o[2] == 'N' && o[3] == 'G') return "png";
    if (o.size() >= 3 && o[0] == 0xFF && o[1] == 0xD8 && o[2] == 0xFF) return "jpeg";
    if (o.size() >= 4 && o[0] == 0 && o[1] == 0 && o[2] == 1 && o[3] == 0) return "ico";
    return nullptr;
}

// An icon's directory, or an image it names, past the file's end.
bool ico_deborde(const pont::Octets& o) {
    if (o.size() < 6) return false;
    const std::uint64_t nombre = o[4] + 256u * o[5];
    if (6 + 16 * nombre > o.size()) return true;
    for (std::uint64_t e = 6; e < 6 + 16 * nombre; e += 16) {
        std::uint64_t taille = 0, debut = 0;
        for (int i = 3; i >= 0; --i) {
            taille = taille * 256 + o[e + 8 + i];
            debut = debut * 256 + o[e + 12 + i];
        }
        if (debut + taille > o.size()) return true;
    }
    return false;
}

void decoder(const pont::Octets& octets) {
    const char* type = type_de(octets);
    // Refused before the decoder, which would reserve memory up to the named offset first.
    if (type && std::string_view(type) == "ico" && ico_deborde(octets)) {
        const auto image = services::decoder_image(octets);
        verifier(!image && image.error() == services::texte_ico_deborde,
                 "an icon that points past its bytes is refused before it is decoded");
        return;
    }
    if (type && !taille_raisonnable(type, octets)) return;
    const auto image = services::decoder_image(octets);
    if (!type) {
        verifier(!image && image.error() == "unsupported image format",
                 "only PNG, JPEG and ICO are decoded");
        return;
    }
    if (!image) {
        verifier(!image.error().empty(), "a refused image says why");
        verifier(image.error() != services::texte_ico_deborde,
                 "an icon within its bytes goes to the decoder");
        return;
    }
    verifier(image->largeur > 0 && image->hauteur > 0, "a decoded image has pixels");
    verifier(image->rgba.size() == std::uint64_t{image->largeur} * image->hauteur * 4,
             "four bytes for each pixel");
    // The pixels read back as an image of the same size, and of no other.
    verifier(services::image_depuis_rgba(image->rgba, image->largeur, image->hauteur).has_value(),
             "decoded pixels make an image again");
    verifier(!services::image_depuis_rgba(image->rgba, image->largeur + 1, image->hauteur),
             "pixels of another size are refused");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    if (taille == 0) return 0;
    const std::uint8_t drapeaux = donnees[0];
    const std::span<const std::uint8_t> reste(donnees + 1, taille - 1);

    if (drapeaux & 1) {
        const auto json = pont::Json::parse(reste.begin(), reste.end(), nullptr, false);
        if (json.is_discarded()) return 0;
        const auto octets = pont::DecodeurArgument<services::OctetsJson>::decoder(json);
        bool forme = json.is_array();
        if (forme)
            for (const auto& e : json)
                forme = forme && e.is_number_integer() &&
                        (e.is_number_unsigned() ? e.get<std::uint64_t>() <= 255
                                                : e.get<std::int64_t>() >= 0);
        verifier(octets.has_value() == forme, "bytes are an array of numbers from 0 to 255");
        if (octets) {
            for (std::size_t i = 0; i < json.size(); ++i)
                verifier(octets->octets[i] == json[i].get<std::uint64_t>(), "each byte as sent");
            decoder(octets->octets);
            verifier(!services::image_depuis_rgba(octets->octets, 0xFFFFFFFF, 0xFFFFFFFF),
                     "no buffer holds the largest image");
        }
        return 0;
    }

    static const std::vector<std::vector<std::uint8_t>> signatures = {
        {}, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, {0xFF, 0xD8, 0xFF}, {0, 0, 1, 0}};
    pont::Octets octets = signatures[(drapeaux >> 1) & 3];
    octets.insert(octets.end(), reste.begin(), reste.end());
    decoder(octets);
    return 0;
}
