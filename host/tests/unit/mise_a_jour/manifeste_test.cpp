/*
 * Exercises the update manifest reader and the helpers around a check. lire chains lire_json and
 * lire_manifeste, so a refusal test sees the first error of either stage. Other tests cover the
 * RFC 3339 date parser and its rewriting, and version precedence including build metadata with the
 * est_mise_a_jour rule. The rest cover package choice by fallback keys, the metadata object for a
 * found update, and download event messages with Content-Length parsing.
 */
#include <gtest/gtest.h>

#include <string>

#include "noyau/mise_a_jour/date_rfc3339.hpp"
#include "noyau/mise_a_jour/manifeste.hpp"
#include "noyau/mise_a_jour/telechargement.hpp"
#include "noyau/mise_a_jour/verification.hpp"

namespace velmar::mise_a_jour {
namespace {

// The parse result is dereferenced unchecked, so only literals known to parse may be passed.
version::VersionSemantique v(const char* texte) {
    return *version::VersionSemantique::analyser(texte);
}

tl::expected<ManifesteMiseAJour, std::string> lire(const std::string& texte) {
    auto json = lire_json(texte);
    if (!json) return tl::unexpected(json.error());
    return lire_manifeste(*json);
}

// One valid platform entry, reused to build the manifests below.
const char* const ENTREE = R"({"url":"https://cdn.example/p.exe","signature":"c2ln"})";

TEST(ManifesteMiseAJour, AcceptedForms) {
    auto lu =
        lire(std::string(R"({"version":"vv1.6.0","notes":"N","pub_date":"2024-05-01T10:00:00Z",)") +
             R"("inconnu":{"x":[1,2]},"platforms":{"windows-x86_64":)" + ENTREE + "}}");
    ASSERT_TRUE(lu) << lu.error();
    EXPECT_EQ(lu->version.texte(), "1.6.0");  // every leading v removed
    EXPECT_EQ(lu->notes, "N");
    ASSERT_TRUE(lu->platforms);
    EXPECT_EQ(lu->platforms->at("windows-x86_64").signature, "c2ln");
    // Platforms alone leave paquet_unique empty, and brut keeps unknown members with their
    // nesting.
    EXPECT_FALSE(lu->paquet_unique);
    EXPECT_EQ(lu->brut["inconnu"]["x"][1], 2);

    // "name" stands in for "version", and a top-level url with signature forms a single package.
    // Absent optional fields stay empty.
    auto nom = lire(R"({"name":"2.0.0","url":"https://cdn.example/p.zip","signature":"s"})");
    ASSERT_TRUE(nom) << nom.error();
    EXPECT_EQ(nom->version.texte(), "2.0.0");
    ASSERT_TRUE(nom->paquet_unique);
    EXPECT_EQ(nom->paquet_unique->url.hote, "cdn.example");
    EXPECT_FALSE(nom->pub_date);
    EXPECT_FALSE(nom->notes);

    // With platforms present, a broken top-level pair is not needed.
    EXPECT_TRUE(
        lire(std::string(R"({"version":"1.0.0","url":null,"platforms":{"k":)") + ENTREE + "}}"));
}

// Giving both version and name counts as a duplicate. Type errors name the JSON type found. A
// missing url or signature at top level without platforms gives a different text from one missing
// inside a platform entry. pub_date errors are prefixed with the field name.
TEST(ManifesteMiseAJour, RefusalsCarryTheReadersOrTheFieldTexts) {
    const std::string plateformes = std::string(R"("platforms":{"k":)") + ENTREE + "}";
    const std::vector<std::pair<std::string, std::string>> cas = {
        {R"({"notes":"x"})", "missing field `version`"},
        {R"({"version":"1.0.0","name":"1.0.0",)" + plateformes + "}", "duplicate field `version`"},
        {R"({"version":"1.0.0","version":"1.0.0",)" + plateformes + "}",
         "duplicate field `version`"},
        {R"({"version":"1.0.0","platforms":{"k":{"url":"https://a/b","url":"https://a/c","signature":"s"}}})",
         "duplicate field `url`"},
        {R"({"version":1,)" + plateformes + "}", "invalid type: integer `1`, expected a string"},
        {R"({"version":"1.0.0","notes":true,)" + plateformes + "}",
         "invalid type: boolean `true`, expected a string"},
        {R"({"version":"1.0.0","platforms":[]})", "invalid type: sequence, expected a map"},
        {R"({"version":"1.0.0","platforms":{"k":{"signature":"s"}}})", "missing field `url`"},
        {R"({"version":"1.0.0","platforms":{"k":{"url":"https://a/b"}}})",
         "missing field `signature`"},
        {R"({"version":"1.0","url":"https://a/b","signature":"s"})",
         "unexpected end of input while parsing version"},
        {R"({"version":"1.0.0","signature":"s"})",
         "the `url` field was not set on the updater response"},
        {R"({"version":"1.0.0","url":"https://a/b"})",
         "the `signature` field was not set on the updater response"},
        {R"({"version":"1.0.0","url":"pas une url","signature":"s"})",
         "relative URL without a base"},
        {R"({"version":"1.0.0","pub_date":"2024-13-01T00:00:00Z",)" + plateformes + "}",
         "invalid value for `pub_date`: the 'month' component is out of range"},
        {R"({"version":"1.0.0","pub_date":"hier",)" + plateformes + "}",
         "invalid value for `pub_date`: the 'year' component could not be parsed"},
        {R"(["1.0.0"])", "invalid type: sequence, expected a map"},
    };
    for (const auto& [texte, erreur] : cas) {
        auto lu = lire(texte);
        ASSERT_FALSE(lu) << texte;
        EXPECT_EQ(lu.error(), erreur) << texte;
    }
}

// Every JSON-level failure collapses into one text: empty, not JSON, cut short, an invalid 0xFF
// byte, and 200 nested arrays, which is past the depth limit.
TEST(ManifesteMiseAJour, BodiesThatAreNotJsonOrTooDeep) {
    for (std::string texte :
         {std::string(""), std::string("<html>"), std::string("{\"version\":"),
          std::string("{\"a\":\"\xff\"}"), std::string(200, '[') + std::string(200, ']')})
        EXPECT_EQ(lire_json(texte).error(), "error decoding response body") << texte.substr(0, 20);
    // Brackets inside strings do not count towards the depth.
    EXPECT_TRUE(lire_json("{\"a\":\"" + std::string(500, '[') + "\"}"));
}

// Lower-case t and z are accepted and written upper-case, and +00:00 is written as Z. Trailing
// fraction zeros are dropped (.120 becomes .12). A ten-digit fraction of ...01 is cut to nine
// digits, all zero, so the fraction disappears.
TEST(DateRfc3339, ParsedAndRewritten) {
    const std::vector<std::pair<std::string, std::string>> cas = {
        {"2020-06-22T19:25:57Z", "2020-06-22T19:25:57Z"},
        {"2020-06-22t19:25:57z", "2020-06-22T19:25:57Z"},
        {"2020-06-22T19:25:57+00:00", "2020-06-22T19:25:57Z"},
        {"2020-06-22T19:25:57.120-05:30", "2020-06-22T19:25:57.12-05:30"},
        {"2024-02-29T00:00:00.0000000001+02:00", "2024-02-29T00:00:00+02:00"},
    };
    for (const auto& [entree, sortie] : cas) {
        auto date = DateRfc3339::analyser(entree);
        ASSERT_TRUE(date) << entree << ": " << date.error();
        EXPECT_EQ(*date->formater(), sortie);
    }
    // Refused: 29 February in a non-leap year, a space separator, no offset, hour 24, an offset
    // without a colon, an empty fraction, trailing text and a two-digit year.
    for (const char* faux :
         {"2023-02-29T00:00:00Z", "2020-06-22 19:25:57Z", "2020-06-22T19:25:57",
          "2020-06-22T24:00:00Z", "2020-06-22T19:25:57+0200", "2020-06-22T19:25:57.Z",
          "2020-06-22T19:25:57Z ", "20-06-22T19:25:57Z"})
        EXPECT_FALSE(DateRfc3339::analyser(faux)) << faux;
}

// Numeric identifiers compare by value (beta.2 before beta.11) and come before alphanumeric ones.
// More identifiers rank higher on a tie (10 before 10.a). comparer_avec_build also orders build
// metadata after the release. 2 and 02 are equal in value, and the list puts 2 first.
TEST(PrecedenceVersions, OrderOfTheCheck) {
    // Each version is below the next one.
    const std::vector<const char*> ordre = {"1.0.0-alpha",   "1.0.0-alpha.1", "1.0.0-alpha.beta",
                                            "1.0.0-beta",    "1.0.0-beta.2",  "1.0.0-beta.11",
                                            "1.0.0-rc.1",    "1.0.0",         "1.0.0+1",
                                            "1.0.0+2",       "1.0.0+02",      "1.0.0+10",
                                            "1.0.0+10.a",    "1.0.0+a",       "1.0.1",
                                            "1.5.27-beta.1", "1.5.27",        "1.5.28-beta.1",
                                            "1.10.0"};
    for (std::size_t i = 0; i + 1 < ordre.size(); ++i)
        EXPECT_TRUE(v(ordre[i]).comparer_avec_build(v(ordre[i + 1])) < 0)
            << ordre[i] << " < " << ordre[i + 1];

    // With false, only a higher version counts, and build metadata makes 1.5.27+build newer than
    // 1.5.27. With true, any differing version counts, older included, while an identical one
    // still does not.
    const auto courante = v("1.5.27");
    EXPECT_TRUE(est_mise_a_jour(courante, v("1.5.28-beta.1"), false));
    EXPECT_FALSE(est_mise_a_jour(courante, v("1.5.27-beta.1"), false));
    EXPECT_FALSE(est_mise_a_jour(courante, v("1.5.27"), false));
    EXPECT_TRUE(est_mise_a_jour(courante, v("1.5.27+build"), false));
    EXPECT_FALSE(est_mise_a_jour(courante, v("1.5.26"), false));
    EXPECT_TRUE(est_mise_a_jour(courante, v("1.5.26"), true));
    EXPECT_TRUE(est_mise_a_jour(courante, v("1.5.27+b"), true));
    EXPECT_FALSE(est_mise_a_jour(courante, v("1.5.27"), true));
}

// The first key in the caller's order that exists wins, whatever the manifest order. With no
// match, the message lists every key quoted and comma-separated. With the third argument true, it
// names the single platform instead.
TEST(ChoixPaquet, FirstKeyPresentWinsAndFailuresNameTheKeys) {
    auto manifeste = lire(R"({"version":"1.0.0","platforms":{
        "windows-x86_64":{"url":"https://c/court.exe","signature":"b"},
        "windows-x86_64-nsis":{"url":"https://c/nsis.exe","signature":"a"}}})");
    ASSERT_TRUE(manifeste);
    const std::vector<std::string> cles = {"windows-x86_64-nsis", "windows-x86_64"};
    EXPECT_EQ(choisir_paquet(*manifeste, cles, false)->signature, "a");
    EXPECT_EQ(choisir_paquet(*manifeste, {"darwin-x86_64", "windows-x86_64"}, false)->signature,
              "b");
    EXPECT_EQ(choisir_paquet(*manifeste, {"linux-x86_64"}, false).error(),
              "None of the fallback platforms `[\"linux-x86_64\"]` were found in the response "
              "`platforms` object");
    EXPECT_EQ(
        choisir_paquet(*manifeste, {"linux-x86_64-deb", "linux-x86_64"}, false).error(),
        "None of the fallback platforms `[\"linux-x86_64-deb\", \"linux-x86_64\"]` were found "
        "in the response `platforms` object");
    EXPECT_EQ(choisir_paquet(*manifeste, {"autre"}, true).error(),
              "the platform `autre` was not found in the response `platforms` object");

    auto unique = lire(R"({"version":"1.0.0","url":"https://c/tout.zip","signature":"u"})");
    ASSERT_TRUE(unique);
    // A single-package manifest answers whatever the keys.
    EXPECT_EQ(choisir_paquet(*unique, {"autre"}, true)->signature, "u");
}

// Members come out in a fixed order, with the date rewritten (upper-case T, .500 trimmed to .5)
// and body null as no notes were set. rawJson keeps the raw member order and the raw "v1.6.0",
// because ordered_json preserves both.
TEST(MetadonneesMiseAJour, MembersInOrderAndDateRewritten) {
    MiseAJourTrouvee trouvee;
    trouvee.version_courante = v("1.5.27");
    trouvee.version = v("1.6.0");
    trouvee.date = *DateRfc3339::analyser("2024-05-01t10:00:00.500+02:00");
    trouvee.brut = nlohmann::ordered_json::parse(R"({"version":"v1.6.0","z":1,"a":2})");
    auto json = metadonnees(7, trouvee, trouvee.brut);
    ASSERT_TRUE(json);
    EXPECT_EQ(
        json->dump(),
        R"({"rid":7,"currentVersion":"1.5.27","version":"1.6.0","date":"2024-05-01T10:00:00.5+02:00",)"
        R"("body":null,"rawJson":{"version":"v1.6.0","z":1,"a":2}})");
}

TEST(EvenementsTelechargement, LengthStatusAndMessages) {
    // Only digits with at most one leading plus are read. Whitespace, a sign other than one plus,
    // and anything past UINT64_MAX give nullopt.
    EXPECT_EQ(lire_longueur_contenu("1234"), 1234u);
    EXPECT_EQ(lire_longueur_contenu("+1234"), 1234u);
    EXPECT_EQ(lire_longueur_contenu("18446744073709551615"), UINT64_MAX);
    for (const char* faux : {"", "+", "-1", "12a", " 12", "1 2", "++1", "18446744073709551616"})
        EXPECT_EQ(lire_longueur_contenu(faux), std::nullopt) << faux;

    EXPECT_EQ(texte_statut(404), "404 Not Found");
    // An unknown code keeps its number with a placeholder reason.
    EXPECT_EQ(texte_statut(599), "599 <unknown status code>");
    EXPECT_EQ(
        message_debut(std::nullopt),
        nlohmann::ordered_json::parse(R"({"event":"Started","data":{"contentLength":null}})"));
    EXPECT_EQ(message_debut(10),
              nlohmann::ordered_json::parse(R"({"event":"Started","data":{"contentLength":10}})"));
    EXPECT_EQ(message_progres(3),
              nlohmann::ordered_json::parse(R"({"event":"Progress","data":{"chunkLength":3}})"));
    EXPECT_EQ(message_fin(), nlohmann::ordered_json::parse(R"({"event":"Finished"})"));
}

}  // namespace
}  // namespace velmar::mise_a_jour
