/*
 * Tests the build-time side of resource tables. Files are listed from a directory with
 * slash-prefixed keys, compressed (optionally through an on-disk cache), then built into a table
 * that holds a perfect hash map of resources and the CSP hashes of scripts. The table is read back
 * with lire_ressource and empreintes_page. Perfect maps are tested alone with random keys, and
 * inline-script extraction and hashing are tested on small HTML strings. The fixture table
 * compiled into the test binary must agree with a fresh listing of the fixture directory.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "fixture_table.hpp"
#include "generation.hpp"

namespace velmar::generation {
namespace {

namespace fs = std::filesystem;

// Deterministic for a given seed: distinct keys made of "/" plus 1 to 40 lowercase letters. The
// set removes duplicates and returns them sorted, which the binary_search in the map test relies
// on.
std::vector<std::string> cles_au_hasard(std::size_t nombre, unsigned graine) {
    std::mt19937 alea(graine);
    std::set<std::string> cles;
    while (cles.size() < nombre) {
        std::string cle = "/";
        const std::size_t longueur = 1 + alea() % 40;
        for (std::size_t i = 0; i < longueur; ++i) cle += static_cast<char>('a' + alea() % 26);
        cles.insert(cle);
    }
    return {cles.begin(), cles.end()};
}

// Entry type for the map under test. It holds only a view of the key, which points into `cles`,
// and `cles` outlives the map.
struct EntreeCle {
    std::string_view cle;
};

TEST(CartesParfaites, every_key_gets_a_slot_of_its_own_and_nothing_else_is_found) {
    // Sizes around multiples of five cross a bucket boundary, since there is one displacement per
    // five keys, rounded up: 5 keys give (5+4)/5 = 1 and 6 keys give 2.
    for (const std::size_t nombre : {1u, 2u, 5u, 6u, 222u, 2000u}) {
        const auto cles = cles_au_hasard(nombre, static_cast<unsigned>(nombre));
        std::optional<CarteConstruite> construite;
        // A seed may fail to give a perfect map, so seeds 1 to 63 are tried until one succeeds.
        for (std::uint64_t graine = 1; !construite && graine < 64; ++graine)
            construite = construire_carte(cles, graine);
        ASSERT_TRUE(construite) << nombre;
        EXPECT_EQ(construite->deplacements.size(), (nombre + 4) / 5);

        std::vector<EntreeCle> entrees;
        // `ordre` gives, slot by slot, the index of the key placed there, so entries are laid out
        // in slot order.
        for (const std::size_t i : construite->ordre) entrees.push_back({cles[i]});
        const ressources::CarteParfaite<EntreeCle> carte{construite->graine,
                                                         construite->deplacements, entrees};
        for (const auto& cle : cles) {
            const EntreeCle* trouvee = carte.trouver(cle);
            ASSERT_NE(trouvee, nullptr) << cle;
            EXPECT_EQ(trouvee->cle, cle);
        }
        // A different seed gives mostly foreign keys; any that happen to be real keys are skipped.
        for (const auto& absente : cles_au_hasard(50, 999)) {
            if (!std::binary_search(cles.begin(), cles.end(), absente)) {
                EXPECT_EQ(carte.trouver(absente), nullptr) << absente;
            }
        }
        // A near miss and the empty key must both miss.
        EXPECT_EQ(carte.trouver(cles[0] + "x"), nullptr);
        EXPECT_EQ(carte.trouver(""), nullptr);
    }
}

// Zero keys still build, with no displacements, and a lookup in an empty map returns null.
TEST(CartesParfaites, an_empty_map_finds_nothing) {
    const auto construite = construire_carte({}, 7);
    ASSERT_TRUE(construite);
    EXPECT_TRUE(construite->deplacements.empty());
    const ressources::CarteParfaite<EntreeCle> carte{7, {}, {}};
    EXPECT_EQ(carte.trouver("/index.html"), nullptr);
}

// Tag names match in any case and script text is kept byte for byte, including newlines. A src
// attribute in any case or unquoted excludes the script, while data-src does not. A '>' inside a
// quoted value does not close the tag. Scripts inside comments and unclosed scripts are skipped,
// "<scripts>" is not a script, and an empty script yields an empty string.
TEST(ScriptsEnLigne, takes_the_exact_text_of_scripts_without_src) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cas{
        {"<script>a()</script>", {"a()"}},
        {"<SCRIPT type=\"module\">\n b \n</SCRIPT >", {"\n b \n"}},
        {"<script src=\"x.js\"></script>", {}},
        {"<script defer SRC=x.js></script><script>c</script>", {"c"}},
        {"<script data-src=\"x\">d</script>", {"d"}},
        {"<script data-x=\"a>b\">e</script>", {"e"}},
        {"<!-- <script>f</script> --><script>g</script>", {"g"}},
        {"<scripts>h</scripts>", {}},
        {"<script></script>", {""}},
        {"<script>i</script><p><script>j</script>", {"i", "j"}},
        {"<script>k", {}},
    };
    for (const auto& [html, attendus] : cas) {
        const auto scripts = scripts_en_ligne(html);
        EXPECT_EQ(std::vector<std::string>(scripts.begin(), scripts.end()), attendus) << html;
    }
}

// Length 53 is the quote, "sha256-", 44 base64 characters of the 32-byte digest, and the closing
// quote: 1 + 7 + 44 + 1.
TEST(Empreintes, are_53_character_sha256_sources) {
    const std::string_view abc = "abc";
    const auto source =
        empreinte_sha256({reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()});
    EXPECT_EQ(source, "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
    EXPECT_EQ(source.size(), 53u);
}

std::string lire(const fs::path& chemin) {
    std::ifstream flux(chemin, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(flux), std::istreambuf_iterator<char>());
}

// The page-hash map must use the same seed as the resource map. Script hashes are stored in
// listing order, one for each .js or .mjs file; the fixture has three.
TEST(TableGeneree, holds_every_fixture_file_and_the_hash_lists) {
    const fs::path dossier = fs::path(VELMAR_DOSSIER_TEST) / "fixture";
    const auto fichiers = lister_dossier(dossier);
    ASSERT_TRUE(fichiers);
    const auto& table = ressources::table_fixture();

    ASSERT_EQ(table.ressources.entrees.size(), fichiers->size());
    EXPECT_EQ(table.ressources.deplacements.size(), (fichiers->size() + 4) / 5);
    EXPECT_EQ(table.empreintesPages.graine, table.ressources.graine);
    std::size_t scripts = 0;
    for (const auto& fichier : *fichiers) {
        const auto octets = ressources::lire_ressource(table, fichier.cle);
        ASSERT_TRUE(octets) << fichier.cle;
        EXPECT_EQ(*octets, fichier.octets) << fichier.cle;
        if (fichier.cle.ends_with(".js") || fichier.cle.ends_with(".mjs")) {
            // Listing order, each over its plain bytes.
            ASSERT_LT(scripts, table.empreintesScripts.size());
            EXPECT_EQ(table.empreintesScripts[scripts++].source, empreinte_sha256(fichier.octets));
        }
    }
    EXPECT_EQ(scripts, 3u);
    EXPECT_EQ(table.empreintesScripts.size(), 3u);

    // The inline script's hash is over the characters between the tags, as stored.
    const std::string page = lire(dossier / "index.html");
    // 8 is the length of "<script>"; the script runs from there to the first closing tag.
    const auto debut = page.find("<script>") + 8;
    const std::string script = page.substr(debut, page.find("</script>") - debut);
    const auto* index = table.empreintesPages.trouver("/index.html");
    ASSERT_NE(index, nullptr);
    ASSERT_EQ(index->empreintes.size(), 1u);
    EXPECT_EQ(
        index->empreintes[0].source,
        empreinte_sha256({reinterpret_cast<const std::uint8_t*>(script.data()), script.size()}));
    const auto* retour = table.empreintesPages.trouver("/retour/index.html");
    ASSERT_NE(retour, nullptr);
    EXPECT_TRUE(retour->empreintes.empty());
    EXPECT_EQ(table.empreintesPages.entrees.size(), 2u);

    // A page's hashes are the three script hashes plus its own inline ones: 3 + 1 for the index,
    // and 3 for a page without inline scripts or a key unknown to the map.
    EXPECT_EQ(ressources::empreintes_page(table, "/index.html").size(), 4u);
    EXPECT_EQ(ressources::empreintes_page(table, "/retour/index.html").size(), 3u);
    EXPECT_EQ(ressources::empreintes_page(table, "/inconnue.html").size(), 3u);
}

// For example, "a\r\r\nb\n\rc" gives "a\n\nb\n\nc": the lone CR and the CR LF each become one LF,
// and so does the CR after an LF.
TEST(TableGeneree, hashes_inline_scripts_as_the_parser_hands_them_to_the_browser) {
    // The parser turns CR LF and a lone CR into LF; character references stay as written.
    const std::vector<std::pair<std::string, std::string>> cas{
        {"a()\r\nb()\r\n", "a()\nb()\n"},           {"a()\rb()\r", "a()\nb()\n"},
        {"a\r\r\nb\n\rc", "a\n\nb\n\nc"},           {"\r\n", "\n"},
        {"x = '&amp;\\r';\n", "x = '&amp;\\r';\n"},
    };
    for (const auto& [stocke, execute] : cas) {
        // The CR LF pairs outside the script show that only the text between the tags is hashed.
        const std::string html = "<!DOCTYPE html>\r\n<script>" + stocke + "</script>\r\n";
        std::vector<FichierSource> fichiers{{"/index.html", Octets(html.begin(), html.end())}};
        // construire_table takes one compressed stream for each file, in the same order.
        std::vector<Octets> flux{compresser(fichiers[0].octets)};
        const auto table = construire_table(fichiers, std::move(flux));
        ASSERT_TRUE(table);
        ASSERT_EQ(table->pages.size(), 1u);
        EXPECT_EQ(table->pages[0].second,
                  std::vector<std::string>{empreinte_sha256(
                      {reinterpret_cast<const std::uint8_t*>(execute.data()), execute.size()})})
            << stocke;
    }
}

TEST(TableGeneree, lists_dot_files_with_slash_keys_in_sorted_order) {
    const auto fichiers = lister_dossier(fs::path(VELMAR_DOSSIER_TEST) / "fixture");
    ASSERT_TRUE(fichiers);
    std::vector<std::string> cles;
    for (const auto& fichier : *fichiers) cles.push_back(fichier.cle);
    EXPECT_TRUE(std::is_sorted(cles.begin(), cles.end()));
    EXPECT_NE(std::find(cles.begin(), cles.end(), "/.well-known/security.txt"), cles.end());
    EXPECT_NE(std::find(cles.begin(), cles.end(), "/retour/index.html"), cles.end());
    EXPECT_FALSE(lister_dossier("/nonexistent/velmar-dist").has_value());
}

// Random bytes do not compress, yet the larger stream must still decompress to the exact input.
TEST(Compression, every_file_is_a_complete_stream_even_when_it_grows) {
    Octets alea(10000);
    std::mt19937 generateur(3);
    for (auto& octet : alea) octet = static_cast<std::uint8_t>(generateur());
    const Octets flux = compresser(alea);
    EXPECT_GT(flux.size(), alea.size());  // incompressible: stored a few bytes larger
    auto table = construire_table({{"/a.bin", alea}}, {flux});
    ASSERT_TRUE(table);
    EXPECT_EQ(ressources::lire_ressource(table->vue(), "/a.bin"), alea);
}

// The cache directory is named after the process id and cleared before and after use. Three files
// compress three times on the first call and zero times on the second; changing b recompresses
// only b, and the streams still match direct compression.
TEST(Compression, the_cache_recompresses_only_changed_files) {
    const fs::path cache = fs::temp_directory_path() / ("velmar-cache-" + std::to_string(getpid()));
    fs::remove_all(cache);
    std::vector<FichierSource> fichiers{
        {"/a.js", Octets(3000, 'a')}, {"/b.js", Octets(3000, 'b')}, {"/c.js", Octets(3000, 'c')}};
    EXPECT_EQ(compresser_fichiers(fichiers, cache, 2).recompresses, 3u);
    const auto deuxieme = compresser_fichiers(fichiers, cache, 2);
    EXPECT_EQ(deuxieme.recompresses, 0u);
    fichiers[1].octets.push_back('!');
    const auto troisieme = compresser_fichiers(fichiers, cache, 2);
    EXPECT_EQ(troisieme.recompresses, 1u);
    for (std::size_t i = 0; i < fichiers.size(); ++i)
        EXPECT_EQ(troisieme.flux[i], compresser(fichiers[i].octets));
    // The entry of b's old bytes is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(cache), fs::directory_iterator()), 3);
    fs::remove_all(cache);
}

// Duplicate keys are refused even when both streams are valid.
TEST(TableGeneree, refuses_two_files_with_one_key) {
    EXPECT_FALSE(construire_table({{"/a", {}}, {"/a", {}}}, {compresser({}), compresser({})}));
}

}  // namespace
}  // namespace velmar::generation
