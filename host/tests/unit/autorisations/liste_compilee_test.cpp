/*
 * Pins the compiled permission data as seen through donnees(). It checks the exact allowed names
 * and their order, the single grant for window "main" that each name has, the empty deny map and
 * plugin scopes with commandes_propres off, and the two JSON scopes with their entries. Changing
 * the compiled permissions means updating liste_attendue.hpp and these expectations together.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "liste_attendue.hpp"
#include "noyau/autorisations/autorisations_compilees.hpp"

namespace velmar::autorisations {
namespace {

using nlohmann::json;

TEST(ListeCompilee, GrantsExactlyTheNinetyNineCommandsInByteOrder) {
    const Autorisations liste = autorisations_compilees();
    std::vector<std::string> noms;
    // The names come out in the map's own iteration order, which is what the comparison and
    // sortedness check below test.
    for (const auto& [nom, _] : liste.donnees().autorises) noms.push_back(nom);

    EXPECT_EQ(noms, noms_attendus());
    EXPECT_EQ(noms.size(), 99u);
    // memcmp with a length tie-break gives plain byte order, where a shorter prefix comes first,
    // whatever the sign of char.
    EXPECT_TRUE(std::is_sorted(noms.begin(), noms.end(), [](const auto& a, const auto& b) {
        int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
        return c < 0 || (c == 0 && a.size() < b.size());
    }));
}

TEST(ListeCompilee, EachNameHasOneLocalGrantForWindowMain) {
    const Autorisations liste = autorisations_compilees();
    for (const auto& [nom, acces] : liste.donnees().autorises) {
        SCOPED_TRACE(nom);
        ASSERT_EQ(acces.size(), 1u);
        const AccesCommande& a = acces.front();
        ASSERT_EQ(a.fenetres.size(), 1u);
        EXPECT_EQ(a.fenetres.front().source(), "main");
        EXPECT_TRUE(a.vues.empty());
        EXPECT_FALSE(a.url_distante.has_value());
        // Only the two opener commands carry a scope, numbered 1 and 2, which are the keys of
        // portees tested below.
        if (nom == "plugin:opener|open_url") {
            EXPECT_EQ(a.portee, 1u);
        } else if (nom == "plugin:opener|open_path") {
            EXPECT_EQ(a.portee, 2u);
        } else {
            EXPECT_FALSE(a.portee.has_value());
        }
    }
}

TEST(ListeCompilee, NothingDeniedNoPluginScopeNoOwnCommandRules) {
    const Autorisations liste = autorisations_compilees();
    EXPECT_TRUE(liste.donnees().refuses.empty());
    EXPECT_TRUE(liste.donnees().portees_plugins.empty());
    EXPECT_FALSE(liste.donnees().commandes_propres);
}

TEST(ListeCompilee, CarriesTheUrlAndPathScopesWithTheirEntriesInOrder) {
    const Autorisations liste = autorisations_compilees();
    const auto& portees = liste.donnees().portees;
    ASSERT_EQ(portees.size(), 2u);

    const std::vector<json> urls = {
        {{"url", "https://*"}}, {{"url", "http://*"}}, {{"url", "mailto:*"}}, {{"url", "tel:*"}}};
    EXPECT_EQ(portees.at(1).autorises, urls);
    EXPECT_TRUE(portees.at(1).refuses.empty());

    // One bare "$DOWNLOAD" followed by 16 extensions gives the 17 path entries.
    std::vector<json> chemins = {{{"path", "$DOWNLOAD"}}};
    for (const char* ext : {"pdf", "csv", "xlsx", "xls", "docx", "txt", "xml", "ics", "zip", "json",
                            "png", "jpg", "jpeg", "html", "ofx", "eml"})
        chemins.push_back({{"path", std::string("$DOWNLOAD/*.") + ext}});
    EXPECT_EQ(portees.at(2).autorises, chemins);
    EXPECT_TRUE(portees.at(2).refuses.empty());
    for (const auto& entree : portees.at(2).autorises) EXPECT_TRUE(entree.is_object());
}

}  // namespace
}  // namespace velmar::autorisations
