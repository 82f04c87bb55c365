#include "plateforme/gtk/services/image_rgba.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string_view>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "plateforme/posix/processus/fil.hpp"

namespace velmar::services {

namespace {

bool commence_par(std::span<const std::uint8_t> octets, std::initializer_list<std::uint8_t> debut) {
    return octets.size() >= debut.size() && std::equal(debut.begin(), debut.end(), octets.begin());
}

// The gdk-pixbuf decoder for the content, chosen by its signature rather than left to
// gdk-pixbuf's guess, which would also reach the decoders of many rarer formats.
const char* decodeur(std::span<const std::uint8_t> octets) {
    if (commence_par(octets, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return "png";
    if (commence_par(octets, {0xFF, 0xD8, 0xFF})) return "jpeg";
    if (commence_par(octets, {0x00, 0x00, 0x01, 0x00})) return "ico";
    return nullptr;
}

std::uint32_t mot32(std::span<const std::uint8_t> o, std::size_t i) {
    return std::uint32_t{o[i]} | std::uint32_t{o[i + 1]} << 8 | std::uint32_t{o[i + 2]} << 16 |
           std::uint32_t{o[i + 3]} << 24;
}

// gdk-pixbuf's ICO decoder reserves memory up to the chosen entry's image offset (2 GiB for a
// 22-byte file) before the image's size is known, so before the pixel bound can refuse it. An
// icon whose directory, or an image it names, lies past the file's own bytes cannot be decoded
// anyway: it is refused before the decoder sees it.
bool repertoire_ico_deborde(std::span<const std::uint8_t> o) {
    if (o.size() < 6) return false;  // the decoder refuses such a stub by itself
    const std::size_t nombre = std::size_t{o[4]} | std::size_t{o[5]} << 8;
    if (6 + 16 * nombre > o.size()) return true;
    for (std::size_t i = 0; i < nombre; ++i) {
        const std::size_t entree = 6 + 16 * i;
        const std::uint64_t taille = mot32(o, entree + 8);
        const std::uint64_t debut = mot32(o, entree + 12);
        if (debut + taille > o.size()) return true;
    }
    return false;
}

struct LibererErreur {
    void operator()(GError* e) const { g_error_free(e); }
};

std::string message(GError* erreur, const char* par_defaut) {
    std::unique_ptr<GError, LibererErreur> garde(erreur);
    return erreur && erreur->message ? erreur->message : par_defaut;
}

std::string texte_trop_grande(std::uint64_t largeur, std::uint64_t hauteur) {
    return "the image is " + std::to_string(largeur) + "x" + std::to_string(hauteur) +
           " pixels, more than the " + std::to_string(pixels_max_image) + " pixels allowed";
}

bool trop_grande(std::uint64_t largeur, std::uint64_t hauteur) {
    return largeur * hauteur > pixels_max_image;
}

// The size the header announced when it was too large; the decoder then stops, since a loader
// asked for a size of zero fails before it allocates the pixels.
struct Refus {
    std::optional<std::string> texte;
};

void taille_annoncee(GdkPixbufLoader* chargeur, gint largeur, gint hauteur, gpointer donnees) {
    if (largeur < 0 || hauteur < 0 ||
        !trop_grande(static_cast<std::uint64_t>(largeur), static_cast<std::uint64_t>(hauteur)))
        return;
    static_cast<Refus*>(donnees)->texte =
        texte_trop_grande(static_cast<std::uint64_t>(largeur), static_cast<std::uint64_t>(hauteur));
    gdk_pixbuf_loader_set_size(chargeur, 0, 0);
}

tl::expected<ImageRgba, std::string> depuis_pixbuf(GdkPixbuf* pixbuf) {
    const int canaux = gdk_pixbuf_get_n_channels(pixbuf);
    if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || (canaux != 3 && canaux != 4))
        return tl::unexpected(std::string("unsupported image format"));
    const auto largeur = static_cast<std::size_t>(gdk_pixbuf_get_width(pixbuf));
    const auto hauteur = static_cast<std::size_t>(gdk_pixbuf_get_height(pixbuf));
    if (trop_grande(largeur, hauteur)) return tl::unexpected(texte_trop_grande(largeur, hauteur));
    const auto pas = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
    ImageRgba image{static_cast<std::uint32_t>(largeur), static_cast<std::uint32_t>(hauteur), {}};
    image.rgba.resize(largeur * hauteur * 4);
    auto* sortie = image.rgba.data();
    // Rows are padded to the row stride, and the last one may stop at its last pixel.
    for (std::size_t y = 0; y < hauteur; ++y) {
        const guint8* ligne = pixels + y * pas;
        for (std::size_t x = 0; x < largeur; ++x, sortie += 4) {
            const guint8* p = ligne + x * static_cast<std::size_t>(canaux);
            sortie[0] = p[0];
            sortie[1] = p[1];
            sortie[2] = p[2];
            sortie[3] = canaux == 4 ? p[3] : 0xFF;
        }
    }
    return image;
}

}  // namespace

tl::expected<ImageRgba, std::string> image_depuis_rgba(pont::Octets rgba, std::uint32_t largeur,
                                                       std::uint32_t hauteur) {
    // Counted in pixels: the pixel count always fits in 64 bits, four times it may not.
    const std::uint64_t pixels = std::uint64_t{largeur} * hauteur;
    if (pixels > pixels_max_image) return tl::unexpected(texte_trop_grande(largeur, hauteur));
    if (rgba.size() % 4 != 0 || rgba.size() / 4 != pixels)
        return tl::unexpected("the rgba buffer holds " + std::to_string(rgba.size()) +
                              " bytes where a " + std::to_string(largeur) + "x" +
                              std::to_string(hauteur) + " image needs 4 bytes for each of its " +
                              std::to_string(pixels) + " pixels");
    return ImageRgba{largeur, hauteur, std::move(rgba)};
}

tl::expected<ImageRgba, std::string> decoder_image(std::span<const std::uint8_t> octets) {
    const char* type = decodeur(octets);
    if (!type) return tl::unexpected(std::string("unsupported image format"));
    if (std::string_view(type) == "ico" && repertoire_ico_deborde(octets))
        return tl::unexpected(std::string(texte_ico_deborde));
    GError* erreur = nullptr;
    GdkPixbufLoader* chargeur = gdk_pixbuf_loader_new_with_type(type, &erreur);
    if (!chargeur) return tl::unexpected(message(erreur, "unsupported image format"));
    std::unique_ptr<GdkPixbufLoader, void (*)(gpointer)> garde(chargeur, g_object_unref);
    Refus refus;
    g_signal_connect(chargeur, "size-prepared", G_CALLBACK(taille_annoncee), &refus);

    const bool ecrit = gdk_pixbuf_loader_write(chargeur, octets.data(), octets.size(), &erreur);
    if (!ecrit) {
        // A loader must be closed even after a failed write; its own complaint adds nothing.
        gdk_pixbuf_loader_close(chargeur, nullptr);
        if (refus.texte) {
            g_clear_error(&erreur);
            return tl::unexpected(std::move(*refus.texte));
        }
        return tl::unexpected(message(erreur, "the image could not be decoded"));
    }
    const bool ferme = gdk_pixbuf_loader_close(chargeur, &erreur);
    if (refus.texte) {
        g_clear_error(&erreur);
        return tl::unexpected(std::move(*refus.texte));
    }
    if (!ferme) return tl::unexpected(message(erreur, "the image could not be decoded"));
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(chargeur);
    if (!pixbuf) return tl::unexpected(std::string("the image could not be decoded"));
    return depuis_pixbuf(pixbuf);
}

tl::expected<ImageRgba, std::string> lire_image(const std::string& chemin) {
    // The system would read the path only up to its first NUL byte.
    if (chemin.find('\0') != std::string::npos)
        return tl::unexpected(processus::texte_erreur_systeme(EINVAL));
    // Without O_NONBLOCK the open of a pipe would wait for a writer that may never come.
    const int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return tl::unexpected(processus::texte_erreur_systeme(errno));
    struct stat infos {};
    if (::fstat(fd, &infos) != 0) {
        const int code = errno;
        ::close(fd);
        return tl::unexpected(processus::texte_erreur_systeme(code));
    }
    if (S_ISDIR(infos.st_mode)) {
        ::close(fd);
        return tl::unexpected(processus::texte_erreur_systeme(EISDIR));
    }
    if (!S_ISREG(infos.st_mode)) {
        ::close(fd);
        return tl::unexpected("not a regular file: " + chemin);
    }
    const std::string texte_trop_long = "the file is larger than the " +
                                        std::to_string(octets_max_fichier_image) +
                                        " bytes allowed for an image";
    if (static_cast<std::uint64_t>(infos.st_size) > octets_max_fichier_image) {
        ::close(fd);
        return tl::unexpected(texte_trop_long);
    }
    pont::Octets contenu;
    contenu.reserve(static_cast<std::size_t>(infos.st_size));
    std::uint8_t tampon[65536];
    for (;;) {
        // The file may grow while it is read.
        if (contenu.size() > octets_max_fichier_image) {
            ::close(fd);
            return tl::unexpected(texte_trop_long);
        }
        const ssize_t lus = ::read(fd, tampon, sizeof tampon);
        if (lus < 0) {
            if (errno == EINTR) continue;
            const int code = errno;
            ::close(fd);
            return tl::unexpected(processus::texte_erreur_systeme(code));
        }
        if (lus == 0) break;
        contenu.insert(contenu.end(), tampon, tampon + lus);
    }
    ::close(fd);
    return decoder_image(contenu);
}

}  // namespace velmar::services

namespace velmar::pont {

tl::expected<services::OctetsJson, std::string> DecodeurArgument<services::OctetsJson>::decoder(
    const Json& valeur) {
    const std::string attendu = "expected an array of bytes (integers from 0 to 255)";
    if (!valeur.is_array()) return tl::unexpected("invalid type: " + attendu);
    services::OctetsJson resultat;
    resultat.octets.reserve(valeur.size());
    for (const auto& element : valeur) {
        if (element.is_number_unsigned() && element.get<std::uint64_t>() <= 255)
            resultat.octets.push_back(static_cast<std::uint8_t>(element.get<std::uint64_t>()));
        else if (element.is_number_integer() && !element.is_number_unsigned() &&
                 element.get<std::int64_t>() >= 0 && element.get<std::int64_t>() <= 255)
            resultat.octets.push_back(static_cast<std::uint8_t>(element.get<std::int64_t>()));
        else
            return tl::unexpected("invalid value at index " +
                                  std::to_string(resultat.octets.size()) + ": " + attendu);
    }
    return resultat;
}

}  // namespace velmar::pont
