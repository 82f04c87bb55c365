/*
 * Tests lire_portee, which turns the JSON scope entries attached to a command's grants into typed
 * lists through a LecturePortee<T> specialisation. EntreeEssai counts every read in lectures and
 * accepts only a single string-valued key, while AutreEntree keeps the raw JSON as a second type
 * over the same data. The tests check entry order, the concatenation of grant scopes followed by
 * the plugin-wide scope, and errors that repeat on every read. They also check that a scope is
 * read once per entry type, with its chunk (morceaux) shared between results, including across
 * threads. lectures is shared state, so tests that count reset it first.
 */
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "noyau/autorisations/autorisations_compilees.hpp"

namespace {

// A scope entry read from {"url": ...} or {"path": ...}; anything else is an error.
struct EntreeEssai {
    std::string cle;
    std::string valeur;
    // The defaulted equality lets EXPECT_EQ compare whole vectors of entries.
    bool operator==(const EntreeEssai&) const = default;
};

// Counts the entries actually read, to see the cache at work.
std::atomic<int> lectures{0};

// The same JSON read as another entry type: it must get its own cache slot.
struct AutreEntree {
    nlohmann::json brut;
};

}  // namespace

// A failure message from lire comes back from lire_portee with the prefix "error deserializing
// scope: ". For example, {"url": 5} gives "invalid type for url".
template <>
struct velmar::autorisations::LecturePortee<EntreeEssai> {
    static tl::expected<EntreeEssai, std::string> lire(const nlohmann::json& v) {
        // The counter goes up before any check, so failed reads count too.
        ++lectures;
        // An empty object, an array, or an object with two keys each fails with "expected one
        // key".
        if (!v.is_object() || v.size() != 1) return tl::unexpected(std::string("expected one key"));
        const std::string& cle = v.begin().key();
        const nlohmann::json& valeur = v.begin().value();
        if (!valeur.is_string()) return tl::unexpected("invalid type for " + cle);
        return EntreeEssai{cle, valeur.get<std::string>()};
    }
};

template <>
struct velmar::autorisations::LecturePortee<AutreEntree> {
    // This reader accepts any JSON and never fails.
    static tl::expected<AutreEntree, std::string> lire(const nlohmann::json& v) {
        return AutreEntree{v};
    }
};

namespace velmar::autorisations {
namespace {

using nlohmann::json;

// On refusal, EXPECT records the failure and an empty list comes back, so the test carries on
// rather than stopping.
std::vector<AccesCommande> acces_de(const Autorisations& l, const std::string& nom) {
    auto r = l.controler(nom, "main", "main", Origine::locale());
    EXPECT_TRUE(r.has_value()) << nom;
    return r ? *r : std::vector<AccesCommande>{};
}

template <class T>
std::vector<T> en_liste(const ListeEntrees<T>& l) {
    return std::vector<T>(l.begin(), l.end());
}

TEST(LecturePortee, OpenUrlReadsTheUrlScopeInOrder) {
    const Autorisations l = autorisations_compilees();
    // The second argument names the plugin whose plugin-wide scope is appended after the grant
    // scopes. The compiled list has none.
    auto portee = l.lire_portee<EntreeEssai>(acces_de(l, "plugin:opener|open_url"), "opener");
    ASSERT_TRUE(portee.has_value()) << portee.error();
    EXPECT_EQ(
        en_liste(portee->autorises),
        (std::vector<EntreeEssai>{
            {"url", "https://*"}, {"url", "http://*"}, {"url", "mailto:*"}, {"url", "tel:*"}}));
    EXPECT_TRUE(portee->refuses.empty());
}

TEST(LecturePortee, OpenPathReadsTheSeventeenPathEntriesInOrder) {
    const Autorisations l = autorisations_compilees();
    auto portee = l.lire_portee<EntreeEssai>(acces_de(l, "plugin:opener|open_path"), "opener");
    ASSERT_TRUE(portee.has_value()) << portee.error();
    const auto entrees = en_liste(portee->autorises);
    ASSERT_EQ(entrees.size(), 17u);
    EXPECT_EQ(entrees.front(), (EntreeEssai{"path", "$DOWNLOAD"}));
    EXPECT_EQ(entrees[1], (EntreeEssai{"path", "$DOWNLOAD/*.pdf"}));
    EXPECT_EQ(entrees.back(), (EntreeEssai{"path", "$DOWNLOAD/*.eml"}));
    EXPECT_TRUE(portee->refuses.empty());
}

TEST(LecturePortee, UnscopedAndApplicationCommandsReadEmptyLists) {
    const Autorisations l = autorisations_compilees();
    for (const std::string nom :
         {"plugin:app|version", "plugin:path|join", "demarrer_ecoute_oauth"}) {
        // For the bare name, the plugin part is empty, and the read still succeeds with empty
        // lists.
        auto portee = l.lire_portee<EntreeEssai>(acces_de(l, nom), decouper_nom(nom).plugin);
        ASSERT_TRUE(portee.has_value()) << nom;
        EXPECT_TRUE(portee->autorises.empty()) << nom;
        EXPECT_TRUE(portee->refuses.empty()) << nom;
    }
}

TEST(LecturePortee, EachScopeIsReadOncePerTypeAndShared) {
    const Autorisations l = autorisations_compilees();
    const auto acces = acces_de(l, "plugin:opener|open_url");
    lectures = 0;
    auto premiere = l.lire_portee<EntreeEssai>(acces);
    auto seconde = l.lire_portee<EntreeEssai>(acces);
    ASSERT_TRUE(premiere && seconde);
    // 4 counts the four URL entries of scope 1 read once. The second call reads nothing and reuses
    // the same single chunk.
    EXPECT_EQ(lectures, 4);
    ASSERT_EQ(premiere->autorises.morceaux().size(), 1u);
    EXPECT_EQ(premiere->autorises.morceaux()[0].get(), seconde->autorises.morceaux()[0].get());

    // The raw first entry shows that AutreEntree got its own parsed list rather than the
    // EntreeEssai chunk.
    auto autre = l.lire_portee<AutreEntree>(acces);
    ASSERT_TRUE(autre.has_value());
    ASSERT_EQ(autre->autorises.size(), 4u);
    EXPECT_EQ(autre->autorises.begin()->brut, json({{"url", "https://*"}}));

    // The shared lists outlive the access list that built them.
    auto gardee = std::move(*premiere);
    { const Autorisations ephemere = autorisations_compilees(); }
    EXPECT_EQ(en_liste(gardee.autorises).size(), 4u);
}

// The grants, in order, are: scope 1 (allow "a", deny "x"), no scope, scope 2 (empty), scope 3
// ("b", "c") and 99. Allow then reads a,b,c, followed by the opener-wide "d". Deny reads x, then
// "y".
TEST(LecturePortee, ConcatenatesGrantScopesThenThePluginWideScope) {
    DonneesAutorisations d;
    d.portees[1] = Portee{{json{{"url", "a"}}}, {json{{"url", "x"}}}};
    d.portees[2] = Portee{{}, {}};
    d.portees[3] = Portee{{json{{"url", "b"}}, json{{"url", "c"}}}, {}};
    d.portees_plugins["opener"] = Portee{{json{{"url", "d"}}}, {json{{"url", "y"}}}};
    const Autorisations l(std::move(d));

    std::vector<AccesCommande> acces(5);
    acces[0].portee = 1;
    acces[2].portee = 2;
    acces[3].portee = 3;
    acces[4].portee = 99;  // names no scope: admits nothing
    auto portee = l.lire_portee<EntreeEssai>(acces, "opener");
    ASSERT_TRUE(portee.has_value()) << portee.error();
    std::vector<std::string> autorises, refuses;
    for (const auto& e : portee->autorises) autorises.push_back(e.valeur);
    for (const auto& e : portee->refuses) refuses.push_back(e.valeur);
    EXPECT_EQ(autorises, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(refuses, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(portee->autorises.size(), 4u);

    // Without a plugin name, only the grant scopes are read: a,b,c makes 3.
    auto sans_plugin = l.lire_portee<EntreeEssai>(acces);
    ASSERT_TRUE(sans_plugin.has_value());
    EXPECT_EQ(sans_plugin->autorises.size(), 3u);
}

TEST(LecturePortee, AnUnreadableEntryFailsTheReadEveryTime) {
    DonneesAutorisations d;
    // Scope 1 fails on its second allow entry. Scope 2 fails on its deny entry [] even though its
    // allow entry reads fine.
    d.portees[1] = Portee{{json{{"url", "https://*"}}, json{{"url", 5}}}, {}};
    d.portees[2] = Portee{{json{{"url", "https://*"}}}, {json::array()}};
    const Autorisations l(std::move(d));
    for (std::uint64_t numero : {1u, 2u}) {
        std::vector<AccesCommande> acces(1);
        acces[0].portee = numero;
        // The second try must give the same error as the first; a failure is never turned into a
        // cached success.
        for (int essai = 0; essai < 2; ++essai) {
            auto portee = l.lire_portee<EntreeEssai>(acces);
            ASSERT_FALSE(portee.has_value());
            EXPECT_EQ(portee.error(), numero == 1
                                          ? "error deserializing scope: invalid type for url"
                                          : "error deserializing scope: expected one key");
        }
    }
}

// Eight threads each run 200 check-and-read rounds on one list. lectures == 17 means that the path
// scope was read once in all. Each thread writes only its own slot in vus, and those slots are
// compared only after every join.
TEST(LecturePortee, ConcurrentChecksAndReadsShareOneTypedScope) {
    const Autorisations l = autorisations_compilees();
    lectures = 0;
    std::vector<const void*> vus(8, nullptr);
    std::vector<std::thread> fils;
    for (std::size_t i = 0; i < vus.size(); ++i) {
        fils.emplace_back([&, i] {
            for (int n = 0; n < 200; ++n) {
                auto acces =
                    l.controler("plugin:opener|open_path", "main", "main", Origine::locale());
                auto portee = l.lire_portee<EntreeEssai>(*acces, "opener");
                vus[i] = portee->autorises.morceaux()[0].get();
            }
        });
    }
    for (auto& f : fils) f.join();
    EXPECT_EQ(lectures, 17);
    for (const void* p : vus) EXPECT_EQ(p, vus[0]);
}

}  // namespace
}  // namespace velmar::autorisations
