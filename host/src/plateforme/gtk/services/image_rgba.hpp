#pragma once

#include <cstdint>
#include <span>
#include <string>

#include <tl/expected.hpp>

#include "noyau/pont/arguments.hpp"
#include "noyau/pont/reponse.hpp"

namespace velmar::services {

// An image kept for the page: 4 bytes a pixel (red, green, blue, straight alpha), rows top to
// bottom, nothing between rows.
struct ImageRgba {
    std::uint32_t largeur = 0;
    std::uint32_t hauteur = 0;
    pont::Octets rgba;
};

// Bytes as the page sends them in JSON: an array of integers from 0 to 255.
struct OctetsJson {
    pont::Octets octets;
};

// The largest image kept for the page: 16 Mi pixels (4096 × 4096, 64 MiB of RGBA). A larger one
// is refused from its header, before anything is decoded.
inline constexpr std::uint64_t pixels_max_image = 16 * 1024 * 1024;
// The largest file read as an image.
inline constexpr std::uint64_t octets_max_fichier_image = 64 * 1024 * 1024;

inline constexpr const char* texte_ico_deborde =
    "the icon's directory names image data past the end of the file";

// Raw pixels, refused when they pass pixels_max_image or unless they are exactly largeur × hauteur
// × 4 bytes.
tl::expected<ImageRgba, std::string> image_depuis_rgba(pont::Octets rgba, std::uint32_t largeur,
                                                       std::uint32_t hauteur);

// A PNG, ICO or JPEG file's content, decoded with gdk-pixbuf. The format is told by the first
// bytes and only these three decoders are ever used; anything else is "unsupported image format".
// An image whose header passes pixels_max_image is refused before it is decoded; so is an icon
// whose directory names bytes past the end of the file (texte_ico_deborde).
tl::expected<ImageRgba, std::string> decoder_image(std::span<const std::uint8_t> octets);

// The content of a regular file of at most octets_max_fichier_image bytes, decoded as above. The
// open does not wait for a writer (a pipe) and anything but a regular file is refused before it is
// read; a read failure gives the system's message. It may wait on a slow disk: not on the UI
// thread.
tl::expected<ImageRgba, std::string> lire_image(const std::string& chemin);

}  // namespace velmar::services

namespace velmar::pont {

template <>
struct DecodeurArgument<services::OctetsJson> {
    static tl::expected<services::OctetsJson, std::string> decoder(const Json& valeur);
};

}  // namespace velmar::pont
