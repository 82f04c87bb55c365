// Scope decisions without the disk: deny-then-allow, program conditions, refusal texts, and the
// Windows forms of a path pattern.
#include <gtest/gtest.h>

#include <memory>

#include "noyau/ouverture/decision.hpp"

namespace {

using namespace velmar::ouverture;
using Json = nlohmann::json;

// Builds entries from JSON. Each entry reads the downloads folder through a source fixed to a
// Windows path, so "$DOWNLOAD" expands the same way on any machine.
EntreesOuverture entrees(const std::vector<Json>& valeurs, char separateur = '/') {
    auto liste = std::make_shared<std::vector<EntreeOuverture>>();
    const SourceTelechargements source = [] {
        return std::optional<std::string>("C:\\Users\\name\\Downloads");
    };
    for (const auto& v : valeurs) {
        auto e = EntreeOuverture::lire(v, source, separateur);
        // An unreadable entry fails the test but is skipped, so the remaining entries still build.
        EXPECT_TRUE(e) << v;
        if (e) liste->push_back(std::move(*e));
    }
    EntreesOuverture sortie;
    sortie.ajouter(liste);
    return sortie;
}

TEST(DecisionOuverture, TextesDeRefus) {
    EXPECT_EQ(texte_refus_url("ftp://x", std::nullopt), "Not allowed to open url ftp://x");
    EXPECT_EQ(texte_refus_url("https://x", "firefox"),
              "Not allowed to open url https://x with firefox");
    EXPECT_EQ(texte_refus_chemin("/a b", std::nullopt), "Not allowed to open path /a b");
    // An empty program name still adds " with ", unlike nullopt.
    EXPECT_EQ(texte_refus_chemin("/a", ""), "Not allowed to open path /a with ");
}

// Per these checks, an entry without "app" admits only requests with no program. A string "app"
// admits that program only. "app": true admits with or without one. "app": false refused even the
// request that had no program. A deny entry applies before any allow entry.
TEST(DecisionOuverture, UrlRefusPuisAutorisationAvecConditionDeProgramme) {
    PorteeOuverture portee;
    portee.autorises = entrees({{{"url", "https://*"}},
                                {{"url", "http://*"}, {"app", "navigateur"}},
                                {{"url", "tel:*"}, {"app", true}},
                                {{"url", "mailto:*"}, {"app", false}},
                                {{"path", "$DOWNLOAD"}}});
    portee.refuses = entrees({{{"url", "https://interdit.fr/*"}},
                              {{"url", "https://avec-prog.fr/*"}, {"app", "navigateur"}}});
    const std::optional<std::string> aucun;
    const std::optional<std::string> nav = "navigateur";

    EXPECT_TRUE(url_autorisee("https://ok.fr/", aucun, portee));
    EXPECT_FALSE(url_autorisee("https://interdit.fr/x", aucun, portee));
    // A deny entry only refuses requests its condition admits.
    EXPECT_TRUE(url_autorisee("https://avec-prog.fr/x", aucun, portee));
    EXPECT_FALSE(url_autorisee("https://ok.fr/", nav, portee));
    EXPECT_TRUE(url_autorisee("http://ok.fr/", nav, portee));
    EXPECT_FALSE(url_autorisee("http://ok.fr/", aucun, portee));
    EXPECT_TRUE(url_autorisee("tel:1", aucun, portee));
    EXPECT_TRUE(url_autorisee("tel:1", nav, portee));
    EXPECT_FALSE(url_autorisee("mailto:a@b", aucun, portee));
    // Path entries never admit a URL, even one that spells their pattern.
    EXPECT_FALSE(url_autorisee("C:\\Users\\name\\Downloads", aucun, portee));
    // An empty scope admits nothing.
    EXPECT_FALSE(url_autorisee("https://ok.fr/", aucun, PorteeOuverture{}));
}

TEST(DecisionOuverture, FormesWindowsDunMotifDeChemin) {
    const std::string motif = "C:\\Users\\name\\Downloads\\*.pdf";
    const std::string verbatim = "\\\\?\\C:\\Users\\name\\Downloads\\*.pdf";
    // A pattern gives its backslash form, followed by the canonical form when that differs.
    // Forward slashes are rewritten, and UNC verbatim patterns stay as they are.
    EXPECT_EQ(formes_motif_windows(motif, verbatim), (std::vector<std::string>{motif, verbatim}));
    EXPECT_EQ(formes_motif_windows("C:/Users/name/Downloads/*.pdf", std::nullopt),
              (std::vector<std::string>{motif}));
    // A pattern written in the verbatim form is also added without its prefix.
    EXPECT_EQ(formes_motif_windows(verbatim, verbatim),
              (std::vector<std::string>{verbatim, motif}));
    EXPECT_EQ(formes_motif_windows("\\\\?\\UNC\\s\\p\\*.pdf", std::nullopt),
              (std::vector<std::string>{"\\\\?\\UNC\\s\\p\\*.pdf"}));

    // An existing Facture.PDF is seen in its canonical form and admitted by the second pattern.
    const auto autorisees = entrees({{{"path", "$DOWNLOAD"}}, {{"path", "$DOWNLOAD/*.pdf"}}}, '\\');
    std::vector<std::string> formes;
    // Two path entries, each with its plain and verbatim form, give the four patterns checked
    // below.
    for (const auto& m : motifs_chemin(autorisees))
        for (auto& f : formes_motif_windows(m, "\\\\?\\" + m)) formes.push_back(f);
    auto ensemble = EnsembleMotifs::compiler(formes);
    ASSERT_TRUE(ensemble);
    EXPECT_EQ(ensemble->motifs().size(), 4u);
    const auto vide = EnsembleMotifs::compiler({});
    const std::string facture = "\\\\?\\C:\\Users\\name\\Downloads\\Facture.PDF";
    EXPECT_TRUE(chemin_autorise(facture, std::nullopt, *ensemble, *vide, autorisees));
    EXPECT_TRUE(
        chemin_autorise("C:\\Users\\name\\Downloads", std::nullopt, *ensemble, *vide, autorisees));
    // A file one folder deeper is refused, so * does not cross a separator here.
    EXPECT_FALSE(chemin_autorise("C:\\Users\\name\\Downloads\\sous\\a.pdf", std::nullopt, *ensemble,
                                 *vide, autorisees));
    // No entry names a program, so any program is refused.
    EXPECT_FALSE(chemin_autorise(facture, "acrobat", *ensemble, *vide, autorisees));
    EXPECT_FALSE(chemin_autorise(std::nullopt, std::nullopt, *ensemble, *vide, autorisees));
    // Giving the same set as the deny set refuses the path: deny wins.
    EXPECT_FALSE(chemin_autorise(facture, std::nullopt, *ensemble, *ensemble, autorisees));
}

TEST(DecisionOuverture, EnsembleDeMotifs) {
    // A form that is not UTF-8 is left out; a form that does not compile fails the set.
    auto e = EnsembleMotifs::compiler({"/a/*.pdf", "/b\xFF/*.pdf"});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->motifs().size(), 1u);
    // The unclosed bracket makes this pattern fail to compile, which fails the whole set.
    EXPECT_FALSE(EnsembleMotifs::compiler({"/a/*.pdf", "/a/[x"}));

    // Repeated slashes and "./" are removed, and the real path is added when it differs. An
    // identical real path is not added twice.
    EXPECT_EQ(formes_motif_posix("/a//b/./*.pdf", std::string("/réel/b/*.pdf")),
              (std::vector<std::string>{"/a/b/*.pdf", "/réel/b/*.pdf"}));
    EXPECT_EQ(formes_motif_posix("/a/*.pdf", std::string("/a/*.pdf")),
              (std::vector<std::string>{"/a/*.pdf"}));
}

}  // namespace
