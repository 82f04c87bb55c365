/*
 * Tests the event registry and page channels against the recording evaluator. RegistreEvenements
 * keeps page listeners per webview, each with an id and a handler callback, plus native listeners.
 * An emission produces one script listing the ids that receive it and also calls the native
 * listeners. Document notices remove or restore page listeners. CanalPage sends each message
 * inline when it is small enough and through the data store otherwise, then sends an end marker.
 * Event-name rules and channel-argument decoding are checked as well.
 */
#include <gtest/gtest.h>

#include "evaluateur_essai.hpp"

#include <mutex>
#include <thread>

#include "noyau/pont/canaux.hpp"
#include "noyau/pont/evenements.hpp"

namespace velmar::pont {
namespace {

TEST(Evenements, regle_des_noms) {
    // Letters and digits from any script are accepted, as are '-', '/', ':' and '_'; the empty
    // name passes too. Spaces, dots, tabs, invalid UTF-8 and an emoji do not.
    for (const char* nom : {"oauth-retour", "a/b:c_d", "", "événement", "日本語", "x٣"})
        EXPECT_TRUE(nom_evenement_valide(nom)) << nom;
    for (const char* nom : {"a b", "a.b", "a\tb", "é\xff", "emoji😀"})
        EXPECT_FALSE(nom_evenement_valide(nom)) << nom;
}

TEST(Evenements, emission_ciblee_et_ids_propres_a_chaque_ecouteur) {
    EvaluateurEssai ev;
    RegistreEvenements registre(ev);
    // a matches any target; b matches only the window "autre".
    const auto a = registre.ecouter("main", "oauth-retour", {CibleEvenement::Genre::Any, {}}, 11);
    const auto b =
        registre.ecouter("main", "oauth-retour", {CibleEvenement::Genre::Window, "autre"}, 12);
    EXPECT_NE(a, b);
    // Each page-side record goes to the document that holds its handler, and nowhere else.
    EXPECT_EQ(ev.rappels, (std::vector<std::pair<std::uint32_t, bool>>{{11, false}, {12, false}}));
    std::vector<Json> natifs;
    registre.ecouter_natif("oauth-retour", [&](const Json& j) { natifs.push_back(j); });
    ev.scripts.clear();

    // An emission without a target reaches both a and b in one script: the record as a JSON string
    // literal, then the ids.
    ASSERT_TRUE(registre.emettre("oauth-retour", "code=1"));
    ASSERT_EQ(ev.scripts.size(), 1u);
    EXPECT_EQ(ev.scripts[0].second, R"("{\"event\":\"oauth-retour\",\"payload\":\"code=1\"}",[)" +
                                        std::to_string(a) + "," + std::to_string(b) + "]");
    EXPECT_EQ(natifs, std::vector<Json>{"code=1"});

    ASSERT_TRUE(
        registre.emettre("oauth-retour", 1, CibleEvenement{CibleEvenement::Genre::Window, "main"}));
    // Aimed at the window "main", only a, the Any listener, receives it.
    EXPECT_TRUE(ev.scripts.back().second.ends_with("[" + std::to_string(a) + "]"));

    registre.oublier("main", "oauth-retour", a);
    registre.oublier("main", "oauth-retour", b);
    ev.scripts.clear();
    ASSERT_TRUE(registre.emettre("oauth-retour", nullptr));
    EXPECT_TRUE(ev.scripts.empty());

    // The web process ended: every document's listeners are gone, native listeners stay.
    registre.ecouter("main", "oauth-retour", {}, 13);
    // This drops page listeners for the webview and keeps native ones.
    registre.oublier_webview("main");
    ev.scripts.clear();
    natifs.clear();
    ASSERT_TRUE(registre.emettre("oauth-retour", 2));
    EXPECT_TRUE(ev.scripts.empty());
    EXPECT_EQ(natifs, std::vector<Json>{2});

    EXPECT_EQ(registre.emettre("a b", nullptr).error(),
              "only alphanumeric, '-', '/', ':', '_' permitted for event names: a b");
}

// The ids each emission of "e" is delivered with, "" when it goes nowhere.
std::string ids_livres(RegistreEvenements& registre, EvaluateurEssai& ev) {
    ev.scripts.clear();
    EXPECT_TRUE(registre.emettre("e", 0));
    if (ev.scripts.empty()) return "";
    const auto& script = ev.scripts.back().second;
    const auto debut = script.rfind('[') + 1;
    return script.substr(debut, script.rfind(']') - debut);
}

TEST(Evenements, un_document_qui_part_emporte_ses_ecouteurs_et_les_ramene) {
    EvaluateurEssai ev;
    RegistreEvenements registre(ev);
    const auto a = registre.ecouter("main", "e", {}, 11);
    const auto b = registre.ecouter("main", "e", {}, 12);
    // Joins the ids with commas: texte(3,4) gives "3,4".
    const auto texte = [](auto... ids) {
        std::string t;
        ((t += (t.empty() ? "" : ",") + std::to_string(ids)), ...);
        return t;
    };

    // Its listeners leave with it, and so does a listen it made that the host had not reached.
    registre.avis_document("main", {{"etat", "quitte"}, {"ids", {a}}, {"rappels", {20}}});
    registre.ecouter("main", "e", {}, 20);
    EXPECT_EQ(ids_livres(registre, ev), texte(b));

    // Back from the cache: in the order they were made, once however often it says so.
    const Json retour = {
        {"etat", "revient"},
        {"ecouteurs",
         {{{"event", "e"}, {"id", a}, {"target", {{"kind", "Any"}}}, {"handler", 11}}}}};
    // Sending it twice leaves a single copy of a, ahead of b.
    registre.avis_document("main", retour);
    registre.avis_document("main", retour);
    EXPECT_EQ(ids_livres(registre, ev), texte(a, b));

    // Notices that name what this process never gave out, or that make no sense, change nothing.
    for (const Json& avis : {
             Json(nullptr),
             Json{{"etat", "ailleurs"}, {"ids", {a, b}}},
             Json{{"etat", "quitte"}, {"ids", "1"}},
             Json{{"etat", "revient"},
                  {"ecouteurs",
                   {{{"event", "e"}, {"id", 1000}, {"target", {{"kind", "Any"}}}, {"handler", 1}},
                    {{"event", "a b"}, {"id", 0}, {"target", {{"kind", "Any"}}}, {"handler", 1}},
                    {{"event", "e"}, {"id", 0}, {"target", "x"}, {"handler", 1}},
                    {{"event", "e"}, {"id", -1}, {"target", {{"kind", "Any"}}}, {"handler", 1}},
                    42}}},
         }) {
        SCOPED_TRACE(avis.dump());
        registre.avis_document("main", avis);
        EXPECT_EQ(ids_livres(registre, ev), texte(a, b));
    }
}

// Notices come on the UI thread while the pool emits: run under ThreadSanitizer.
TEST(Evenements, avis_pendant_les_emissions) {
    EvaluateurEssai ev;
    RegistreEvenements registre(ev);
    std::thread emetteur([&] {
        for (int i = 0; i < 2000; ++i) (void)registre.emettre("e", i);
    });
    for (std::uint32_t i = 0; i < 500; ++i) {
        const auto id = registre.ecouter("main", "e", {}, i);
        // The handler of the next round, i + 1, is marked gone; that round's listen still
        // registers.
        registre.avis_document("main", {{"etat", "quitte"}, {"ids", {id}}, {"rappels", {i + 1}}});
        registre.avis_document(
            "main",
            {{"etat", "revient"},
             {"ecouteurs",
              {{{"event", "e"}, {"id", id}, {"target", {{"kind", "Any"}}}, {"handler", i}}}}});
    }
    emetteur.join();
    // The last round restores its listener, so the final emission reaches at least one id.
    EXPECT_EQ(ids_livres(registre, ev).empty(), false);
}

TEST(Canaux, messages_en_ligne_sous_les_limites_sinon_par_requete_puis_fin) {
    EvaluateurEssai ev;
    MagasinDonnees magasin;
    {
        // Channel 5 on "main". Leaving the scope destroys the channel, which sends the end marker.
        CanalPage canal(5, "main", ev, magasin);
        // 8189 letters plus two quotes make 8191 bytes, which is just under the inline limit; the
        // next message, at 8192 bytes, goes through the store.
        canal.envoyer(std::string(8191 - 2, 'a'));  // 8,191 bytes of JSON with the quotes
        canal.envoyer(std::string(8192 - 2, 'a'));
        // 1023 bytes go inline as a Uint8Array; 1024 bytes go through the store.
        canal.envoyer_octets(Octets(1023, 1));
        canal.envoyer_octets(Octets(1024, 1));
    }
    ASSERT_EQ(ev.scripts.size(), 5u);
    EXPECT_TRUE(
        ev.scripts[0].second.starts_with("window.__HOTE_BUREAU__.runCallback(5,{message:\"aaa"));
    EXPECT_TRUE(ev.scripts[0].second.ends_with(",index:0})"));
    EXPECT_TRUE(ev.scripts[1].second.find("__canal_donnees__") != std::string::npos);
    EXPECT_TRUE(ev.scripts[1].second.find("index:1") != std::string::npos);
    EXPECT_TRUE(ev.scripts[2].second.find("new Uint8Array([1,") != std::string::npos);
    EXPECT_TRUE(ev.scripts[3].second.find("__canal_donnees__") != std::string::npos);
    // The index counts every message, so the end marker is index 4.
    EXPECT_EQ(ev.scripts[4].second, "window.__HOTE_BUREAU__.runCallback(5,{end:true,index:4})");
    // The two stored messages use keys 0 and 1, and each can be taken out only once.
    EXPECT_TRUE(magasin.retirer(0));
    EXPECT_TRUE(magasin.retirer(1));
    EXPECT_FALSE(magasin.retirer(1));
}

TEST(Canaux, argument_de_canal) {
    // Only a string "__CHANNEL__:" followed by a u32 is accepted. A missing prefix, an empty or
    // non-digit id, 2^32 and a non-string are all refused.
    EXPECT_EQ(DecodeurArgument<IdCanal>::decoder("__CHANNEL__:42")->id, 42u);
    for (const Json& j : {Json("42"), Json("__CHANNEL__:"), Json("__CHANNEL__:x"),
                          Json("__CHANNEL__:4294967296"), Json(42)})
        EXPECT_FALSE(DecodeurArgument<IdCanal>::decoder(j)) << j;
    EXPECT_EQ(DecodeurArgument<IdCanal>::decoder("x").error(),
              "invalid channel value `x`, expected a string in the `__CHANNEL__:ID` format");
}

}  // namespace
}  // namespace velmar::pont
