// The glob matcher with the two flag sets, and the typed scope entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "noyau/ouverture/entree_ouverture.hpp"
#include "noyau/ouverture/motif_glob.hpp"

namespace {

using velmar::ouverture::ConditionProgramme;
using velmar::ouverture::EntreeOuverture;
using velmar::ouverture::MotifGlob;
using velmar::ouverture::OptionsMotif;
using Json = nlohmann::json;

// One row of the matching table: each pattern and text pair is checked under both option sets, so
// a row whose two flags differ shows exactly where URL and path matching part ways.
struct Cas {
    const char* motif;
    std::string texte;
    bool url;     // expected with the URL options
    bool chemin;  // expected with the path options
};

// Both option sets require the whole text to match, let "\" in the text stand for "/", and reject
// text that is not valid UTF-8. Path options also fold ASCII letter case and keep "*", "?" and
// brackets from matching a separator, while URL options do neither. ".." has no meaning of its
// own, so "/d/../a.pdf" fails under path options only because "*" cannot cross "/".
TEST(MotifGlob, CorrespondanceSelonLesOptions) {
    const std::vector<Cas> cas = {
        {"https://*", "https://", true, true},
        {"https://*", "https://exemple.fr/a?b#c", true, false},  // "*" crosses "/" for URLs only
        {"https://*", "HTTPS://exemple.fr", false, true},        // letter case
        {"https://*", " https://exemple.fr", false, false},      // whole-text match
        {"https://*", "https:\\\\exemple.fr", true, true},       // either separator in the text
        {"mailto:*", "mailto:a@b.fr\nBcc: x@y", true, true},
        {"tel:*", "tel:", true, true},
        {"/d/*.pdf", "/d/Facture.PDF", false, true},
        {"/d/*.pdf", "/d/.pdf", true, true},
        {"/d/*.pdf", "/d/.cache.pdf", true, true},
        {"/d/*.pdf", "/d/sous/a.pdf", true, false},
        {"/d/*.pdf", "\\d\\a.pdf", true, true},
        {"/d/*.pdf", "/d/a.pdf.exe", false, false},
        {"/d/*.pdf", "/d/../a.pdf", true, false},
        {"/d", "/D", false, true},
        {"/d", "/d/", false, false},
        {"a?c", "abc", true, true},
        {"a?c", "a/c", true, false},
        {"a?c",
         "a\xC3\xA9"
         "c",
         true, true},  // "?" is one character, not one byte
        {"[a-c]x", "bx", true, true},
        {"[a-c]x", "Bx", false, true},
        {"[!a-c]x", "dx", true, true},
        {"[^a-c]x", "ax", false, false},
        {"[]]", "]", true, true},
        {"[!]]", "a", true, true},
        {"[a-]", "-", true, true},
        {"[/]", "/", true, false},
        {"*", "", true, true},
        {"", "", true, true},
        {"", "x", false, false},
        {"***x", "abx", true, true},
        {"*a*b*c*", "xxaxxbxxcxx", true, true},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", true, true},
        {"\xC3\xA9t\xC3\xA9", "\xC3\x89t\xC3\x89", false, false},  // only ASCII folds
        {"*", "\xFF", false, false},                               // not UTF-8: no match
        {"*", "a\xC0\xAF", false, false},                          // overlong "/"
        {"*", "\xED\xA0\x80", false, false},                       // surrogate
    };
    // The ASSERT stops at the first pattern that fails to compile and prints the compiler's error
    // text.
    for (const auto& c : cas) {
        auto m = MotifGlob::compiler(c.motif);
        ASSERT_TRUE(m) << c.motif << ": " << m.error();
        // One compiled pattern serves both calls: the options are chosen per call, not at compile
        // time.
        EXPECT_EQ(m->correspond(c.texte, OptionsMotif::url()), c.url)
            << c.motif << " / " << c.texte;
        EXPECT_EQ(m->correspond(c.texte, OptionsMotif::chemin()), c.chemin)
            << c.motif << " / " << c.texte;
    }
}

// With chemin(true), a dot that begins a name, at the start of the text or right after a
// separator, is matched only by a literal dot in the pattern, never by "*" or "?". A dot later in
// a name is unaffected, as "a*" against "a.b" shows.
TEST(MotifGlob, PointInitialLitteral) {
    const auto options = OptionsMotif::chemin(true);
    auto m = MotifGlob::compiler("/d/*.pdf");
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->correspond("/d/a.pdf", options));
    EXPECT_FALSE(m->correspond("/d/.a.pdf", options));
    EXPECT_FALSE(MotifGlob::compiler("?a")->correspond(".a", options));
    EXPECT_TRUE(MotifGlob::compiler(".*")->correspond(".a", options));
    EXPECT_TRUE(MotifGlob::compiler("a*")->correspond("a.b", options));  // not after a separator
}

// Rejected are unclosed sets (a leading "]" is literal, so "[]" and "[!]" stay open), a reversed
// range and byte sequences that are not valid UTF-8. Each failure's text starts with the same
// prefix.
TEST(MotifGlob, MotifsInvalides) {
    for (const char* motif : {"[abc", "[", "[]", "[!]", "a[z-a]", "\xC3", "x\xFF"}) {
        auto m = MotifGlob::compiler(motif);
        EXPECT_FALSE(m) << motif;
        if (!m) {
            EXPECT_TRUE(m.error().starts_with("invalid glob pattern `")) << m.error();
        }
    }
}

TEST(MotifGlob, TexteTresLongSansRetourArriereExplosif) {
    // Many stars against a long text that almost matches: the matcher's cost stays linear in
    // the text for a given pattern.
    auto m = MotifGlob::compiler("*a*a*a*a*a*a*a*a*a*a*b");
    ASSERT_TRUE(m);
    const std::string texte(200000, 'a');
    // With no "b" in the text, the final literal can never match, so the whole text must be
    // scanned to prove the failure. Appending "b" gives the matching case at the same length.
    EXPECT_FALSE(m->correspond(texte, OptionsMotif::url()));
    EXPECT_TRUE(m->correspond(texte + "b", OptionsMotif::url()));
}

// An absent or null "app" admits only a request that names no program, true admits any, false
// admits none, and a string admits only that exact name, with letter case compared exactly. A
// number makes lire itself fail.
TEST(ConditionProgramme, CeQueChaqueValeurAdmet) {
    const std::optional<std::string> aucun;
    const std::optional<std::string> firefox = "firefox";
    const std::optional<std::string> autre = "Firefox";
    struct CasCondition {
        Json app;  // discarded value: absent
        bool sans, avec_firefox, avec_autre;
    };
    const std::vector<CasCondition> cas = {
        {Json::value_t::discarded, true, false, false},
        {nullptr, true, false, false},
        {true, true, true, true},
        {false, false, false, false},
        {"firefox", false, true, false},
    };
    for (const auto& c : cas) {
        // A discarded value stands for an absent key and is passed as a null pointer, whereas JSON
        // null is passed as a pointer to a null value.
        auto condition = ConditionProgramme::lire(c.app.is_discarded() ? nullptr : &c.app);
        ASSERT_TRUE(condition);
        EXPECT_EQ(condition->admet(aucun), c.sans) << c.app;
        EXPECT_EQ(condition->admet(firefox), c.avec_firefox) << c.app;
        EXPECT_EQ(condition->admet(autre), c.avec_autre) << c.app;
    }
    const Json nombre = 3;
    EXPECT_FALSE(ConditionProgramme::lire(&nombre));
}

TEST(EntreeOuverture, LectureEtDeveloppementDuDossier) {
    int demandes = 0;
    // Counts its calls so the test can show that a URL entry never asks for the downloads folder.
    const velmar::ouverture::SourceTelechargements source = [&] {
        ++demandes;
        return std::optional<std::string>(
            "/home/u/T\xC3\xA9l\xC3\xA9"
            "chargements");
    };
    const velmar::ouverture::SourceTelechargements inconnu = [] {
        return std::optional<std::string>();
    };

    auto url = EntreeOuverture::lire(Json::parse(R"({"url": "https://*"})"), source, '/');
    ASSERT_TRUE(url && url->url());
    EXPECT_EQ(url->url()->motif.source(), "https://*");
    EXPECT_EQ(demandes, 0);

    struct CasChemin {
        const char* entree;
        std::optional<std::string> attendu;
    };
    // Each row shows a rule for path entries: ".." components are dropped rather than climbing, so
    // "/etc/../passwd" keeps "/etc". "." and empty components vanish, and "\" splits like "/". The
    // variable is replaced only when it is the whole first component, spelled exactly "$DOWNLOAD".
    const std::vector<CasChemin> cas = {
        {"$DOWNLOAD",
         "/home/u/T\xC3\xA9l\xC3\xA9"
         "chargements"},
        {"$DOWNLOAD/*.pdf",
         "/home/u/T\xC3\xA9l\xC3\xA9"
         "chargements/*.pdf"},
        {"$DOWNLOAD\\..\\..\\*.pdf",
         "/home/u/T\xC3\xA9l\xC3\xA9"
         "chargements/*.pdf"},
        {"$DOWNLOAD/./a//b",
         "/home/u/T\xC3\xA9l\xC3\xA9"
         "chargements/a/b"},
        {"$download/*.pdf", "$download/*.pdf"},  // the variable's case matters
        {"$DOWNLOADS/*.pdf", "$DOWNLOADS/*.pdf"},
        {"/etc/../passwd", "/etc/passwd"},
        {"x/$DOWNLOAD", "x/$DOWNLOAD"},
    };
    for (const auto& c : cas) {
        auto e = EntreeOuverture::lire(Json{{"path", c.entree}}, source, '/');
        ASSERT_TRUE(e && e->chemin()) << c.entree;
        EXPECT_EQ(e->chemin()->motif, c.attendu) << c.entree;
    }

    // Without a downloads folder the entry stays, with no pattern.
    auto sans = EntreeOuverture::lire(Json{{"path", "$DOWNLOAD/*.pdf"}}, inconnu, '/');
    ASSERT_TRUE(sans && sans->chemin());
    // The entry still reads successfully, but with no pattern it can match nothing.
    EXPECT_FALSE(sans->chemin()->motif);

    // The Windows layer joins with "\".
    const velmar::ouverture::SourceTelechargements windows = [] {
        return std::optional<std::string>("C:\\Users\\name\\Downloads");
    };
    // The last argument is the separator used for joining, so the result uses "\" even though the
    // entry was written with "/".
    auto w = EntreeOuverture::lire(Json{{"path", "$DOWNLOAD/*.pdf"}}, windows, '\\');
    EXPECT_EQ(w->chemin()->motif, "C:\\Users\\name\\Downloads\\*.pdf");

    // In turn: not an object, neither key present, a URL of the wrong type, a null path, a URL
    // pattern that does not compile, and an "app" value of the wrong type. Each makes lire return
    // an empty result.
    for (const char* mauvaise : {R"("https://*")", R"({})", R"({"url": 3})", R"({"path": null})",
                                 R"({"url": "[x"})", R"({"url": "https://*", "app": 1})"}) {
        EXPECT_FALSE(EntreeOuverture::lire(Json::parse(mauvaise), source, '/')) << mauvaise;
    }
}

}  // namespace

namespace {

using velmar::ouverture::echapper_motif;
using velmar::ouverture::litteral_du_composant;
using velmar::ouverture::MotifGlob;
using velmar::ouverture::OptionsMotif;

// Under chemin_posix, folder names compare with exact case while a file's extension still matches
// in any case. "\" is an ordinary character rather than a separator, so "*" matches across it.
TEST(MotifGlob, CheminsDeCeSysteme) {
    struct Cas {
        const char* motif;
        const char* texte;
        bool admis;
    };
    const Cas cas[] = {
        {"/h/Downloads/*.pdf", "/h/Downloads/A.PDF", true},   // the kind, in any case
        {"/h/Downloads/*.pdf", "/h/downloads/a.pdf", false},  // another folder
        {"/h/Downloads", "/h/DOWNLOADS", false},
        {"/h/a\\b/*.pdf", "/h/a\\b/x.pdf", true},  // "\" is a plain character here
        {"/h/a\\b/*.pdf", "/h/a/b/x.pdf", false},
        {"/h/*.pdf", "/h/a\\b.pdf", true},
    };
    for (const auto& c : cas)
        EXPECT_EQ(MotifGlob::compiler(c.motif)->correspond(c.texte, OptionsMotif::chemin_posix()),
                  c.admis)
            << c.motif << " / " << c.texte;
}

// echapper_motif quotes a name so that, inside a pattern, it matches only that name under either
// path option set. litteral_du_composant undoes the quoting, and returns nullopt for a component
// that holds an unquoted glob character.
TEST(MotifGlob, UnNomEchappeNeCorrespondQuALuiMeme) {
    for (const std::string nom : {"*", "Down?oads", "Down[l]oads", "a]b[", "[!x]", "x"}) {
        const auto motif = echapper_motif(nom);
        EXPECT_EQ(litteral_du_composant(motif), nom);
        auto m = MotifGlob::compiler("/h/" + motif + "/*.pdf");
        ASSERT_TRUE(m) << motif;
        for (const auto& options : {OptionsMotif::chemin(), OptionsMotif::chemin_posix()}) {
            EXPECT_TRUE(m->correspond("/h/" + nom + "/a.pdf", options)) << nom;
            // Near-misses for the wildcard-looking names: a "*", "?" or set left unquoted would
            // accept some of them.
            for (const char* autre : {"Downloads", "DownXoads", "y", "a"})
                EXPECT_FALSE(m->correspond(std::string("/h/") + autre + "/a.pdf", options)) << nom;
        }
    }
    EXPECT_EQ(litteral_du_composant("*.pdf"), std::nullopt);
    EXPECT_EQ(litteral_du_composant("[ab]"), std::nullopt);
}

}  // namespace
