/*
 * Picks a Content-Type for an answer from its body and its requested path. type_contenu first asks
 * type_par_signature, unless the path ends in ".svg". That function tries the fixed byte prefixes
 * of SIGNATURES in order, then a RIFF/WEBP container, then an HTML opening. When nothing is found,
 * type_par_extension looks up the text after the last "." in a fixed table and falls back to
 * "text/html". Every type returned views a string literal, so it stays valid for the whole run.
 */
#include "noyau/ressources/type_contenu.hpp"

#include <array>
#include <utility>

namespace velmar::ressources {

namespace {

struct Signature {
    std::string_view octets;
    std::string_view type;
};

using namespace std::string_view_literals;

// Checked in this order; the first that matches the body's start wins.
constexpr std::array SIGNATURES{
    Signature{"\x89PNG\r\n\x1A\n"sv, "image/png"},
    Signature{"\xFF\xD8\xFF"sv, "image/jpeg"},
    Signature{"GIF87a"sv, "image/gif"},
    Signature{"GIF89a"sv, "image/gif"},
    Signature{"wOFF\x00\x01\x00\x00"sv, "application/font-woff"},
    Signature{"wOF2\x00\x01\x00\x00"sv, "application/font-woff"},
    Signature{"\x00\x00\x01\x00"sv, "image/vnd.microsoft.icon"},
    Signature{"\x1F\x8B\x08"sv, "application/gzip"},
    Signature{"%PDF-"sv, "application/pdf"},
    Signature{"PK\x03\x04"sv, "application/zip"},
};

// HTML openings, compared without regard to case after leading white space and followed by a
// space or ">".
constexpr std::array OUVERTURES_HTML{
    "<!DOCTYPE HTML"sv,
    "<HTML"sv,
    "<HEAD"sv,
    "<SCRIPT"sv,
    "<IFRAME"sv,
    "<H1"sv,
    "<DIV"sv,
    "<FONT"sv,
    "<TABLE"sv,
    "<A"sv,
    "<STYLE"sv,
    "<TITLE"sv,
    "<B"sv,
    "<BODY"sv,
    "<BR"sv,
    "<P"sv,
    "<!--"sv,
};

// Exact byte-for-byte prefix test. A body shorter than the pattern never matches, so the loop
// never reads past the body.
bool commence_par(std::span<const std::uint8_t> corps, std::string_view motif) {
    if (corps.size() < motif.size()) return false;
    for (std::size_t i = 0; i < motif.size(); ++i)
        if (corps[i] != static_cast<std::uint8_t>(motif[i])) return false;
    return true;
}

// ASCII letters only: bytes at 0x80 and above pass through unchanged, so they can never equal a
// letter of an opening.
std::uint8_t majuscule(std::uint8_t c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

// Skips the five white-space bytes tested below, then needs an opening plus one byte after it. For
// "  <p>", two spaces are skipped, "<p" matches "<P" without regard to case, and ">" follows, so
// it is HTML; "<pre>" fails "<P" because "r" follows.
bool ouvre_html(std::span<const std::uint8_t> corps) {
    std::size_t debut = 0;
    while (debut < corps.size() &&
           (corps[debut] == ' ' || corps[debut] == '\t' || corps[debut] == '\r' ||
            corps[debut] == '\n' || corps[debut] == '\f'))
        ++debut;
    const auto reste = corps.subspan(debut);
    for (const std::string_view ouverture : OUVERTURES_HTML) {
        // The strict "<=" keeps room for the byte that must follow the opening, so the read of
        // that byte stays in bounds; a body that ends right after "<html" is not HTML.
        if (reste.size() <= ouverture.size()) continue;
        bool egal = true;
        for (std::size_t i = 0; i < ouverture.size() && egal; ++i)
            egal = majuscule(reste[i]) == static_cast<std::uint8_t>(ouverture[i]);
        const std::uint8_t suivant = reste[ouverture.size()];
        if (egal && (suivant == ' ' || suivant == '>')) return true;
    }
    return false;
}

}  // namespace

// Fixed signatures win over WebP, and both win over HTML. An empty body matches nothing and gives
// an empty view.
std::string_view type_par_signature(std::span<const std::uint8_t> corps) {
    for (const Signature& signature : SIGNATURES)
        if (commence_par(corps, signature.octets)) return signature.type;
    // "RIFF" at offset 0 and "WEBP" at offset 8; the size check of 12 guarantees that all four
    // bytes of "WEBP" are present.
    if (commence_par(corps, "RIFF") && corps.size() >= 12 && commence_par(corps.subspan(8), "WEBP"))
        return "image/webp";
    if (ouvre_html(corps)) return "text/html";
    return {};
}

// Matching is exact and case-sensitive: "style.css" gives "text/css", while "STYLE.CSS" and a path
// with no "." (compared whole) give "text/html".
std::string_view type_par_extension(std::string_view chemin) {
    const auto point = chemin.rfind('.');
    const std::string_view piece =
        point == std::string_view::npos ? chemin : chemin.substr(point + 1);
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> TYPES{{
        {"bin", "application/octet-stream"},
        {"css", "text/css"},
        {"less", "text/css"},
        {"sass", "text/css"},
        {"styl", "text/css"},
        {"csv", "text/csv"},
        {"html", "text/html"},
        {"ico", "image/vnd.microsoft.icon"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"json", "application/json"},
        {"jsonld", "application/ld+json"},
        {"mp4", "video/mp4"},
        {"rtf", "application/rtf"},
        {"svg", "image/svg+xml"},
        {"txt", "text/plain"},
    }};
    for (const auto& [extension, type] : TYPES)
        if (extension == piece) return type;
    return "text/html";
}

// For a ".svg" path the body is never inspected, so an SVG file that begins with "<!--" still gets
// "image/svg+xml" instead of "text/html".
std::string_view type_contenu(std::span<const std::uint8_t> corps, std::string_view chemin) {
    if (!chemin.ends_with(".svg")) {
        const std::string_view type = type_par_signature(corps);
        // A body that only looks like plain text says nothing: the extension decides.
        if (!type.empty() && type != "text/plain") return type;
    }
    return type_par_extension(chemin);
}

}  // namespace velmar::ressources
