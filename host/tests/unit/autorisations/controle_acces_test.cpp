/*
 * Tests the access check of the compiled permission list: controler returns either the grants
 * (AccesCommande) that let a command through, or the error "Command <name> not allowed by ACL".
 * Names starting with "plugin:" need a grant that matches the name whole and the calling window
 * "main", from a local page. Bare names from a local page pass with an empty grant list unless
 * commandes_propres is set. A remote page gets nothing. Tests on hand-built DonneesAutorisations
 * cover deny-over-allow and per-grant matching on window, web-view and remote URL, and the last
 * two tests pin decouper_nom's split and MotifJoker's '*' matching.
 */
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "liste_attendue.hpp"
#include "noyau/autorisations/autorisations_compilees.hpp"

namespace velmar::autorisations {
namespace {

// The function-local static is built on the first call and reused, so every test here reads one
// compiled list, and the returned reference stays valid for the rest of the run.
const Autorisations& liste() {
    static const Autorisations l = autorisations_compilees();
    return l;
}

// Window "main", web-view "main" and a local page is the one context that the compiled grants
// admit.
tl::expected<std::vector<AccesCommande>, std::string> depuis_main(const std::string& nom) {
    return liste().controler(nom, "main", "main", Origine::locale());
}

// ASSERT_FALSE returns from this helper only. That keeps r.error() from being read on a result
// that holds a value, while the calling loop goes on with its next name.
void attendre_refus(const tl::expected<std::vector<AccesCommande>, std::string>& r,
                    const std::string& nom) {
    ASSERT_FALSE(r.has_value()) << nom << " passed";
    // The whole message is compared, so its wording is part of what controler must keep.
    EXPECT_EQ(r.error(), "Command " + nom + " not allowed by ACL");
}

// Each of the two opener commands has exactly one grant, and that grant carries the number of its
// scope: 1 for URLs, 2 for paths, matching the keys of portees in liste_compilee_test.
TEST(ControleAcces, OpenerCommandsPassWithTheirScope) {
    auto url = depuis_main("plugin:opener|open_url");
    ASSERT_TRUE(url.has_value());
    ASSERT_EQ(url->size(), 1u);
    EXPECT_EQ(url->front().portee, 1u);

    auto chemin = depuis_main("plugin:opener|open_path");
    ASSERT_TRUE(chemin.has_value());
    ASSERT_EQ(chemin->size(), 1u);
    EXPECT_EQ(chemin->front().portee, 2u);
}

TEST(ControleAcces, EveryGrantedNamePassesFromMainOnALocalPage) {
    // Runs over all 99 expected names, so any name the compiled list lacks fails here by name.
    for (const auto& nom : noms_attendus()) {
        auto r = depuis_main(nom);
        EXPECT_TRUE(r.has_value()) << nom;
        // The web-view label plays no part: the grants name none.
        EXPECT_TRUE(liste().controler(nom, "main", "autre", Origine::locale()).has_value()) << nom;
    }
}

// Neighbours of granted names are refused with the same message. These include process|exit beside
// the granted process|restart, opener|reveal_item_in_dir beside open_url, window commands that are
// not listed, and a command no plugin has.
TEST(ControleAcces, CommandsLeftOutOfTheListAreRefused) {
    for (const std::string nom :
         {"plugin:opener|reveal_item_in_dir", "plugin:process|exit", "plugin:window|set_title",
          "plugin:window|start_dragging", "plugin:window|close", "plugin:webview|create_webview",
          "plugin:app|app_hide", "plugin:window|inexistante"})
        attendre_refus(depuis_main(nom), nom);
}

// One variant per lowercase letter. For "plugin:app|version", index 0 gives "Plugin:app|version"
// and index 11 gives "plugin:app|Version". verifier_acces is false for every variant, even those
// that controler lets through with an empty grant list.
TEST(ControleAcces, AnyLetterTurnedUpperCaseIsRefused) {
    for (const auto& nom : noms_attendus()) {
        for (std::size_t i = 0; i < nom.size(); ++i) {
            if (!std::islower(static_cast<unsigned char>(nom[i]))) continue;
            std::string variante = nom;
            variante[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(nom[i])));
            EXPECT_FALSE(liste().verifier_acces(variante, "main", "main", Origine::locale()))
                << variante;
            // An uppercase letter among the first six leaves a name that no longer starts with
            // "plugin:", so it takes the bare-name branch.
            if (variante.starts_with("plugin:")) {
                attendre_refus(depuis_main(variante), variante);
            } else {
                // "Plugin:..." is no plugin name: it goes, with no grant, to the application's
                // handler, which knows no such command.
                auto r = depuis_main(variante);
                // For a bare name, success with no grants is what controler returns, not a
                // refusal.
                ASSERT_TRUE(r.has_value()) << variante;
                EXPECT_TRUE(r->empty());
            }
        }
    }
}

// decouper_nom stops at the second bar, so "plugin:app|version|x" splits exactly like
// "plugin:app|version". The refusal shows that the lookup uses the whole name and not the split
// parts.
TEST(ControleAcces, AFurtherBarIsRefusedThoughItSplitsTheSame) {
    for (const auto& nom : noms_attendus()) {
        for (const std::string suite : {"|", "|x", "|open_url"}) {
            const std::string variante = nom + suite;
            const NomCommande a = decouper_nom(nom);
            const NomCommande b = decouper_nom(variante);
            EXPECT_EQ(a.plugin, b.plugin);
            EXPECT_EQ(a.commande, b.commande);
            attendre_refus(depuis_main(variante), variante);
        }
    }
}

// No trimming or defaulting takes place: an empty plugin, a missing bar, an empty command or a
// space beside the plugin name each fails the same way as an unknown plugin.
TEST(ControleAcces, UnknownPluginsAndMalformedPluginNamesAreRefused) {
    for (const std::string nom :
         {"plugin:inconnu|version", "plugin:shell|execute", "plugin:", "plugin:|", "plugin:app",
          "plugin:app|", "plugin:|version", "plugin: app|version", "plugin:app |version"})
        attendre_refus(depuis_main(nom), nom);
}

// The grant's window pattern "main" has no '*', so the label must match it exactly. A change of
// case, a trailing space, an empty label, or an extra letter at either end is refused.
TEST(ControleAcces, PluginCommandsFromAnotherWindowAreRefused) {
    for (const std::string fenetre : {"secondaire", "Main", "main ", "", "mainx", "xmain"}) {
        for (const std::string nom : {"plugin:app|version", "plugin:opener|open_url"}) {
            auto r = liste().controler(nom, fenetre, "main", Origine::locale());
            attendre_refus(r, nom);
        }
    }
}

// Unlike a local page, a remote page is refused even the bare names and the channel's data
// command.
TEST(ControleAcces, ARemotePageCanCallNothing) {
    const Origine distante = Origine::distante("https://exemple.com/page");
    std::vector<std::string> noms = noms_attendus();
    noms.insert(noms.end(), {"demarrer_ecoute_oauth", "faire_autre_chose",
                             std::string(commande_donnees_canal), "plugin:process|exit"});
    for (const auto& nom : noms)
        attendre_refus(liste().controler(nom, "main", "main", distante), nom);
}

// The empty string counts as a bare name here and passes with no grants.
TEST(ControleAcces, BareNamesFromTheLocalPageNeedNoGrant) {
    for (const std::string& nom :
         std::vector<std::string>{"demarrer_ecoute_oauth", "faire_autre_chose", "",
                                  std::string(commande_donnees_canal)}) {
        auto r = depuis_main(nom);
        ASSERT_TRUE(r.has_value()) << nom;
        EXPECT_TRUE(r->empty());
        // The list does not govern them, whichever window asks.
        EXPECT_TRUE(liste().controler(nom, "autre", "autre", Origine::locale()).has_value());
    }
}

// With commandes_propres set, a bare name passes only through a grant. The granted name passes
// from "main", and the other bare name, which has no grant, is refused.
TEST(ControleAcces, OwnCommandsFlagSubjectsBareNamesToTheList) {
    DonneesAutorisations d;
    d.commandes_propres = true;
    AccesCommande a;
    a.fenetres.push_back(MotifJoker::compiler("main"));
    d.autorises.emplace("demarrer_ecoute_oauth", std::vector<AccesCommande>{a});
    const Autorisations l(std::move(d));
    // The result converts to true exactly when it holds a value.
    EXPECT_TRUE(l.controler("demarrer_ecoute_oauth", "main", "main", Origine::locale()));
    attendre_refus(l.controler("faire_autre_chose", "main", "main", Origine::locale()),
                   "faire_autre_chose");
    // The channel's own data command stays outside the rules for local pages.
    EXPECT_TRUE(l.controler(std::string(commande_donnees_canal), "x", "x", Origine::locale()));
}

// The same "*" grant sits in both maps, and refuses decides the outcome.
TEST(ControleAcces, DenyListWinsOverTheAllowList) {
    DonneesAutorisations d;
    AccesCommande a;
    a.fenetres.push_back(MotifJoker::compiler("*"));
    d.autorises.emplace("plugin:app|version", std::vector<AccesCommande>{a});
    d.refuses.emplace("plugin:app|version", std::vector<AccesCommande>{a});
    const Autorisations l(std::move(d));
    attendre_refus(l.controler("plugin:app|version", "main", "main", Origine::locale()),
                   "plugin:app|version");
}

TEST(ControleAcces, GrantMatchingFollowsOriginAndLabels) {
    // A nullptr argument leaves that window or web-view list empty, or leaves url_distante unset.
    auto acces = [](const char* fenetre, const char* vue, const char* url) {
        AccesCommande a;
        if (fenetre) a.fenetres.push_back(MotifJoker::compiler(fenetre));
        if (vue) a.vues.push_back(MotifJoker::compiler(vue));
        if (url) a.url_distante = MotifJoker::compiler(url);
        return a;
    };
    const auto locale = Origine::locale();
    const auto distante = Origine::distante("https://exemple.com/app/index.html");

    EXPECT_TRUE(acces("main", nullptr, nullptr).laisse_passer("main", "x", locale));
    // With no url_distante set, a grant serves local pages only.
    EXPECT_FALSE(acces("main", nullptr, nullptr).laisse_passer("main", "x", distante));
    // A web-view pattern is enough on its own.
    EXPECT_TRUE(acces("main", "vue-*", nullptr).laisse_passer("autre", "vue-1", locale));
    // "vue-*" needs the prefix "vue-", so "1-vue" fails, and window "autre" does not match "main"
    // either.
    EXPECT_FALSE(acces("main", "vue-*", nullptr).laisse_passer("autre", "1-vue", locale));
    // A remote grant serves only remote pages whose URL matches.
    const auto a = acces("main", nullptr, "https://exemple.com/*");
    EXPECT_TRUE(a.laisse_passer("main", "main", distante));
    EXPECT_FALSE(a.laisse_passer("main", "main", locale));
    EXPECT_FALSE(a.laisse_passer("main", "main", Origine::distante("https://exemple.org/")));
    // A matching URL is not enough: the window or web-view still has to match.
    EXPECT_FALSE(a.laisse_passer("secondaire", "main", distante));
}

// Only the exact lowercase prefix "plugin:" marks a plugin name. Everything after the second bar
// is dropped, a missing command becomes "", and names that are not plugins keep both parts empty.
TEST(DecouperNom, FollowsTheFirstTwoBars) {
    struct Cas {
        const char* nom;
        bool est_plugin;
        const char* plugin;
        const char* commande;
    };
    for (const Cas& c : std::vector<Cas>{
             {"plugin:opener|open_url", true, "opener", "open_url"},
             {"plugin:opener|open_url|x", true, "opener", "open_url"},
             {"plugin:opener", true, "opener", ""},
             {"plugin:opener|", true, "opener", ""},
             {"plugin:|x", true, "", "x"},
             {"plugin:", true, "", ""},
             {"demarrer_ecoute_oauth", false, "", ""},
             {"Plugin:app|version", false, "", ""},
         }) {
        const NomCommande n = decouper_nom(c.nom);
        EXPECT_EQ(n.est_plugin, c.est_plugin) << c.nom;
        EXPECT_EQ(n.plugin, c.plugin) << c.nom;
        EXPECT_EQ(n.commande, c.commande) << c.nom;
    }
}

// A match covers the whole text and is case-sensitive, and '*' matches any run, including an empty
// one. For "ab*b" against "ab", the literal "ab" and the final "b" cannot share a character, so it
// fails, while "abb" matches. "*a*a*" needs two separate a's.
TEST(MotifJoker, StarMatchesAnyRun) {
    struct Cas {
        const char* motif;
        const char* texte;
        bool attendu;
    };
    for (const Cas& c : std::vector<Cas>{
             {"main", "main", true},   {"main", "Main", false}, {"main", "main2", false},
             {"main", "", false},      {"", "", true},          {"", "a", false},
             {"*", "", true},          {"*", "tout", true},     {"**", "x", true},
             {"m*", "m", true},        {"m*", "main", true},    {"*n", "main", true},
             {"*n", "mai", false},     {"m*n", "mn", true},     {"m*n", "main", true},
             {"m*n", "mainx", false},  {"ab*b", "ab", false},   {"ab*b", "abb", true},
             {"a*b*c", "aXbYc", true}, {"a*b*c", "acb", false}, {"*a*a*", "aa", true},
             {"*a*a*", "a", false},    {"a*a", "a", false},     {"*ab*ab", "abab", true},
         }) {
        EXPECT_EQ(MotifJoker::compiler(c.motif).correspond(c.texte), c.attendu)
            << c.motif << " / " << c.texte;
    }
}

}  // namespace
}  // namespace velmar::autorisations
