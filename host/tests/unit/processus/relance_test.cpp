// Starting the program file again: the file standing at the path now, or a reason.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../dossier_temporaire.hpp"
#include "plateforme/posix/processus/relance.hpp"

namespace {

namespace fs = std::filesystem;
using velmar::processus::programme_en_cours;
using velmar::processus::relancer;

// A fresh temporary directory for each test. `dossier_` is declared after `temporaire_`, so it is
// initialised from a directory that already exists; swapping the two would read an unbuilt member.
class Relance : public ::testing::Test {
  protected:
    velmar::essai::DossierTemporaire temporaire_{"velmar-relance"};
    const fs::path dossier_ = temporaire_.chemin;
};

TEST_F(Relance, LeProgrammeEstLanceAvecLesArguments) {
    const auto programme = dossier_ / "velmar";
    const auto trace = dossier_ / "trace";
    // The script writes $0 and each argument, each followed by '|', into the file named by its
    // first argument. $0 is the script path the kernel hands to the shell, not the "velmar" given
    // as argv[0], which is why the expected text starts with the program path. "deux mots" must
    // come back as one argument.
    std::ofstream(programme) << "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" > \"$1\"\n";
    // Without an execute bit the start fails, as the next test shows.
    fs::permissions(programme, fs::perms::owner_all);
    ASSERT_TRUE(relancer(programme.string(), {"velmar", trace.string(), "deux mots"}));
    // The relaunched process runs on its own, so this polls for up to 500 × 10 ms = 5 s until the
    // trace file has content.
    for (int i = 0; i < 500 && (!fs::exists(trace) || fs::is_empty(trace)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream flux(trace);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(flux), {}),
              programme.string() + "|" + trace.string() + "|deux mots|");
}

// The error reads path, system message, then "(os error N)": a missing file gives error 2, and a
// file written by ofstream, which has no execute bit, gives error 13.
TEST_F(Relance, UnFichierAbsentOuNonExecutableDitPourquoi) {
    const auto absent = (dossier_ / "velmar").string();
    auto r = relancer(absent, {"velmar"});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), absent + ": No such file or directory (os error 2)");
    std::ofstream(dossier_ / "texte") << "pas un programme";
    r = relancer((dossier_ / "texte").string(), {"texte"});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), (dossier_ / "texte").string() + ": Permission denied (os error 13)");
}

TEST(ProgrammeEnCours, LeFichierDuProcessus) {
    // Compared with the canonical path, so the result is the resolved program file rather than a
    // link.
    EXPECT_EQ(fs::path(programme_en_cours()), fs::canonical("/proc/self/exe"));
}

}  // namespace
