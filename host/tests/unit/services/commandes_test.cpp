/*
 * Checks the GTK services against the permission catalogue on disk. Every command granted by a
 * plugin's default set must be handled and answered exactly once, and an unknown command must be
 * neither handled nor answered. Several refusals must also carry exact texts. The window and
 * web-view services get a real `HoteGtk` with no window; the others get `HoteTest`. A last test
 * checks how `theme_depuis_gtk` reads a GTK theme name and its dark-variant flag.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "hote_test.hpp"
#include "plateforme/gtk/hote_gtk.hpp"
#include "plateforme/gtk/services/service_application.hpp"
#include "plateforme/gtk/services/service_fenetre.hpp"
#include "plateforme/gtk/services/service_image.hpp"
#include "plateforme/gtk/services/service_menu.hpp"
#include "plateforme/gtk/services/service_vue.hpp"

namespace velmar::services {
namespace {

using pont::Json;
using test::Appel;

// The commands that the default set of a plugin grants, read from the permission catalogue.
std::vector<std::string> commandes_accordees(const std::string& plugin) {
    // `VELMAR_RACINE` is a build-time macro; the catalogue lives at
    // host/permissions/plugins/<plugin>.json.
    const auto chemin = std::filesystem::path(VELMAR_RACINE) / "host" / "permissions" / "plugins" /
                        (plugin + ".json");
    // `Json::parse` throws on a missing or malformed file, which fails the test that called this.
    const Json catalogue = Json::parse(std::ifstream(chemin));
    std::vector<std::string> commandes;
    // Only sets named "default" count. Each permission name in such a set is looked up among the
    // catalogue's permissions, and that permission's "autorise" list is appended; a missing list
    // counts as empty. A name with no matching permission adds nothing, and a command granted
    // twice is tested twice.
    for (const auto& ensemble : catalogue.at("ensembles")) {
        if (ensemble.at("nom") != "default") continue;
        for (const auto& nom : ensemble.at("permissions"))
            for (const auto& permission : catalogue.at("permissions"))
                if (permission.at("nom") == nom)
                    for (const auto& commande : permission.value("autorise", Json::array()))
                        commandes.push_back(commande);
    }
    return commandes;
}

// No window exists here: the window and web-view commands answer that theirs is missing, which is
// enough to show that each granted command is known to its service.
class CommandesAccordees : public ::testing::Test {
  protected:
    test::HoteTest hote_test;
    // Built from a default configuration and never given a window, so window and web-view commands
    // reach their "not found" answers.
    plateforme::gtk::HoteGtk hote{configuration::ConfigurationHote{}};
};

TEST_F(CommandesAccordees, ChaqueCommandeAccordeeEstConnueEtRepondUneFois) {
    // Each service keeps a reference to one of the fixture's hosts, which outlive this local
    // vector.
    std::vector<std::unique_ptr<pont::Service>> services;
    services.push_back(std::make_unique<ServiceFenetre>(hote));
    services.push_back(std::make_unique<ServiceVue>(hote));
    services.push_back(std::make_unique<ServiceApplication>(hote_test));
    services.push_back(std::make_unique<ServiceImage>(hote_test));
    services.push_back(std::make_unique<ServiceMenu>(hote_test));
    for (const auto& service : services) {
        // The service's name is both the catalogue file name and the plugin part of each call's
        // name.
        const std::string plugin(service->nom());
        const auto commandes = commandes_accordees(plugin);
        // Stops this test when the default set grants nothing, since the loop below would then
        // prove nothing for that plugin.
        ASSERT_FALSE(commandes.empty()) << plugin;
        for (const auto& commande : commandes) {
            // The arguments are empty on purpose: a command that needs arguments answers with an
            // error, and that still counts as its one answer.
            Appel appel(plugin, commande, Json::object());
            EXPECT_TRUE(service->traiter(appel.invocation)) << plugin << "|" << commande;
            EXPECT_TRUE(appel.repondu()) << plugin << "|" << commande;
        }
        // An unlisted name must make `traiter` return false without answering.
        Appel inconnue(plugin, "faire_autre_chose", Json::object());
        EXPECT_FALSE(service->traiter(inconnue.invocation)) << plugin;
        EXPECT_FALSE(inconnue.repondu()) << plugin;
    }
}

TEST_F(CommandesAccordees, MenusEtCommandesMobilesRefusentAvecLeurTexte) {
    ServiceMenu menu(hote_test);
    for (const auto& commande : commandes_accordees("menu")) {
        // Every granted menu command, given a rid, must answer with the same refusal text.
        Appel appel("menu", commande, {{"rid", 1}});
        menu.traiter(appel.invocation);
        EXPECT_EQ(appel.json(), "native menus are not available in this host") << commande;
    }
    ServiceFenetre fenetre(hote);
    // The loop variable is a `std::string` so that `commande + "..."` below concatenates strings
    // rather than adding to a pointer.
    for (const std::string commande : {"activity_name", "scene_identifier"}) {
        Appel appel("window", commande, Json::object());
        fenetre.traiter(appel.invocation);
        EXPECT_FALSE(appel.succes());
        EXPECT_EQ(appel.json(), commande + " is not available on this platform");
    }
}

// A label naming no window, a label of the wrong JSON type, and a web-view lookup with no label,
// which the expected text shows defaults to "main".
TEST_F(CommandesAccordees, FenetreInconnueEtLabelMalForme) {
    ServiceFenetre fenetre(hote);
    Appel absente("window", "inner_size", {{"label", "autre"}});
    fenetre.traiter(absente.invocation);
    EXPECT_EQ(absente.json(), "window autre not found");
    Appel mal_forme("window", "title", {{"label", 3}});
    fenetre.traiter(mal_forme.invocation);
    // `rfind(prefix, 0)` can only match at position 0, so this checks that the text starts with
    // the prefix; the rest of the text is not fixed.
    EXPECT_EQ(
        mal_forme.json().get<std::string>().rfind("invalid args `label` for command `title`: ", 0),
        0u)
        << mal_forme.json();
    ServiceVue vue(hote);
    Appel vue_absente("webview", "webview_size", Json::object());
    vue.traiter(vue_absente.invocation);
    EXPECT_EQ(vue_absente.json(), "webview main not found");
}

// The cases expect the dark-variant flag alone to force dark. Otherwise a name reads as dark when
// "dark", in any case, is a piece set off by '-' or ':', as in "Arc-Dark-solid". "Darkroom" stays
// light because its "Dark" is not set off, and an empty name is light.
TEST(ThemeGtk, SombreParVarianteOuParNom) {
    struct Cas {
        const char* nom;
        bool variante;
        const char* attendu;
    };
    for (const auto& cas :
         {Cas{"Adwaita", false, "light"}, Cas{"Adwaita", true, "dark"},
          Cas{"Adwaita-dark", false, "dark"}, Cas{"Adwaita:dark", false, "dark"},
          Cas{"Arc-Dark-solid", false, "dark"}, Cas{"HighContrast", false, "light"},
          Cas{"Adwaita:light", false, "light"}, Cas{"Darkroom", false, "light"},
          Cas{"", false, "light"}})
        EXPECT_EQ(theme_depuis_gtk(cas.nom, cas.variante), cas.attendu) << cas.nom;
}

}  // namespace
}  // namespace velmar::services
