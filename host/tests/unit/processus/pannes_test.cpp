// When a helper process that keeps ending is no longer started again.
#include <gtest/gtest.h>

#include <vector>

#include "noyau/processus/pannes_rapprochees.hpp"

namespace {

using std::chrono::seconds;
using velmar::processus::PannesRapprochees;

// Each case replays crash times against a counter allowing three within one minute. A crash
// exactly 60 s earlier no longer counts, so 0, 30, 60 does not stop but 61 does (30, 60 and 61
// fall within 31 s), and once the limit is reached every further close crash stops too.
TEST(PannesRapprochees, LaTroisiemeEnMoinsDUneMinuteArrete) {
    struct Cas {
        const char* nom;
        std::vector<int> instants;  // seconds
        std::vector<bool> arrets;
    };
    const std::vector<Cas> cas = {
        {"three in a row", {0, 1, 2}, {false, false, true}},
        {"the first leaves the minute", {0, 30, 60, 61}, {false, false, false, true}},
        {"spaced out", {0, 60, 120, 180, 240}, {false, false, false, false, false}},
        {"after a stop, the next one too", {0, 10, 20, 25}, {false, false, true, true}},
        {"just within", {0, 59, 59}, {false, false, true}},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // A fresh counter for each case, so no crash carries over from one case to the next.
        PannesRapprochees pannes(3, std::chrono::minutes(1));
        // The origin sits 1000 hours past the clock's epoch, so every instant in the cases lies
        // well after it.
        const PannesRapprochees::Horloge::time_point origine{std::chrono::hours(1000)};
        std::vector<bool> arrets;
        // Times are noted in increasing order; each call's result says whether starting again must
        // stop.
        for (const int s : c.instants) arrets.push_back(pannes.noter(origine + seconds(s)));
        EXPECT_EQ(arrets, c.arrets);
    }
}

}  // namespace
