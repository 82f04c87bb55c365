#include <gtest/gtest.h>

#include "evaluateur_essai.hpp"

#include <map>
#include <mutex>

#include "noyau/autorisations/autorisations_compilees.hpp"
#include "noyau/pont/aiguilleur.hpp"
#include "noyau/pont/json_borne.hpp"
#include "noyau/pont/z85.hpp"

namespace velmar::pont {
namespace {

// Every request and fallback message must carry exactly this key; its 20 characters match the
// length that Z85 gives for 16 bytes, as checked at the end.
const std::string CLE = "0123456789abcdefghij";

// Answers every command it is given with its own name and arguments.
struct ServiceEcho final : Service {
    std::string_view nom() const override { return "opener"; }
    // The service claims only open_url and returns false for any other command, which leaves that
    // command unhandled here.
    bool traiter(const Invocation& inv) override {
        if (inv.commande != "open_url") return false;
        // The reply echoes the command, its arguments and the size of inv.acces, so a test can see
        // what reached the service; a local open_url shows 1 there.
        inv.repondre(ReponseCommande::ok(
            {{"commande", inv.commande}, {"args", inv.arguments}, {"portees", inv.acces->size()}}));
        return true;
    }
};

// Owns everything the dispatcher points to. evaluateur and magasin are declared before aiguilleur,
// so their addresses already exist when it is built. The notice callback captures this and fills
// avis_recus, which is only touched when a notice arrives.
struct Banc {
    EvaluateurEssai evaluateur;
    MagasinDonnees magasin;
    ServiceEcho echo;
    Aiguilleur aiguilleur{{
        .cle = CLE,
        .autorisations = std::make_shared<autorisations::Autorisations>(
            autorisations::autorisations_compilees()),
        .est_locale =
            [](const url::Url& u) { return u.schema == "velmar" && u.hote == "localhost"; },
        .magasin = &magasin,
        .evaluateur = &evaluateur,
        .avis_document = [this](const std::string& webview,
                                const Json& avis) { avis_recus.emplace_back(webview, avis); },
    }};
    std::vector<std::pair<std::string, Json>> avis_recus;
    Banc() {
        // The service is named "opener", so the path plugin:opener|open_url reaches it.
        aiguilleur.enregistrer(echo);
        // Plain commands without a plugin prefix land here; answering 4242 gives the fallback
        // tests their expected runCallback(7,4242).
        aiguilleur.definir_gestionnaire([](const Invocation& inv) {
            if (inv.commande != "demarrer_ecoute_oauth") return false;
            inv.repondre(ReponseCommande::ok(4242));
            return true;
        });
    }

    // entete returns an empty string when the header is absent, so comparing it with "" checks
    // that the header is missing. Both helpers dereference reponse, so they need a reply to be
    // present.
    struct Resultat {
        Issue issue;
        std::optional<ReponseIpc> reponse;
        bool corps_lu = false;
        std::string entete(const std::string& nom) const {
            for (const auto& [n, v] : reponse->entetes)
                if (n == nom) return v;
            return {};
        }
        std::string texte() const { return {reponse->corps.begin(), reponse->corps.end()}; }
    };

    // Headers and body are given as callbacks the dispatcher pulls on demand; the body callback
    // sets corps_lu, which shows whether a rejection came before reading. The result is shared
    // among the callbacks and copied out once traiter_requete returns, so only a reply delivered
    // during that call is seen.
    Resultat envoyer(std::string methode, std::string chemin,
                     std::map<std::string, std::string> entetes, std::string corps = "{}") {
        auto resultat = std::make_shared<Resultat>();
        RequeteIpc r;
        r.methode = std::move(methode);
        r.chemin = std::move(chemin);
        // The lookup matches the exact name with its case, and yields nullopt for a missing
        // header.
        r.entete = [entetes](std::string_view nom) -> std::optional<std::string> {
            const auto e = entetes.find(std::string(nom));
            if (e == entetes.end()) return std::nullopt;
            return e->second;
        };
        r.corps = [corps, resultat]() -> std::optional<Octets> {
            resultat->corps_lu = true;
            return Octets(corps.begin(), corps.end());
        };
        resultat->issue = aiguilleur.traiter_requete(
            r, [resultat](ReponseIpc reponse) { resultat->reponse = std::move(reponse); });
        return *resultat;
    }

    // A request that passes every check has a local Origin, callback id 1, error id 2, the key and
    // a JSON content type; each case below removes or overrides single entries.
    static std::map<std::string, std::string> entetes_valides() {
        return {{"Origin", "velmar://localhost"},
                {ENTETE_RAPPEL, "1"},
                {ENTETE_ERREUR, "2"},
                {ENTETE_CLE, CLE},
                {"Content-Type", "application/json"}};
    }
};

// Each case breaks one part of an otherwise valid request and expects a rejection before the body
// is read: 405 for a GET and 500 for the rest.
TEST(Aiguilleur, requetes_mal_formees_repondent_500_ou_405_sans_lire_le_corps) {
    struct Cas {
        const char* nom;
        std::string methode;
        std::vector<std::string> sans;
        std::map<std::string, std::string> remplace;
        int statut;
        std::string debut_texte;
    };
    // "rappel hors 32 bits" sends 4294967296, which is one above the u32 maximum. "rappel non
    // numerique" damages the error id instead, which shows that both ids are parsed the same way.
    const Cas cas[] = {
        {"GET", "GET", {}, {}, 405, "only POST and OPTIONS are allowed"},
        {"sans Origin", "POST", {"Origin"}, {}, 500, "missing Origin header"},
        {"Origin null", "POST", {}, {{"Origin", "null"}}, 500, "Origin header is not a valid URL"},
        {"sans rappel", "POST", {ENTETE_RAPPEL}, {}, 500, "missing or invalid"},
        {"rappel non numerique", "POST", {}, {{ENTETE_ERREUR, "12a"}}, 500, "missing or invalid"},
        {"rappel hors 32 bits",
         "POST",
         {},
         {{ENTETE_RAPPEL, "4294967296"}},
         500,
         "missing or invalid"},
        {"sans cle", "POST", {ENTETE_CLE}, {}, 500, "missing Hote-Bureau-Invoke-Key header"},
        {"sans type", "POST", {"Content-Type"}, {}, 500, "unknown content type"},
        {"autre type",
         "POST",
         {},
         {{"Content-Type", "text/html"}},
         500,
         "content type text/html is not implemented"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        Banc banc;
        auto entetes = Banc::entetes_valides();
        for (const auto& e : c.sans) entetes.erase(e);
        for (const auto& [n, v] : c.remplace) entetes[n] = v;
        // The path is percent-encoded: %3A is ':' and %7C is '|', so it decodes to
        // plugin:opener|open_url.
        const auto r = banc.envoyer(c.methode, "/plugin%3Aopener%7Copen_url", entetes);
        ASSERT_TRUE(r.reponse);
        EXPECT_EQ(r.reponse->statut, c.statut);
        EXPECT_TRUE(r.texte().starts_with(c.debut_texte)) << r.texte();
        // Rejections still carry a wildcard CORS header and no outcome header.
        EXPECT_EQ(r.entete("Access-Control-Allow-Origin"), "*");
        EXPECT_EQ(r.entete(ENTETE_REPONSE), "");
        EXPECT_FALSE(r.corps_lu);
    }
}

// The key differs only in its last character. The dispatcher abandons the request and sends no
// reply at all, so a caller without the key learns nothing.
TEST(Aiguilleur, mauvaise_cle_rien_ne_s_execute_et_rien_ne_repond) {
    Banc banc;
    auto entetes = Banc::entetes_valides();
    entetes[ENTETE_CLE] = "0123456789abcdefghiX";
    const auto r = banc.envoyer("POST", "/demarrer_ecoute_oauth", entetes);
    EXPECT_EQ(r.issue, Issue::Abandonnee);
    EXPECT_FALSE(r.reponse);
    EXPECT_FALSE(r.corps_lu);
}

// Routing and ACL outcomes. Every answer has status 200, and success or failure appears only in
// ENTETE_REPONSE and a JSON body that holds either the result or a quoted message.
TEST(Aiguilleur, aiguillage_et_textes_d_echec) {
    struct Cas {
        std::string chemin;
        std::string origine;
        bool succes;
        std::string corps;
    };
    // Local window and process commands are refused by the compiled permissions. An unknown plugin
    // is "not found", and an extra "|x" segment is treated as a different command that the ACL
    // refuses. Non-local origins are refused even for commands that are allowed locally.
    const Cas cas[] = {
        {"/demarrer_ecoute_oauth", "velmar://localhost", true, "4242"},
        {"/faire_autre_chose", "velmar://localhost", false,
         "\"Command faire_autre_chose not found\""},
        {"/plugin%3Aopener%7Copen_url", "velmar://localhost", true,
         R"({"commande":"open_url","args":{"url":"x"},"portees":1})"},
        {"/plugin%3Awindow%7Cstart_dragging", "velmar://localhost", false,
         "\"Command plugin:window|start_dragging not allowed by ACL\""},
        {"/plugin%3Aprocess%7Cexit", "velmar://localhost", false,
         "\"Command plugin:process|exit not allowed by ACL\""},
        {"/plugin%3Atray%7Cnew", "velmar://localhost", false, "\"plugin tray not found\""},
        {"/plugin%3Aopener%7Copen_url%7Cx", "velmar://localhost", false,
         "\"Command plugin:opener|open_url|x not allowed by ACL\""},
        {"/demarrer_ecoute_oauth", "https://exemple.fr", false,
         "\"Command demarrer_ecoute_oauth not allowed by ACL\""},
        {"/plugin%3Aopener%7Copen_url", "ipc://localhost", false,
         "\"Command plugin:opener|open_url not allowed by ACL\""},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.chemin + " depuis " + c.origine);
        Banc banc;
        auto entetes = Banc::entetes_valides();
        entetes["Origin"] = c.origine;
        const auto r = banc.envoyer("POST", c.chemin, entetes, R"({"url":"x"})");
        ASSERT_TRUE(r.reponse);
        EXPECT_EQ(r.reponse->statut, 200);
        EXPECT_EQ(r.entete(ENTETE_REPONSE), c.succes ? "ok" : "error");
        EXPECT_EQ(r.entete("Content-Type"), "application/json");
        EXPECT_EQ(r.texte(), c.corps);
    }
}

// 100000 '[' is far past the nesting limit, the second body is cut off, and the bytes 0xFF 0xFE
// never occur in UTF-8; each one gives status 500.
TEST(Aiguilleur, corps_json_hostile_donne_une_erreur) {
    for (const std::string& corps :
         {std::string(100000, '['), std::string("{\"a\":1"), std::string("\xff\xfe")}) {
        Banc banc;
        const auto r =
            banc.envoyer("POST", "/demarrer_ecoute_oauth", Banc::entetes_valides(), corps);
        ASSERT_TRUE(r.reponse);
        EXPECT_EQ(r.reponse->statut, 500);
    }
}

// traiter_repli takes the raw message, the document URL and the webview name. Text that cannot be
// parsed still produces a script, a console error behind the origin check.
TEST(Aiguilleur, repli_repond_par_script_et_ignore_le_texte_illisible) {
    Banc banc;
    banc.aiguilleur.traiter_repli("pas du json", "velmar://localhost/index.html", "main");
    ASSERT_EQ(banc.evaluateur.scripts.size(), 1u);
    // Behind the check of the top document's origin, like every other script.
    EXPECT_TRUE(banc.evaluateur.scripts[0].second.starts_with(
        "(function(){var o=location.origin;if(o!==\"velmar://localhost\")return;console.error(\""))
        << banc.evaluateur.scripts[0].second;

    // This message is valid: callback id 7, error id 8 and the correct key.
    const std::string message =
        R"({"cmd":"demarrer_ecoute_oauth","callback":7,"error":8,"payload":{},"cle":")" + CLE +
        "\"}";
    banc.aiguilleur.traiter_repli(message, "velmar://localhost/index.html", "main");
    ASSERT_EQ(banc.evaluateur.scripts.size(), 2u);
    // A success is delivered to the callback id with the handler's result, 4242.
    EXPECT_EQ(banc.evaluateur.scripts[1].second, "window.__HOTE_BUREAU__.runCallback(7,4242)");
    // Delivered to the document that holds the callback.
    EXPECT_EQ(banc.evaluateur.rappels.back(), std::make_pair(7u, true));

    // From a document of another origin the same message is refused.
    banc.aiguilleur.traiter_repli(message, "https://exemple.fr/", "main");
    // From a non-local document the ACL failure goes to the error id, 8, as a JSON string.
    EXPECT_EQ(banc.evaluateur.scripts[2].second,
              "window.__HOTE_BUREAU__.runCallback(8,\"Command demarrer_ecoute_oauth not allowed by "
              "ACL\")");

    // A wrong key: nothing runs, nothing answers.
    auto faux = message;
    // The first character of the key becomes 'X'; the script count stays at 3.
    faux.replace(faux.find(CLE), 1, "X");
    banc.aiguilleur.traiter_repli(faux, "velmar://localhost/index.html", "main");
    EXPECT_EQ(banc.evaluateur.scripts.size(), 3u);

    // The bridge's notice of a document's listeners is handed on, never answered; without the key
    // it is dropped.
    const std::string avis = std::string(R"({"cmd":")") + COMMANDE_ECOUTEURS_DOCUMENT +
                             R"(","callback":0,"error":0,"payload":{"etat":"quitte"},"cle":")";
    // A notice with the key is passed to avis_document under the webview name, even from a
    // non-local document URL. The notice with a damaged key is not passed on.
    banc.aiguilleur.traiter_repli(avis + CLE + "\"}", "https://exemple.fr/", "main");
    banc.aiguilleur.traiter_repli(avis + "X\"}", "velmar://localhost/index.html", "main");
    EXPECT_EQ(banc.avis_recus,
              (std::vector<std::pair<std::string, Json>>{{"main", {{"etat", "quitte"}}}}));
    EXPECT_EQ(banc.evaluateur.scripts.size(), 3u);
}

// Lone surrogate halves decode to U+FFFD (EF BF BD) while valid pairs decode normally, in both
// values and keys and on both paths. A high half before a full pair, or a reversed pair, gives one
// replacement per lone half. Escaped backslashes and quotes are not mistaken for escapes.
TEST(Aiguilleur, moities_de_paires_lues_u_fffd_sur_les_deux_voies) {
    struct Cas {
        std::string json;  // a JSON string as JSON.stringify writes it
        std::string lu;    // its UTF-8 text as the command receives it
    };
    const Cas cas[] = {
        {R"("\ud83d")", "\xEF\xBF\xBD"},
        {R"("\uDE00x")", "\xEF\xBF\xBDx"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("\ud83d\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {R"("\ude00\ud83d")", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {R"("\ud83d\u0041")",
         "\xEF\xBF\xBD"
         "A"},
        {R"("a\\ud83d")", "a\\ud83d"},  // an escaped backslash, then plain letters
        {R"("\"\ud83d")", "\"\xEF\xBF\xBD"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.json);
        const Json attendu = {{"a", c.lu}, {c.lu, 1}};
        // The same JSON string is used both as the value of "a" and as a key, so both positions
        // are decoded.
        const std::string objet = "{\"a\":" + c.json + "," + c.json + ":1}";
        Banc banc;
        const auto r =
            banc.envoyer("POST", "/plugin%3Aopener%7Copen_url", Banc::entetes_valides(), objet);
        ASSERT_TRUE(r.reponse);
        EXPECT_EQ(r.entete(ENTETE_REPONSE), "ok") << r.texte();
        EXPECT_EQ(Json::parse(r.texte())["args"], attendu);

        // The same payload goes through the fallback; the echo result must match what the request
        // path returned.
        banc.aiguilleur.traiter_repli(R"({"cmd":"plugin:opener|open_url","callback":7,"error":8,)"
                                      R"("payload":)" +
                                          objet + R"(,"cle":")" + CLE + "\"}",
                                      "velmar://localhost/index.html", "main");
        ASSERT_EQ(banc.evaluateur.scripts.size(), 1u);
        EXPECT_EQ(banc.evaluateur.scripts[0].second,
                  "window.__HOTE_BUREAU__.runCallback(7," +
                      Json({{"commande", "open_url"}, {"args", attendu}, {"portees", 1}}).dump() +
                      ")");
    }
    // Anything else wrong with the text is still refused.
    EXPECT_FALSE(analyser_json(R"(["\ud83d",])"));
    EXPECT_FALSE(analyser_json(R"(["\ud83"])"));
}

// A value nested `niveaux` levels deep, as JSON text.
std::string imbrique(int niveaux) {
    // For example, imbrique(2) gives "[[0]]".
    return std::string(static_cast<std::size_t>(niveaux), '[') + "0" +
           std::string(static_cast<std::size_t>(niveaux), ']');
}

TEST(Aiguilleur, imbrication_jusqu_a_la_limite_puis_refus_sur_les_deux_voies) {
    const std::string refus = "recursion limit exceeded (more than 128 levels of nesting)";
    struct Cas {
        int niveaux;
        bool accepte;
    };
    // 128 levels is the largest depth accepted; 129 and 100000 both give the exact refusal text
    // with status 500.
    for (const auto c : {Cas{128, true}, Cas{129, false}, Cas{100000, false}}) {
        SCOPED_TRACE(c.niveaux);
        Banc banc;
        auto entetes = Banc::entetes_valides();
        entetes["Origin"] = "velmar://localhost";
        const auto r = banc.envoyer("POST", "/demarrer_ecoute_oauth", entetes, imbrique(c.niveaux));
        ASSERT_TRUE(r.reponse);
        EXPECT_EQ(r.reponse->statut, c.accepte ? 200 : 500);
        if (!c.accepte) {
            EXPECT_EQ(r.texte(), refus);
        }

        // The fallback's message holds the arguments one level down; a refused one is still
        // answered, to its failure id.
        banc.aiguilleur.traiter_repli(R"({"cmd":"demarrer_ecoute_oauth","callback":7,"error":8,)"
                                      R"("payload":)" +
                                          imbrique(c.niveaux) + R"(,"cle":")" + CLE + "\"}",
                                      "velmar://localhost/index.html", "main");
        // Each case gets a fresh Banc, so this is the only script.
        ASSERT_EQ(banc.evaluateur.scripts.size(), 1u);
        EXPECT_EQ(banc.evaluateur.scripts[0].second,
                  c.accepte ? "window.__HOTE_BUREAU__.runCallback(7,4242)"
                            : "window.__HOTE_BUREAU__.runCallback(8,\"" + refus + "\")");
    }
}

// Z85 turns every 4 bytes into 5 characters: 8 bytes give 10 characters, and 16 bytes give 20.
TEST(Z85, exemple_de_reference_et_longueur_de_la_cle) {
    const std::uint8_t octets[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    EXPECT_EQ(encoder_z85(octets), "HelloWorld");
    std::uint8_t seize[16] = {};
    EXPECT_EQ(encoder_z85(seize).size(), 20u);
}

}  // namespace
}  // namespace velmar::pont

namespace velmar::pont {
namespace {

// argument<T> reads one named argument and, on failure, prefixes the decoder's text with the
// argument and command names.
TEST(Arguments, entiers_stricts_et_textes_du_decodeur) {
    Invocation inv;
    inv.commande = "unlisten";
    const auto texte = [&](Json valeur) {
        inv.arguments = {{"eventId", valeur}};
        auto r = argument<std::uint32_t>(inv, "eventId");
        return r ? std::to_string(*r) : r.error();
    };
    const std::string cadre = "invalid args `eventId` for command `unlisten`: ";
    EXPECT_EQ(texte(7), "7");
    // 4294967295 is the u32 maximum and is accepted; one more is refused as an out-of-range value.
    EXPECT_EQ(texte(4294967295u), "4294967295");
    EXPECT_EQ(texte(4294967296u), cadre + "invalid value: integer `4294967296`, expected u32");
    EXPECT_EQ(texte(-1), cadre + "invalid value: integer `-1`, expected u32");
    // Floating-point values are refused by type; large ones are printed in exponent form, 2.2e+50.
    EXPECT_EQ(texte(1.5), cadre + "invalid type: floating point `1.5`, expected u32");
    EXPECT_EQ(texte(2.2e50), cadre + "invalid type: floating point `2.2e+50`, expected u32");
    // Strings are not converted to numbers.
    EXPECT_EQ(texte("3"), cadre + "invalid type: string \"3\", expected u32");
    // A missing key has its own message inside the same prefix.
    inv.arguments = Json::object();
    EXPECT_EQ(argument<std::uint32_t>(inv, "eventId").error(),
              cadre + "command unlisten missing required key eventId");
    inv.arguments = {{"event", 3}};
    EXPECT_EQ(argument<std::string>(inv, "event").error(),
              "invalid args `event` for command `unlisten`: invalid type: integer `3`, expected a "
              "string");
}

}  // namespace
}  // namespace velmar::pont
