/*
 * Tests the callback helpers by driving case tables through each function: UTF-8 decoding with
 * replacement, the whitespace table checked against ICU, request-line parsing that yields the
 * query of the /retour target, and the fixed response texts and event payload. Each failing case
 * prints its input, so the first bad entry is named.
 */
#include "noyau/oauth/requete_retour.hpp"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <optional>
#include <string>
#include <vector>

#include "noyau/oauth/textes_retour.hpp"

namespace velmar::oauth {
namespace {

// Views the string's bytes without copying. The span lives only as long as s's buffer, which the
// loops below guarantee by passing their own case strings.
std::span<const std::uint8_t> octets(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// UTF-8 encoding of U+FFFD, the replacement character.
const std::string FFFD = "\xEF\xBF\xBD";

// Each maximal invalid subpart becomes one U+FFFD. The truncated prefix E2 82 before A is one
// subpart, so it gives one FFFD. C0 can never begin a valid sequence, so C0 AF gives one FFFD per
// byte.
TEST(DecodageUtf8, RemplaceChaqueSousPartieInvalideMaximale) {
    struct Cas {
        std::string entree, attendu;
    };
    const std::vector<Cas> cas = {
        {"", ""},
        {"GET /retour", "GET /retour"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"a\xC3", "a" + FFFD},  // cut at the end
        {"\xE2\x82"
         "A",
         FFFD + "A"},                                     // truncated three-byte sequence: one
        {"\xF0\x9F\x98", FFFD},                           // truncated four-byte sequence: one
        {"\xC0\xAF", FFFD + FFFD},                        // overlong lead never valid
        {"\xE0\x80\xAF", FFFD + FFFD + FFFD},             // overlong three-byte form
        {"\xED\xA0\x80", FFFD + FFFD + FFFD},             // surrogate
        {"\xF4\x90\x80\x80", FFFD + FFFD + FFFD + FFFD},  // above U+10FFFF
        {"\xF5\xFF\x80", FFFD + FFFD + FFFD},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cas) {
        const std::string decode = decoder_utf8(octets(c.entree));
        EXPECT_EQ(decode, c.attendu) << testing::PrintToString(c.entree);
        // Whatever the input, the decoded output must itself be valid UTF-8.
        EXPECT_TRUE(est_utf8_valide(decode));
        // An input counts as valid exactly when decoding leaves it unchanged, which ties
        // est_utf8_valide to decoder_utf8.
        EXPECT_EQ(est_utf8_valide(c.entree), c.entree == c.attendu);
    }
}

// Plain UTF-8 encoding with no range checks. For example, U+00E9 gives 0xC0|(0xE9>>6)=C3, then
// 0x80|(0xE9&0x3F)=A9, which is the C3 A9 used in "café" above.
std::string encoder(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// The hand table of separators against ICU's White_Space property, over every code point.
TEST(EspacesUnicode, TableEgaleAuxProprietesIcu) {
    int espaces = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates have no valid UTF-8 form, so they are not tested.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const std::string s = encoder(c);
        const bool attendu = u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
        // ASSERT stops at the first mismatch and prints the code point in hex.
        ASSERT_EQ(longueur_espace(s, 0) != 0, attendu) << std::hex << static_cast<unsigned>(c);
        if (attendu) {
            // A separator must be consumed whole: its length equals every byte of its encoding.
            EXPECT_EQ(longueur_espace(s, 0), s.size());
            ++espaces;
        }
    }
    EXPECT_EQ(espaces, 25);
}

TEST(ExamenRequete, CibleEtChargeSelonLaLigneDeRequete) {
    struct Cas {
        std::string requete;
        std::optional<std::string> charge;  // nullopt: refused
    };
    // Per these cases, the target must begin with "/retour" and case matters. "/retours" is
    // accepted with an empty payload. The payload is everything after the first '?' up to the next
    // separator. Only the first line, up to LF, is read, and one trailing CR is dropped.
    // Separators include Unicode White_Space such as U+00A0 but not U+200B. Invalid bytes in the
    // payload become FFFD.
    const std::vector<Cas> cas = {
        {"GET /retour?code=a%20b&state=x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
         "code=a%20b&state=x"},
        {"GET /retour HTTP/1.1\r\n\r\n", ""},
        {"GET /retour? HTTP/1.1\r\n", ""},
        {"GET /retour?a?b=c HTTP/1.1\r\n", "a?b=c"},
        {"GET /retours HTTP/1.1\r\n", ""},
        {"GET /retour/x?y HTTP/1.1\r\n", "y"},
        {"POST /retour?p=1 HTTP/1.1\r\n", "p=1"},
        {"HEAD /retour HTTP/1.1\r\n", ""},
        {"GET /Retour?x HTTP/1.1\r\n", std::nullopt},
        {"GET /favicon.ico HTTP/1.1\r\n", std::nullopt},
        {"GET  retour?x HTTP/1.1\r\n", std::nullopt},
        {"/retour?x HTTP/1.1\r\n", std::nullopt},  // the first token is never the target
        {"GET\r\n", std::nullopt},
        {"GET", std::nullopt},
        {"", std::nullopt},
        {" \t\r\n", std::nullopt},
        {"\r\nGET /retour?x HTTP/1.1\r\n", std::nullopt},  // the request line is the first one
        {"GET /retour?x", "x"},                            // no LF: the whole text
        {"GET /retour?x\r\r\n", "x"},                      // one CR removed, the other separates
        {"GET /retour?a\rb HTTP/1.1", "a"},
        {" \t GET\t\x0B\x0C/retour?t\x0B", "t"},
        {"GET\xC2\xA0/retour?nbsp", "nbsp"},             // U+00A0
        {"GET\xC2\x85/retour?nel", "nel"},               // U+0085
        {"GET\xE3\x80\x80/retour?ideo", "ideo"},         // U+3000
        {"GET\xE2\x80\xAF/retour?x\xE2\x80\xA8y", "x"},  // U+202F, U+2028
        {"GET\xE2\x80\x8B/retour?zwsp", std::nullopt},   // U+200B is not White_Space
        {"GET /retour?caf\xC3\xA9 HTTP/1.1", "caf\xC3\xA9"},
        {"GET /retour?\xFF\xC3 HTTP/1.1", FFFD + FFFD},
        {"GET \xFF/retour?x HTTP/1.1", std::nullopt},
        {std::string("GET /retour?a\0b HTTP/1.1", 24), std::string("a\0b", 3)},
        {"GET /retour?q=\"a\\b\" HTTP/1.1", "q=\"a\\b\""},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(examiner_requete(octets(c.requete)), c.charge)
            << testing::PrintToString(c.requete);
    }
}

// The header's Content-Length of 759 equals the page size: the six line lengths add up to 754,
// plus 5 LF bytes.
TEST(TextesRetour, ReponsesOctetPourOctet) {
    EXPECT_EQ(ENTETE_SUCCES,
              "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 759\r\n"
              "Cache-Control: no-store\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(REPONSE_REFUS,
              "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");

    std::vector<std::size_t> longueurs;
    std::string_view reste = PAGE_RETOUR;
    // Splits on LF. The text after the last LF is pushed on the line after the loop, and the page
    // has no trailing newline.
    for (auto lf = reste.find('\n'); lf != std::string_view::npos; lf = reste.find('\n')) {
        longueurs.push_back(lf);
        reste.remove_prefix(lf + 1);
    }
    longueurs.push_back(reste.size());
    EXPECT_EQ(longueurs, (std::vector<std::size_t>{80, 67, 181, 138, 105, 183}));
    // Every byte is below 0x80, so the page is plain ASCII.
    for (const char c : PAGE_RETOUR) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
    EXPECT_TRUE(PAGE_RETOUR.starts_with("<!doctype html><html lang=\"fr\">"));
    EXPECT_TRUE(PAGE_RETOUR.ends_with(
        "<h1>C'est fait.</h1><p>Vous pouvez fermer cet onglet et revenir dans Velmar : la "
        "connexion se termine dans l'application.</p></main></body></html>"));
    EXPECT_NE(PAGE_RETOUR.find("background:#021336;color:#fff;"), std::string_view::npos);
    EXPECT_NE(
        PAGE_RETOUR.find(".point{width:14px;height:14px;border-radius:50%;background:#7FA6FF;"),
        std::string_view::npos);
    EXPECT_NE(PAGE_RETOUR.find("p{color:#B9C8EA;font-size:16px;"), std::string_view::npos);
}

// The payload is a JSON string of the raw text. Dumping it escapes quotes, backslashes and control
// bytes, and leaves UTF-8 as is.
TEST(TextesRetour, ChargeEnChaineJson) {
    EXPECT_EQ(charge_evenement_retour("q=\"a\\b\"").dump(), R"("q=\"a\\b\"")");
    EXPECT_EQ(charge_evenement_retour("a\x01\tb").dump(), R"("a\u0001\tb")");
    EXPECT_EQ(charge_evenement_retour("caf\xC3\xA9").dump(), "\"caf\xC3\xA9\"");
    EXPECT_EQ(charge_evenement_retour("").dump(), R"("")");
    EXPECT_EQ(charge_evenement_retour(CHARGE_DELAI_DEPASSE).dump(), R"("error=delai_depasse")");
}

}  // namespace
}  // namespace velmar::oauth
