/*
 * Exercises servir_ressource from URL to response: status, body bytes and an ordered header list.
 * It runs on the fixture table compiled into the binary and on small tables built in memory, some
 * with deliberately damaged streams. Routes that name no stored file fall back to the index page.
 * A response typed as a document (HTML or SVG) carries a Content-Security-Policy built from the
 * compiled policy and the table's script hashes, and any other response carries none. A damaged
 * page stream turns fallback routes into a 500, and the last test checks that concurrent calls
 * give the same answers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

#include "fixture_table.hpp"
#include "generation.hpp"
#include "noyau/politique/politique_securite.hpp"
#include "noyau/ressources/servir.hpp"

namespace velmar::ressources {
namespace {

using test::entete;
using test::ORIGINE;
using test::texte;

// Expected bytes come straight from the fixture directory; a failed open is reported with the file
// name.
std::string fichier_fixture(const std::string& relatif) {
    std::ifstream flux(std::string(VELMAR_DOSSIER_TEST) + "/fixture/" + relatif, std::ios::binary);
    EXPECT_TRUE(flux) << relatif;
    return std::string(std::istreambuf_iterator<char>(flux), std::istreambuf_iterator<char>());
}

// The policy is built once. Each call gets a new counting random source, so repeated calls see the
// same bytes.
ReponseRessource servir(const TableRessources& table, std::string_view url) {
    static const politique::PolitiqueSecurite politique = politique::politique_securite_compilee();
    return servir_ressource(table, politique, url, ORIGINE, test::aleatoire_compteur());
}

// Chunk names containing brackets, so the routes below can request them with %5B/%5b escapes.
constexpr std::string_view CHUNK = "static/js/web/[id]-fedcba9876543210fedcba9876543210.js";
constexpr std::string_view ENTREE = "static/js/web/entry-0123456789abcdef0123456789abcdef.js";

// The requested URL, the fixture file whose bytes must come back, and the expected Content-Type.
struct Cas {
    std::string url;
    std::string fichier;  // under fixture/
    std::string type;
};

class ServirFixture : public ::testing::TestWithParam<Cas> {};

// Headers come in a fixed order: Access-Control-Allow-Origin, then Content-Type, then the policy,
// which only HTML and SVG answers carry.
TEST_P(ServirFixture, answers_the_file_with_its_type_and_the_headers_in_order) {
    const Cas& cas = GetParam();
    const ReponseRessource reponse = servir(table_fixture(), cas.url);

    EXPECT_EQ(reponse.statut, 200);
    EXPECT_EQ(texte(reponse.corps), fichier_fixture(cas.fichier));
    // The types a browser opens as documents, scripts included.
    const bool html = cas.type == "text/html" || cas.type == "image/svg+xml";
    ASSERT_EQ(reponse.entetes.size(), html ? 3u : 2u);
    EXPECT_EQ(reponse.entetes[0].nom, "Access-Control-Allow-Origin");
    EXPECT_EQ(reponse.entetes[0].valeur, ORIGINE);
    EXPECT_EQ(reponse.entetes[1].nom, "Content-Type");
    EXPECT_EQ(reponse.entetes[1].valeur, cas.type);
    if (html) {
        EXPECT_EQ(reponse.entetes[2].nom, "Content-Security-Policy");
    }
}

// A std::string copy of the origin, so cases can be built with '+'.
const std::string O(ORIGINE);

// Routes that name no stored file, including a different letter case, a stale chunk name, another
// origin or a climb with "..", decoded or not, all answer index.html. %5B and %2F escapes and back
// slashes resolve to the stored file, and extra slashes, "./", a trailing slash and a query string
// are ignored. Both woff and woff2 expect application/font-woff.
INSTANTIATE_TEST_SUITE_P(
    Routes, ServirFixture,
    ::testing::Values(
        Cas{O, "index.html", "text/html"}, Cas{O + "/", "index.html", "text/html"},
        Cas{O + "/factures", "index.html", "text/html"},
        Cas{O + "/factures/12/modifier", "index.html", "text/html"},
        Cas{O + "/index.html?onglet=2#haut", "index.html", "text/html"},
        Cas{O + "/index.html#a?b", "index.html", "text/html"},
        Cas{O + "/retour", "retour/index.html", "text/html"},
        Cas{O + "/retour/", "retour/index.html", "text/html"},
        Cas{O + "/retour/index.html", "retour/index.html", "text/html"},
        // Letter case is part of the key: the page answers.
        Cas{O + "/INDEX.HTML", "index.html", "text/html"},
        Cas{O + "/Favicon.ico", "index.html", "text/html"},
        // A chunk name from an older build: the page, typed by its bytes, not by ".js".
        Cas{O + "/static/js/web/entry-ffffffffffffffffffffffffffffffff.js", "index.html",
            "text/html"},
        // Another origin in front names no path of ours.
        Cas{"https://ailleurs.example/metadata.json", "index.html", "text/html"},
        // Climbing out of the table only ever reaches the page.
        Cas{O + "/../../etc/passwd", "index.html", "text/html"},
        Cas{O + "/..%2F..%2Fetc%2Fpasswd", "index.html", "text/html"},
        Cas{O + "/%2e%2e/%2e%2e/metadata.json", "index.html", "text/html"},
        Cas{O + "/static/..\\..\\metadata.json", "index.html", "text/html"},
        Cas{O + "/" + std::string(CHUNK), std::string(CHUNK), "text/javascript"},
        Cas{O + "/static/js/web/%5Bid%5D-fedcba9876543210fedcba9876543210.js", std::string(CHUNK),
            "text/javascript"},
        Cas{O + "/static/js/web/%5bid%5d-fedcba9876543210fedcba9876543210.js", std::string(CHUNK),
            "text/javascript"},
        Cas{O + "/static%2Fjs%2Fweb%2Fentry-0123456789abcdef0123456789abcdef.js",
            std::string(ENTREE), "text/javascript"},
        Cas{O + "/static\\js\\web\\entry-0123456789abcdef0123456789abcdef.js", std::string(ENTREE),
            "text/javascript"},
        Cas{O + "/favicon.ico", "favicon.ico", "image/vnd.microsoft.icon"},
        Cas{O + "//favicon.ico", "favicon.ico", "image/vnd.microsoft.icon"},
        Cas{O + "/./favicon.ico", "favicon.ico", "image/vnd.microsoft.icon"},
        Cas{O + "/favicon.ico/", "favicon.ico", "image/vnd.microsoft.icon"},
        Cas{O + "/favicon.ico?v=3", "favicon.ico", "image/vnd.microsoft.icon"},
        Cas{O + "/pdf.worker.min.mjs", "pdf.worker.min.mjs", "text/javascript"},
        Cas{O + "/tesseract/lang/fra.traineddata.gz", "tesseract/lang/fra.traineddata.gz",
            "application/gzip"},
        Cas{O + "/assets/polices/inter-400.woff", "assets/polices/inter-400.woff",
            "application/font-woff"},
        Cas{O + "/assets/polices/jakarta-700.woff2", "assets/polices/jakarta-700.woff2",
            "application/font-woff"},
        Cas{O + "/assets/logo.png", "assets/logo.png", "image/png"},
        Cas{O + "/metadata.json", "metadata.json", "application/json"},
        Cas{O + "/.well-known/security.txt", ".well-known/security.txt", "text/plain"},
        Cas{O + "/.well-known/apple-app-site-association", ".well-known/apple-app-site-association",
            "text/html"},
        // Starts like HTML, but an SVG path is never sniffed.
        Cas{O + "/dessin.svg", "dessin.svg", "image/svg+xml"}));

// script-src is the fixed sources followed by every script hash in table order. Routes that fall
// back to /index.html, such as /factures, also get that page's one inline hash appended, while
// /retour and the SVG get none. Scripts, images, fonts and JSON carry no policy at all.
TEST(Servir, html_answers_carry_the_production_policy_with_the_page_hashes) {
    const auto politique = politique::politique_securite_compilee();
    const auto pour = [](std::string_view url) {
        const ReponseRessource reponse = servir(table_fixture(), url);
        const std::string* valeur = entete(reponse, "Content-Security-Policy");
        return valeur ? *valeur : std::string("<absent>");
    };
    const std::string page = pour(O + "/factures");
    const std::string retour = pour(O + "/retour");

    // Extracts the script-src directive up to its ';'.
    const auto script_src = [](const std::string& valeur) {
        const auto debut = valeur.find("script-src ");
        return valeur.substr(debut, valeur.find(';', debut) - debut);
    };
    std::string attendu = "script-src 'self' 'wasm-unsafe-eval' https://apis.google.com";
    for (const auto& empreinte : table_fixture().empreintesScripts)
        attendu += " " + std::string(empreinte.source);
    EXPECT_EQ(script_src(retour), attendu);
    const auto en_ligne = table_fixture().empreintesPages.trouver("/index.html");
    ASSERT_NE(en_ligne, nullptr);
    ASSERT_EQ(en_ligne->empreintes.size(), 1u);
    EXPECT_EQ(script_src(page), attendu + " " + std::string(en_ligne->empreintes[0].source));

    EXPECT_NE(page.find("style-src 'self' 'unsafe-inline';"), std::string::npos);
    EXPECT_NE(page.find("object-src 'none';"), std::string::npos);

    for (const std::string& url : {O + "/" + std::string(CHUNK), O + "/favicon.ico",
                                   O + "/assets/polices/jakarta-700.woff2", O + "/metadata.json"})
        EXPECT_EQ(pour(url), "<absent>") << url;
    // An SVG runs its scripts when it is opened as a document: it goes out under the same policy,
    // with no inline script of its own admitted.
    const std::string svg = pour(O + "/dessin.svg");
    ASSERT_NE(svg, "<absent>");
    EXPECT_EQ(script_src(svg), attendu);
}

// A table built in memory from the given files; `casser` names files whose stream is spoiled.
generation::TableConstruite table_en_memoire(
    std::vector<generation::FichierSource> fichiers,
    const std::function<void(const std::string&, Octets&)>& casser = {}) {
    // Damage is applied after compression, so construire_table still accepts the table and the
    // fault only shows when the stream is read.
    std::vector<Octets> flux;
    for (auto& fichier : fichiers) {
        flux.push_back(generation::compresser(fichier.octets));
        // casser receives each file's key and may alter that file's stream in place.
        if (casser) casser(fichier.cle, flux.back());
    }
    auto table = generation::construire_table(fichiers, std::move(flux));
    EXPECT_TRUE(table.has_value());
    return std::move(*table);
}

// Builds a source file from text, bytes taken as they stand.
generation::FichierSource fichier(std::string cle, std::string_view contenu) {
    return {std::move(cle), Octets(contenu.begin(), contenu.end())};
}

// Both a truncated stream and one with every third byte flipped are tried. The 500 body names the
// path after the origin: leading slash and trailing slash removed, percent-decoded, invalid UTF-8
// replaced, and an empty path named index.html. For example, "/x%FFy" gives "x", then EF BF BD,
// then "y".
TEST(Servir, a_broken_page_stream_turns_every_route_into_asset_not_found) {
    for (const bool tronque : {true, false}) {
        const auto table = table_en_memoire(
            {fichier("/index.html", "<!DOCTYPE html><p>page</p>" + std::string(5000, 'x')),
             fichier("/favicon.ico", std::string("\x00\x00\x01\x00", 4) + "icone")},
            [&](const std::string& cle, Octets& flux) {
                if (cle != "/index.html") return;
                if (tronque)
                    flux.resize(flux.size() / 2);
                else
                    for (std::size_t i = 0; i < flux.size(); i += 3) flux[i] ^= 0x5A;
            });
        const std::vector<std::pair<std::string, std::string>> cas{
            {O, "index.html"},
            {O + "/", "index.html"},
            {O + "/factures/", "factures"},
            {O + "/a%zz+b", "a%zz+b"},
            {O + "/%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"},
            {O + "/x%FFy", "x\xEF\xBF\xBDy"},
            {O + "/index.html", "index.html"},
        };
        for (const auto& [url, chemin] : cas) {
            const ReponseRessource reponse = servir(table.vue(), url);
            // In this error answer Content-Type comes before Access-Control-Allow-Origin, the
            // reverse of a success.
            EXPECT_EQ(reponse.statut, 500) << url;
            EXPECT_EQ(texte(reponse.corps), "asset not found: " + chemin) << url;
            ASSERT_EQ(reponse.entetes.size(), 2u);
            EXPECT_EQ(reponse.entetes[0].nom, "Content-Type");
            EXPECT_EQ(reponse.entetes[0].valeur, "text/plain");
            EXPECT_EQ(reponse.entetes[1].nom, "Access-Control-Allow-Origin");
            EXPECT_EQ(reponse.entetes[1].valeur, ORIGINE);
        }
        // Only the page stream is damaged, so a stored file with an intact stream still answers
        // 200.
        EXPECT_EQ(servir(table.vue(), O + "/favicon.ico").statut, 200);
    }
}

// Dropping the stream's last byte makes the chunk unreadable; the request then falls back to the
// page, typed text/html.
TEST(Servir, a_broken_chunk_is_answered_with_the_page) {
    const auto table = table_en_memoire({fichier("/index.html", "<!DOCTYPE html><p>page</p>"),
                                         fichier("/morceau.js", "let a = 1;")},
                                        [](const std::string& cle, Octets& flux) {
                                            if (cle == "/morceau.js") flux.pop_back();
                                        });
    const ReponseRessource reponse = servir(table.vue(), O + "/morceau.js");
    EXPECT_EQ(reponse.statut, 200);
    EXPECT_EQ(texte(reponse.corps), "<!DOCTYPE html><p>page</p>");
    EXPECT_EQ(*entete(reponse, "Content-Type"), "text/html");
}

// The lone byte E9 becomes U+FFFD (EF BF BD), while the valid two-byte é sequences are kept.
TEST(Servir, an_html_body_is_sent_as_utf8_with_bad_sequences_replaced) {
    const auto table = table_en_memoire(
        {fichier("/index.html", "<!DOCTYPE html><p>caf\xE9 \xC3\xA9t\xC3\xA9</p>")});
    const ReponseRessource reponse = servir(table.vue(), O + "/");
    EXPECT_EQ(texte(reponse.corps), "<!DOCTYPE html><p>caf\xEF\xBF\xBD \xC3\xA9t\xC3\xA9</p>");
}

// 70000 bytes of (i × 7919) mod 256 cover every byte value. An empty file still answers 200 with
// an empty body, typed text/plain.
TEST(Servir, non_html_bodies_go_out_byte_for_byte) {
    std::string binaire;
    for (int i = 0; i < 70000; ++i) binaire += static_cast<char>((i * 7919) % 256);
    const auto table =
        table_en_memoire({fichier("/index.html", "<!DOCTYPE html>"),
                          fichier("/donnees.bin", binaire), fichier("/vide.txt", "")});
    EXPECT_EQ(texte(servir(table.vue(), O + "/donnees.bin").corps), binaire);
    const ReponseRessource vide = servir(table.vue(), O + "/vide.txt");
    EXPECT_EQ(vide.statut, 200);
    EXPECT_TRUE(vide.corps.empty());
    EXPECT_EQ(*entete(vide, "Content-Type"), "text/plain");
}

// The markup carries an onerror handler, so any answer typed text/html must carry the policy. The
// paths ending in "//", "%2F" or "/." reach x.js's bytes but are typed text/html, while the
// trailing-slash JSON path keeps application/json.
TEST(Servir, no_answer_is_typed_html_without_the_policy) {
    const std::string balisage = "<img src=x onerror=\"parent.ecrit()\">";
    const std::string script = "export const modele = '" + balisage + "';";
    const std::string notes = "<!-- notes -->\n" + balisage;
    const auto table = table_en_memoire(
        {fichier("/index.html", "<!DOCTYPE html><p>page</p>"), fichier("/x.js", script),
         fichier("/notes.txt", notes), fichier("/page.HTML", balisage),
         fichier("/sans-extension", balisage), fichier("/donnees.json", "{\"a\":1}")});
    struct Attendu {
        std::string url;
        std::string corps;
        std::string type;
    };
    const std::vector<Attendu> cas{
        // The asset's own bytes, typed by an "extension" the path made up.
        {O + "/x.js//", script, "text/html"},
        {O + "/x.js%2F", script, "text/html"},
        {O + "/x.js/.", script, "text/html"},
        // Typed by its first bytes, by an extension that differs only in case, by none at all.
        {O + "/notes.txt", notes, "text/html"},
        {O + "/page.HTML", balisage, "text/html"},
        {O + "/sans-extension", balisage, "text/html"},
        // What is not typed as a document keeps its exact answer.
        {O + "/x.js", script, "text/javascript"},
        {O + "/donnees.json", "{\"a\":1}", "application/json"},
        {O + "/donnees.json/", "{\"a\":1}", "application/json"},
    };
    // The reference policy is the one served for "/". Its page has no inline script, so it holds
    // no inline hashes.
    const std::string page = *entete(servir(table.vue(), O + "/"), "Content-Security-Policy");
    for (const auto& [url, corps, type] : cas) {
        const ReponseRessource reponse = servir(table.vue(), url);
        EXPECT_EQ(reponse.statut, 200) << url;
        EXPECT_EQ(texte(reponse.corps), corps) << url;
        ASSERT_NE(entete(reponse, "Content-Type"), nullptr) << url;
        EXPECT_EQ(*entete(reponse, "Content-Type"), type) << url;
        const std::string* politique = entete(reponse, "Content-Security-Policy");
        if (type != "text/html") {
            EXPECT_EQ(politique, nullptr) << url;
            continue;
        }
        ASSERT_NE(politique, nullptr) << url;
        // The page's own policy, less the inline-script hashes only a page has.
        EXPECT_EQ(*politique, page) << url;
        // The policy is always the last header.
        EXPECT_EQ(reponse.entetes.back().nom, "Content-Security-Policy") << url;
    }
}

// With no files, even the page is missing, and the 500 body names index.html.
TEST(Servir, an_empty_table_answers_asset_not_found) {
    const auto table = table_en_memoire({});
    const ReponseRessource reponse = servir(table.vue(), O + "/");
    EXPECT_EQ(reponse.statut, 500);
    EXPECT_EQ(texte(reponse.corps), "asset not found: index.html");
}

// Reference answers are computed on one thread. Then 8 threads make 200 calls each, each thread
// with its own policy and counting random source. Only bodies and header counts are compared;
// mismatches are tallied in an atomic and checked once every thread has joined.
TEST(Servir, answers_from_many_threads_at_once_share_nothing_mutable) {
    const std::vector<std::string> urls{O + "/", O + "/favicon.ico", O + "/" + std::string(CHUNK),
                                        O + "/retour", O + "/tesseract/lang/fra.traineddata.gz"};
    std::vector<ReponseRessource> attendues;
    for (const auto& url : urls) attendues.push_back(servir(table_fixture(), url));

    std::atomic<int> ecarts{0};
    std::vector<std::thread> fils;
    for (int t = 0; t < 8; ++t) {
        fils.emplace_back([&, t] {
            const auto politique = politique::politique_securite_compilee();
            for (int i = 0; i < 200; ++i) {
                // (i + t) mod 5 starts each thread at a different URL, so different routes are
                // served at the same moment.
                const std::size_t k = static_cast<std::size_t>(i + t) % urls.size();
                const auto reponse = servir_ressource(table_fixture(), politique, urls[k], ORIGINE,
                                                      test::aleatoire_compteur());
                if (reponse.corps != attendues[k].corps ||
                    reponse.entetes.size() != attendues[k].entetes.size())
                    ++ecarts;
            }
        });
    }
    for (auto& fil : fils) fil.join();
    EXPECT_EQ(ecarts.load(), 0);
}

}  // namespace
}  // namespace velmar::ressources
