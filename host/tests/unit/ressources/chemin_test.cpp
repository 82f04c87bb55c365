/*
 * Table-driven checks of the helpers that turn a requested URL into a resource key: trimming a URL
 * down to its path, percent-decoding, repairing invalid UTF-8 and normalising a path into a key.
 * Each test loops over input and expected pairs and streams the input on failure, so a failing row
 * names itself.
 */
#include <gtest/gtest.h>

#include "noyau/ressources/chemin.hpp"
#include "noyau/ressources/texte_utf8.hpp"

namespace velmar::ressources {
namespace {

// Keys always start with a single slash. Repeated slashes and back slashes collapse into one
// separator, "." segments and a trailing slash are dropped, and ".." stays a literal segment
// instead of removing its parent. A NUL byte passes through unchanged.
TEST(CleRessource, normalises_separators_and_dot_segments_but_keeps_dot_dot) {
    const std::vector<std::pair<std::string, std::string>> cas{
        {"", "/"},
        {"/", "/"},
        {"index.html", "/index.html"},
        {"/index.html", "/index.html"},
        {"//a//b//", "/a/b"},
        {"./a/./b/.", "/a/b"},
        {"a\\b\\c.js", "/a/b/c.js"},
        {"a/../b", "/a/../b"},
        {"..", "/.."},
        {"...", "/..."},
        {".well-known/x", "/.well-known/x"},
        {std::string("a\0b", 3), std::string("/a\0b", 4)},
    };
    for (const auto& [chemin, cle] : cas) EXPECT_EQ(cle_ressource(chemin), cle) << chemin;
}

// The URL is cut at the first '?' or '#', whichever comes first, and then the origin is removed as
// a plain byte prefix. A URL that does not start with those exact bytes (different letter case,
// another scheme, empty input) yields an empty path. "localhost.evil" shows the prefix is not
// checked against a host boundary.
TEST(CheminDemande, cuts_query_and_fragment_then_the_origin) {
    const std::string_view origine = "velmar://localhost";
    const std::vector<std::pair<std::string, std::string>> cas{
        {"velmar://localhost", ""},
        {"velmar://localhost/", "/"},
        {"velmar://localhost/a/b?c=d", "/a/b"},
        {"velmar://localhost/a#b?c", "/a"},
        {"velmar://localhost?x", ""},
        {"velmar://localhost.evil/x", ".evil/x"},  // byte prefix only: the key can only miss
        {"VELMAR://localhost/a", ""},
        {"http://velmar.localhost/a", ""},
        {"", ""},
    };
    for (const auto& [url, chemin] : cas) EXPECT_EQ(chemin_demande(url, origine), chemin) << url;
}

// Only '%' followed by two hex digits in either case is decoded. Otherwise the '%' is kept and
// scanning resumes at the next byte, so "%%41" gives "%A". '+' stays '+', while "%2F" and "%00"
// decode to a real slash and a NUL byte.
TEST(DecoderPourcent, decodes_only_well_formed_escapes) {
    const std::vector<std::pair<std::string, std::string>> cas{
        {"%5B%5d", "[]"},   {"a+b", "a+b"},  {"%", "%"},   {"%4", "%4"},
        {"%zz", "%zz"},     {"%%41", "%A"},  {"%2F", "/"}, {"%00", std::string(1, '\0')},
        {"100%25", "100%"}, {"%e9", "\xE9"},
    };
    for (const auto& [entree, sortie] : cas) EXPECT_EQ(decoder_pourcent(entree), sortie) << entree;
}

// A truncated but valid prefix counts as one bad subpart, so "\xE2\x82" gives a single U+FFFD.
// Bytes that can never continue the sequence each get their own: in F4 90 80 80, 90 is not allowed
// after F4, so all four bytes are replaced.
TEST(Utf8AvecRemplacement, replaces_each_maximal_bad_subpart_once) {
    const std::string R = "\xEF\xBF\xBD";
    const std::vector<std::pair<std::string, std::string>> cas{
        {"abc", "abc"},
        {"\xC3\xA9", "\xC3\xA9"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xE9t\xE9", R + "t" + R},
        {"\xC3", R},
        {"\xE2\x82", R},  // truncated three-byte sequence: one replacement
        {"\xE2\x82"
         "a",
         R + "a"},
        {"\xF0\x9F\x98", R},
        {"\xC0\xAF", R + R},                  // overlong
        {"\xED\xA0\x80", R + R + R},          // surrogate
        {"\xF4\x90\x80\x80", R + R + R + R},  // above U+10FFFF
        {"\xFF\xFE", R + R},
        {"\x80", R},
    };
    for (const auto& [entree, sortie] : cas) EXPECT_EQ(utf8_avec_remplacement(entree), sortie);
}

}  // namespace
}  // namespace velmar::ressources
