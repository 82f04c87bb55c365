/*
 * Reads every plugin's permission file from host/permissions/plugins and checks the catalogue
 * against fixed expectations. Each plugin must have its exact command count, an allow- and a deny-
 * permission per command, and the catalogue a total of 345. Each plugin's single default set must
 * match names derived from `noms_attendus()`, except opener and process, whose sets are listed by
 * hand. Only opener's allow-default-urls may carry a scope, and its URL list is fixed.
 */
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "liste_attendue.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path dossier_permissions = fs::path(VELMAR_RACINE) / "host" / "permissions";

// `json::parse` throws on malformed JSON, which fails the calling test.
json lire(const fs::path& chemin) {
    std::ifstream flux(chemin);
    return json::parse(flux);
}

// Keyed by file stem, so window.json is "window"; files without a .json extension are ignored.
std::map<std::string, json> plugins() {
    std::map<std::string, json> tous;
    for (const auto& e : fs::directory_iterator(dossier_permissions / "plugins"))
        if (e.path().extension() == ".json") tous[e.path().stem().string()] = lire(e.path());
    return tous;
}

// Turns "open_url" into "open-url" to match permission names.
std::string en_tirets(std::string commande) {
    for (char& c : commande)
        if (c == '_') c = '-';
    return commande;
}

TEST(Catalogue, HoldsThreeHundredFortyFivePermissions) {
    // The counts sum to 172 commands. 172 allow plus 172 deny, plus opener's allow-default-urls,
    // gives the total of 345.
    const std::map<std::string, std::size_t> commandes_par_plugin = {
        {"app", 15},    {"event", 4},     {"image", 5},   {"menu", 22},
        {"path", 8},    {"resources", 1}, {"tray", 12},   {"webview", 18},
        {"window", 78}, {"opener", 3},    {"process", 2}, {"updater", 4}};
    const auto tous = plugins();
    ASSERT_EQ(tous.size(), commandes_par_plugin.size());

    std::size_t total = 0;
    for (const auto& [plugin, doc] : tous) {
        SCOPED_TRACE(plugin);
        std::set<std::string> commandes;
        std::set<std::string> noms;
        for (const json& p : doc.at("permissions")) {
            noms.insert(p.at("nom").get<std::string>());
            // A permission without "autorise" adds no commands; the set merges commands named by
            // several permissions.
            for (const json& c : p.value("autorise", json::array())) commandes.insert(c);
        }
        // The set only matches the array size when no permission name repeats.
        ASSERT_EQ(noms.size(), doc.at("permissions").size()) << "duplicate permission";
        ASSERT_EQ(commandes.size(), commandes_par_plugin.at(plugin));
        // Exactly one allow- and one deny- per command, plus the opener's default URLs.
        for (const auto& c : commandes) {
            EXPECT_TRUE(noms.count("allow-" + en_tirets(c))) << c;
            EXPECT_TRUE(noms.count("deny-" + en_tirets(c))) << c;
        }
        EXPECT_EQ(noms.size(), 2 * commandes.size() + (plugin == "opener" ? 1 : 0));
        total += noms.size();
    }
    EXPECT_EQ(total, 345u);
}

TEST(Catalogue, DefaultSetsMatchTheGrantedRowsAndTheOpenerAndProcessSets) {
    std::map<std::string, std::set<std::string>> attendus;
    for (const auto& nom : noms_attendus()) {
        const auto barre = nom.find('|');
        // Each expected name is read as a 7-character prefix, the plugin, a '|', then the command.
        const std::string plugin = nom.substr(7, barre - 7);
        if (plugin != "opener" && plugin != "process")
            attendus[plugin].insert("allow-" + en_tirets(nom.substr(barre + 1)));
    }
    attendus["opener"] = {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"};
    attendus["process"] = {"allow-restart", "allow-exit"};

    for (const auto& [plugin, doc] : plugins()) {
        SCOPED_TRACE(plugin);
        ASSERT_EQ(doc.at("ensembles").size(), 1u);
        const json& defaut = doc.at("ensembles").at(0);
        EXPECT_EQ(defaut.at("nom"), "default");
        // Compared as sets, so order in the file does not matter.
        EXPECT_EQ(defaut.at("permissions").get<std::set<std::string>>(), attendus.at(plugin));
    }
}

TEST(Catalogue, OnlyTheDefaultUrlsPermissionCarriesAScope) {
    for (const auto& [plugin, doc] : plugins()) {
        for (const json& p : doc.at("permissions")) {
            if (!p.contains("portee")) continue;
            EXPECT_EQ(plugin, "opener");
            EXPECT_EQ(p.at("nom"), "allow-default-urls");
            EXPECT_FALSE(p.contains("autorise"));
            // Compared as a JSON array, so the order of the four URLs matters.
            EXPECT_EQ(p.at("portee").at("autorise"),
                      json::parse(R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},)"
                                  R"({"url":"https://*"}])"));
        }
    }
}

}  // namespace
