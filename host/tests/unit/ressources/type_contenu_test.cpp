/*
 * Checks content-type detection: `type_contenu` looks at the body's leading bytes before the
 * path's extension, and `type_par_extension` maps only the text after the last dot. Each test
 * walks a table of cases and streams the failing path (and body) next to the mismatch, so one run
 * reports every wrong row instead of stopping at the first.
 */
#include <gtest/gtest.h>

#include "noyau/ressources/type_contenu.hpp"

namespace velmar::ressources {
namespace {

// Borrows the characters as bytes without copying, so the viewed text must outlive the span; every
// body passed here is a static literal.
std::span<const std::uint8_t> octets(std::string_view texte) {
    return {reinterpret_cast<const std::uint8_t*>(texte.data()), texte.size()};
}

// The cases expect a recognised binary signature to beat any extension, HTML to be recognised
// after leading space, tab, CR, LF or form feed and with a doctype in any case, and only some tag
// shapes to count as HTML. A ".svg" path keeps its own type whatever the body holds. An empty body
// falls back to the extension, and to text/html when there is none.
TEST(TypeContenu, the_body_signature_wins_over_the_extension) {
    using namespace std::string_view_literals;
    // The `sv` suffix keeps embedded NULs: as a plain `const char*`, "wOFF\x00\x01..." would
    // shrink to the 4 bytes "wOFF", and the icon body would be empty.
    const std::vector<std::tuple<std::string_view, std::string_view, std::string_view>> cas{
        {"\x89PNG\r\n\x1A\n...."sv, "a.js", "image/png"},
        {"wOFF\x00\x01\x00\x00...."sv, "a.woff", "application/font-woff"},
        {"wOF2\x00\x01\x00\x00...."sv, "a.woff2", "application/font-woff"},
        {"wOF2\x00\x00\x00\x00...."sv, "a.woff2", "text/html"},  // not the TrueType flavour
        {"\x00\x00\x01\x00\x01\x00"sv, "a", "image/vnd.microsoft.icon"},
        {"\x1F\x8B\x08\x00"sv, "a.gz", "application/gzip"},
        {"\x1F\x8B"sv, "a.txt", "text/plain"},  // too short for the gzip header
        {"<!DOCTYPE html><p>"sv, "x.js", "text/html"},
        {" \t\r\n\f<!doctype HTML>"sv, "x.json", "text/html"},
        {"<html lang=fr>"sv, "x.js", "text/html"},
        {"<p>"sv, "x.css", "text/html"},
        {"<b "sv, "x.css", "text/html"},
        {"<!-- x -->"sv, "x.css", "text/html"},
        {"<!--x-->"sv, "x.css", "text/css"},  // needs a space or ">" after the opening
        {"<br/>"sv, "x.css", "text/css"},
        {"<bo>"sv, "x.css", "text/css"},
        {"<html"sv, "x.css", "text/css"},  // nothing after the opening
        {"\v<p>"sv, "x.css", "text/css"},  // vertical tab is not leading white space here
        {"console.log(1)"sv, "a.mjs", "text/javascript"},
        {"{\"a\":1}"sv, "a.json", "application/json"},
        {"<svg></svg>"sv, "a.svg", "image/svg+xml"},
        {"<!DOCTYPE html>"sv, "a.svg", "image/svg+xml"},  // ".svg" skips sniffing
        {"\x89PNG\r\n\x1A\n"sv, "a.svg", "image/svg+xml"},
        {""sv, "", "text/html"},
        {""sv, "a.txt", "text/plain"},
    };
    for (const auto& [corps, chemin, type] : cas)
        EXPECT_EQ(type_contenu(octets(corps), chemin), type) << chemin << " " << corps;
}

// The cases expect matching to be case-sensitive ("a.JS" gives text/html), a dotless "js" to be
// read as the extension itself, and "a.js/b" to fall back because the piece after the last dot is
// "js/b". Unknown, empty and trailing-dot extensions all give text/html.
TEST(TypeParExtension, looks_at_the_piece_after_the_last_dot_exactly) {
    const std::vector<std::pair<std::string_view, std::string_view>> cas{
        {"a.bin", "application/octet-stream"},
        {"a.css", "text/css"},
        {"a.less", "text/css"},
        {"a.sass", "text/css"},
        {"a.styl", "text/css"},
        {"a.csv", "text/csv"},
        {"a.html", "text/html"},
        {"a.ico", "image/vnd.microsoft.icon"},
        {"a.js", "text/javascript"},
        {"a.mjs", "text/javascript"},
        {"a.json", "application/json"},
        {"a.jsonld", "application/ld+json"},
        {"a.mp4", "video/mp4"},
        {"a.rtf", "application/rtf"},
        {"a.svg", "image/svg+xml"},
        {"a.txt", "text/plain"},
        {"a.JS", "text/html"},
        {"a.png", "text/html"},
        {"js", "text/javascript"},
        {"a.js/b", "text/html"},
        {".well-known/apple-app-site-association", "text/html"},
        {"a.", "text/html"},
        {"", "text/html"},
    };
    for (const auto& [chemin, type] : cas) EXPECT_EQ(type_par_extension(chemin), type) << chemin;
}

}  // namespace
}  // namespace velmar::ressources
