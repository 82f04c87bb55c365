/*
 * Tests the content security policy handling: the compiled production and development texts parsed
 * into ordered directive maps, maps written back as text, nonces placed where markers appear in
 * page text, and per-page headers that combine file and inline script hashes from a resource
 * table. A counting random source makes every nonce predictable, so the expected headers can be
 * written out in full.
 */
#include <gtest/gtest.h>

#include <memory>

#include "noyau/politique/carte_directives.hpp"
#include "noyau/politique/marqueurs_nonce.hpp"
#include "noyau/politique/politique_page.hpp"
#include "noyau/politique/politique_securite.hpp"
#include "noyau/ressources/table_ressources.hpp"

namespace velmar::politique {
namespace {

// 1, 2, 3… byte after byte: the first nonce is 0x0807060504030201.
RemplirAleatoire aleatoire_compteur() {
    // The counter sits behind a shared pointer, so every copy of the returned function advances
    // the same count. Successive draws continue where the last one stopped.
    auto compteur = std::make_shared<std::uint8_t>(0);
    return [compteur](std::span<std::uint8_t> octets) {
        for (auto& octet : octets) octet = ++*compteur;
    };
}
// NONCE_1 is the decimal of counter bytes 1 to 8 read little-endian; NONCE_2 comes from bytes 9 to
// 16, the second draw from the same counter.
constexpr std::string_view NONCE_1 = "578437695752307201";
constexpr std::string_view NONCE_2 = "1157159078456920585";

// A missing directive yields a one-element sentinel instead of a null dereference, so a failed
// comparison prints something readable.
std::vector<std::string> sources(const CarteDirectives& carte, std::string_view nom) {
    const auto* trouvees = carte.trouver(nom);
    return trouvees ? *trouvees : std::vector<std::string>{"<absente>"};
}

// The two lengths pin the compiled texts byte for byte, so any edit to either policy shows up
// here. The map keeps the text's directive order and ends with an empty-named directive that comes
// from the piece after the final ";".
TEST(PolitiquesCompilees, have_their_directives_and_lengths) {
    const PolitiqueSecurite politique = politique_securite_compilee();
    ASSERT_TRUE(politique.production && politique.developpement);
    EXPECT_EQ(politique.production->size(), 939u);
    EXPECT_EQ(politique.developpement->size(), 998u);
    EXPECT_EQ(politique.directivesExclues, std::vector<std::string>{"style-src"});

    const CarteDirectives production = lire_politique(*politique.production);
    std::vector<std::string> noms;
    for (const auto& [nom, _] : production) noms.push_back(nom);
    EXPECT_EQ(noms,
              (std::vector<std::string>{"default-src", "connect-src", "img-src", "font-src",
                                        "media-src", "worker-src", "style-src", "script-src",
                                        "frame-src", "object-src", "base-uri", "form-action", ""}));
    const auto connect = sources(production, "connect-src");
    ASSERT_EQ(connect.size(), 16u);
    EXPECT_EQ(connect[1], "ipc:");
    EXPECT_EQ(connect[2], "http://ipc.localhost");
    EXPECT_EQ(sources(production, "img-src").size(), 5u);
    EXPECT_EQ(sources(production, "frame-src").size(), 6u);
    EXPECT_EQ(
        sources(production, "script-src"),
        (std::vector<std::string>{"'self'", "'wasm-unsafe-eval'", "https://apis.google.com"}));
    EXPECT_EQ(sources(production, "style-src"),
              (std::vector<std::string>{"'self'", "'unsafe-inline'"}));

    const CarteDirectives developpement = lire_politique(*politique.developpement);
    EXPECT_EQ(developpement.taille(), 11u);  // ten directives and the final empty one
    // Development's connect-src is production's list followed by four loopback origins with any
    // port.
    auto attendu = connect;
    for (const char* s :
         {"http://127.0.0.1:*", "http://localhost:*", "ws://127.0.0.1:*", "ws://localhost:*"})
        attendu.push_back(s);
    EXPECT_EQ(sources(developpement, "connect-src"), attendu);
    EXPECT_EQ(sources(developpement, "img-src").size(), 7u);
    auto cadres = sources(production, "frame-src");
    cadres.pop_back();
    EXPECT_EQ(sources(developpement, "frame-src"), cadres);
    EXPECT_EQ(developpement.trouver("base-uri"), nullptr);
    EXPECT_EQ(developpement.trouver("form-action"), nullptr);
}

// The text is split on ";" and each piece is trimmed; its first word is the name and the rest are
// sources. A repeated name keeps the last sources but stays at its first position, which is why
// "a" is written before "b".
TEST(LirePolitique, keeps_the_last_of_a_repeated_directive_and_the_empty_last_piece) {
    const CarteDirectives carte = lire_politique("  a x y ;b z; a w;");
    EXPECT_EQ(carte.taille(), 3u);
    EXPECT_EQ(sources(carte, "a"), std::vector<std::string>{"w"});
    EXPECT_EQ(sources(carte, "b"), std::vector<std::string>{"z"});
    EXPECT_EQ(sources(carte, ""), std::vector<std::string>{});
    // The empty directive renders as one space between two separators.
    EXPECT_EQ(ecrire_politique(carte), "a w; b z;  ");
    // Even an empty text yields the one empty directive, which is written as a single space.
    EXPECT_EQ(ecrire_politique(lire_politique("")), " ");
}

TEST(EcrirePolitique, gives_back_the_production_text_with_its_empty_last_directive) {
    const std::string production(POLITIQUE_PRODUCTION);
    // The round trip appends two spaces: the separator and the blank of the trailing empty
    // directive.
    EXPECT_EQ(ecrire_politique(lire_politique(production)), production + "  ");
}

// With no marker in the text and no hashes, neither the directive nor 'self' is added.
TEST(PoserNonces, leaves_text_and_map_alone_without_placeholder_or_hash) {
    CarteDirectives carte = lire_politique("default-src 'self';");
    const std::string texte = poser_nonces("<p>rien</p>", MARQUEUR_NONCE_SCRIPT, carte,
                                           "script-src", {}, aleatoire_compteur());
    EXPECT_EQ(texte, "<p>rien</p>");
    EXPECT_EQ(carte.trouver("script-src"), nullptr);
}

// The two whole markers are replaced in text order, each by a fresh nonce; the truncated marker is
// left as it is. Existing sources stay first, then 'self' is added because it was absent, then the
// nonces in order, then the hashes.
TEST(PoserNonces, replaces_placeholders_in_text_order_before_the_hashes) {
    CarteDirectives carte = lire_politique("script-src 'wasm-unsafe-eval' https://a.example;");
    const std::string m(MARQUEUR_NONCE_SCRIPT);
    const std::vector<std::string_view> empreintes{"'sha256-A'", "'sha256-B'"};
    const std::string texte =
        poser_nonces("<script nonce=\"" + m + "\"></script>" + m + m.substr(1), m, carte,
                     "script-src", empreintes, aleatoire_compteur());
    EXPECT_EQ(texte, "<script nonce=\"" + std::string(NONCE_1) + "\"></script>" +
                         std::string(NONCE_2) + m.substr(1));
    EXPECT_EQ(sources(carte, "script-src"),
              (std::vector<std::string>{"'wasm-unsafe-eval'", "https://a.example", "'self'",
                                        "'nonce-" + std::string(NONCE_1) + "'",
                                        "'nonce-" + std::string(NONCE_2) + "'", "'sha256-A'",
                                        "'sha256-B'"}));
}

// 'self' is added only when absent. A missing directive is created holding 'self' followed by the
// hashes.
TEST(PoserNonces, creates_the_directive_and_does_not_repeat_self) {
    const std::vector<std::string_view> empreintes{"'sha256-A'"};
    CarteDirectives sans = lire_politique("default-src 'self';");
    poser_nonces("", MARQUEUR_NONCE_SCRIPT, sans, "script-src", empreintes, aleatoire_compteur());
    EXPECT_EQ(sources(sans, "script-src"), (std::vector<std::string>{"'self'", "'sha256-A'"}));

    CarteDirectives avec = lire_politique("script-src https://a.example 'self';");
    poser_nonces("", MARQUEUR_NONCE_SCRIPT, avec, "script-src", empreintes, aleatoire_compteur());
    EXPECT_EQ(sources(avec, "script-src"),
              (std::vector<std::string>{"https://a.example", "'self'", "'sha256-A'"}));
}

// All-zero bytes give "0" and all-0xFF bytes give 18446744073709551615, the largest unsigned
// 64-bit value.
TEST(Nonce, is_the_little_endian_u64_in_decimal) {
    const auto constant = [](std::uint8_t valeur) {
        return RemplirAleatoire(
            [valeur](std::span<std::uint8_t> o) { std::fill(o.begin(), o.end(), valeur); });
    };
    EXPECT_EQ(tirer_nonce(constant(0)), "0");
    EXPECT_EQ(tirer_nonce(constant(0xFF)), "18446744073709551615");
    EXPECT_EQ(tirer_nonce(aleatoire_compteur()), NONCE_1);
}

// Only names listed in directivesExclues are refused, compared with exact case, so "Style-src"
// counts as modifiable.
TEST(PeutModifier, compares_exactly) {
    const PolitiqueSecurite politique = politique_securite_compilee();
    EXPECT_FALSE(peut_modifier(politique, "style-src"));
    EXPECT_TRUE(peut_modifier(politique, "Style-src"));
    EXPECT_TRUE(peut_modifier(politique, "script-src"));
}

// A table with two script files and one page holding one inline script.
struct TablePetite {
    // The script-file hashes apply to every page, while en_ligne belongs only to the page entry
    // keyed "/index.html".
    EmpreintePolitique scripts[2]{{TypeEmpreinte::script, "'sha256-F1'"},
                                  {TypeEmpreinte::script, "'sha256-F2'"}};
    EmpreintePolitique en_ligne[2]{{TypeEmpreinte::script, "'sha256-P1'"},
                                   {TypeEmpreinte::style, "'sha256-S1'"}};
    ressources::EntreeEmpreintesPage pages[1]{{"/index.html", en_ligne}};
    ressources::Deplacement deplacements[1]{};
    ressources::TableRessources table{
        .ressources = {},
        .empreintesScripts = scripts,
        .empreintesPages = {.graine = 1, .deplacements = deplacements, .entrees = pages},
    };
};

std::span<const std::uint8_t> octets(std::string_view texte) {
    return {reinterpret_cast<const std::uint8_t*>(texte.data()), texte.size()};
}

// style-src is excluded, so its marker stays in the text and the page's style hash is never added.
// script-src gets the nonce, then the file hashes, then the page's inline script hash, and the
// header ends with the empty directive's two spaces.
TEST(PolitiquePourPage, adds_file_and_inline_hashes_to_script_src_only) {
    const TablePetite petite;
    const PolitiqueSecurite politique{
        .production = "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self';",
        .developpement = std::nullopt,
        .directivesExclues = {"style-src"},
    };
    const std::string style(MARQUEUR_NONCE_STYLE);
    const std::string script(MARQUEUR_NONCE_SCRIPT);
    const PagePolitique page = politique_pour_page(
        politique, petite.table, "/index.html", octets(style + "|" + script), aleatoire_compteur());
    EXPECT_EQ(page.texte, style + "|" + std::string(NONCE_1));
    ASSERT_TRUE(page.enTetePolitique);
    EXPECT_EQ(*page.enTetePolitique,
              "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self' 'nonce-" +
                  std::string(NONCE_1) + "' 'sha256-F1' 'sha256-F2' 'sha256-P1';  ");

    // A path missing from the table gets only the file hashes, and no nonce because its text has
    // no marker.
    const PagePolitique autre = politique_pour_page(politique, petite.table, "/retour/index.html",
                                                    octets("x"), aleatoire_compteur());
    EXPECT_EQ(*autre.enTetePolitique,
              "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self' "
              "'sha256-F1' 'sha256-F2';  ");
}

// With no production policy there is no header. The bytes are still decoded as UTF-8, and an
// invalid byte becomes the Unicode replacement character.
TEST(PolitiquePourPage, without_production_policy_only_decodes_the_text) {
    const TablePetite petite;
    const PagePolitique page = politique_pour_page(PolitiqueSecurite{}, petite.table, "/index.html",
                                                   octets("caf\xE9"), aleatoire_compteur());
    EXPECT_EQ(page.texte, "caf\xEF\xBF\xBD");
    EXPECT_FALSE(page.enTetePolitique);
}

TEST(PolitiquePourPage, a_map_left_unchanged_without_nonce_or_hash) {
    const ressources::TableRessources vide{};
    const PolitiqueSecurite politique{.production = "default-src 'self';",
                                      .developpement = std::nullopt,
                                      .directivesExclues = {"style-src"}};
    const PagePolitique page =
        politique_pour_page(politique, vide, "/index.html", octets("<p>"), aleatoire_compteur());
    // With an empty table and no marker, the header is just the policy text rewritten with its
    // trailing empty directive.
    EXPECT_EQ(*page.enTetePolitique, "default-src 'self';  ");
}

}  // namespace
}  // namespace velmar::politique
