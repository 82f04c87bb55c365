// The installation itself: the package unpacked into a new temporary folder and the installer
// handed to a recording starter.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

#include "fabrique_zip.hpp"
#include "plateforme/posix/mise_a_jour/archive_zip.hpp"
#include "plateforme/posix/mise_a_jour/installation.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velmar::mise_a_jour;
using essai::EntreeFabrique;
using essai::fabriquer_zip;
using namespace std::string_literals;

// One start request captured by the recording starter.
struct Lancement {
    std::string programme;
    std::vector<std::string> arguments;
};

std::string lire(const fs::path& chemin) {
    std::ifstream flux(chemin, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(flux), {});
}

std::vector<std::uint8_t> vers_octets(std::string_view texte) {
    return std::vector<std::uint8_t>(texte.begin(), texte.end());
}

// Each test gets its own system temporary folder, so what an installation leaves (or must not
// leave) is visible.
class Installation : public ::testing::Test {
  protected:
    // TMPDIR points at a folder named after the process id and test name, so runs and tests do not
    // collide. The installer then creates its temporary folder there.
    void SetUp() override {
        if (const char* ancien = std::getenv("TMPDIR")) ancien_tmpdir_ = ancien;
        racine_ = fs::temp_directory_path() /
                  ("installation-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(racine_);
        fs::create_directories(racine_ / "tmp");
        setenv("TMPDIR", (racine_ / "tmp").c_str(), 1);
        // With SYSTEMROOT unset, msiexec is named bare, as ZipWithAnMsiUsesMsiexec expects.
        unsetenv("SYSTEMROOT");
    }

    // Restores TMPDIR as it was, or removes it if it was unset, so later tests see the usual
    // temporary folder.
    void TearDown() override {
        if (ancien_tmpdir_) {
            setenv("TMPDIR", ancien_tmpdir_->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        fs::remove_all(racine_);
    }

    ContexteInstallation contexte() {
        ContexteInstallation c;
        c.version = "1.6.0";
        c.arguments_courants = {"/opt/velmar/velmar"};
        // Records each start instead of running anything and always reports success.
        c.lanceur =
            [this](const std::string& programme,
                   const std::vector<std::string>& arguments) -> tl::expected<void, std::string> {
            lancements_.push_back({programme, arguments});
            return {};
        };
        return c;
    }

    // Each temporary folder the installation created.
    std::vector<fs::path> dossiers_temporaires() const {
        std::vector<fs::path> dossiers;
        for (const auto& e : fs::directory_iterator(racine_ / "tmp")) dossiers.push_back(e.path());
        return dossiers;
    }

    fs::path racine_;
    std::optional<std::string> ancien_tmpdir_;
    std::vector<Lancement> lancements_;
};

// The package is written into a new folder named "Velmar-" plus the version plus "-updater-" and
// six random characters. Only its owner may read, write or enter it. Passive mode passes "/P" in
// the installer arguments.
TEST_F(Installation, NsisPackageInPassiveModeStartsTheInstallerWithFourItems) {
    const std::string paquet = "MZ\x90\0 installer program"s;
    ASSERT_TRUE(installer(vers_octets(paquet), contexte()));

    const auto dossiers = dossiers_temporaires();
    ASSERT_EQ(dossiers.size(), 1u);
    EXPECT_TRUE(std::regex_match(dossiers[0].filename().string(),
                                 std::regex("Velmar-1\\.6\\.0-updater-[A-Za-z0-9]{6}")));
    EXPECT_EQ(fs::status(dossiers[0]).permissions() & fs::perms::all, fs::perms::owner_all);

    ASSERT_EQ(lancements_.size(), 1u);
    EXPECT_EQ(lancements_[0].programme, (dossiers[0] / "Velmar-1.6.0-installer.exe").string());
    EXPECT_EQ(lancements_[0].arguments, (std::vector<std::string>{"/P", "/R", "/UPDATE", "/ARGS"}));
    EXPECT_EQ(lire(lancements_[0].programme), paquet);
}

TEST_F(Installation, MsiPackageGoesThroughMsiexec) {
    const std::string paquet = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 msi";
    auto c = contexte();
    // Only the arguments after the program path are passed on, so only "--plein ecran" appears in
    // LAUNCHAPPARGS.
    c.arguments_courants = {"/opt/velmar/velmar", "--plein ecran"};
    // With SYSTEMROOT set, msiexec is located under its System32 folder.
    setenv("SYSTEMROOT", "C:\\Windows", 1);
    ASSERT_TRUE(installer(vers_octets(paquet), c));

    ASSERT_EQ(lancements_.size(), 1u);
    const auto chemin = dossiers_temporaires().at(0) / "Velmar-1.6.0-installer.msi";
    EXPECT_EQ(lancements_[0].programme, "C:\\Windows\\System32\\msiexec.exe");
    // The argument holding a space is wrapped in doubled quotes inside LAUNCHAPPARGS's own quotes.
    EXPECT_EQ(lancements_[0].arguments,
              (std::vector<std::string>{"/i", chemin.string(), "/passive", "/promptrestart",
                                        "AUTOLAUNCHAPP=True",
                                        "LAUNCHAPPARGS=\"\"\"--plein ecran\"\"\""}));
    EXPECT_EQ(lire(chemin), paquet);
}

TEST_F(Installation, ZipPackageStartsTheFirstInstallerOfTheExtractedFolder) {
    const auto paquet = fabriquer_zip({
        {"LISEZMOI.txt", "notes"},
        {"outils/", ""},
        {"outils/aide.exe", "MZ nested"},
        {"Velmar_1.6.0_x64-setup.exe", "MZ the installer"},
    });
    auto c = contexte();
    // Quiet mode passes "/S" where passive passed "/P", and the extra installer arguments go after
    // the fixed ones.
    c.mode = ModeInstallation::Quiet;
    c.arguments_installateur = {"/NCRC"};
    ASSERT_TRUE(installer(paquet, c));

    const auto dossier = dossiers_temporaires().at(0);
    // Every entry is extracted, not only the installer.
    EXPECT_EQ(lire(dossier / "LISEZMOI.txt"), "notes");
    EXPECT_EQ(lire(dossier / "outils" / "aide.exe"), "MZ nested");
    ASSERT_EQ(lancements_.size(), 1u);
    // Only a top-level installer is started: "outils/aide.exe" is nested and "LISEZMOI.txt" is not
    // an installer.
    EXPECT_EQ(lancements_[0].programme, (dossier / "Velmar_1.6.0_x64-setup.exe").string());
    EXPECT_EQ(lancements_[0].arguments,
              (std::vector<std::string>{"/S", "/R", "/UPDATE", "/ARGS", "/NCRC"}));
}

TEST_F(Installation, ZipWithAnMsiUsesMsiexec) {
    ASSERT_TRUE(installer(fabriquer_zip({{"Velmar_1.6.0_x64_fr-FR.msi", "msi"}}), contexte()));
    ASSERT_EQ(lancements_.size(), 1u);
    EXPECT_EQ(lancements_[0].programme, "msiexec.exe");
    EXPECT_EQ(lancements_[0].arguments.at(1),
              (dossiers_temporaires().at(0) / "Velmar_1.6.0_x64_fr-FR.msi").string());
}

TEST_F(Installation, RefusalsLeaveNoFolderAndStartNothing) {
    struct Cas {
        const char* quoi;
        std::vector<std::uint8_t> paquet;
        std::string texte;
    };
    // No installer is found for "setup.EXE" (upper-case extension), "outils/aide.exe" (nested) or
    // ".exe" (empty stem). Any entry name that leaves the folder, is absolute or names a drive
    // fails the whole archive, even after a valid entry.
    const std::vector<Cas> cas{
        {"no installer in the zip",
         fabriquer_zip(
             {{"setup.EXE", "MZ"}, {"outils/", ""}, {"outils/aide.exe", "MZ"}, {".exe", "MZ"}}),
         "binary for the current target not found in the archive"},
        {"empty zip", fabriquer_zip({}), "binary for the current target not found in the archive"},
        {"not a package", vers_octets("#!/bin/sh\n"), "invalid updater binary format"},
        {"a single byte", vers_octets("M"), "invalid updater binary format"},
        {"parent folder", fabriquer_zip({{"setup.exe", "MZ"}, {"../setup.exe", "MZ evil"}}),
         "invalid Zip archive: Invalid file path"},
        {"deep parent folder", fabriquer_zip({{"a/b/../../../setup.exe", "MZ evil"}}),
         "invalid Zip archive: Invalid file path"},
        {"backslash parent", fabriquer_zip({{"..\\setup.exe", "MZ evil"}}),
         "invalid Zip archive: Invalid file path"},
        {"absolute name", fabriquer_zip({{"/tmp/setup.exe", "MZ evil"}}),
         "invalid Zip archive: Invalid file path"},
        {"drive name", fabriquer_zip({{"C:\\Windows\\setup.exe", "MZ evil"}}),
         "invalid Zip archive: Invalid file path"},
        {"link", fabriquer_zip({{"lien", "../..", 0120777}, {"lien/setup.exe", "MZ evil"}}),
         "unsupported Zip archive: symbolic links are not extracted"},
        {"link alone", fabriquer_zip({{"setup.exe", "/bin/sh", 0120777}}),
         "unsupported Zip archive: symbolic links are not extracted"},
        {"broken zip", vers_octets("PK\x03\x04 not really an archive"),
         "invalid Zip archive: Not a zip archive"},
    };
    for (const auto& c : cas) {
        const auto r = installer(c.paquet, contexte());
        ASSERT_FALSE(r) << c.quoi;
        EXPECT_EQ(r.error(), c.texte) << c.quoi;
        // A refused package leaves no temporary folder behind.
        EXPECT_TRUE(dossiers_temporaires().empty()) << c.quoi;
        // The checks after the loop confirm that no file escaped the test's folder.
        EXPECT_FALSE(fs::exists(racine_ / "setup.exe")) << c.quoi;
    }
    EXPECT_TRUE(lancements_.empty());
    // Only the test's own folder holds anything: nothing was written beside it.
    std::vector<fs::path> racine;
    for (const auto& e : fs::directory_iterator(racine_)) racine.push_back(e.path().filename());
    EXPECT_EQ(racine, std::vector<fs::path>{"tmp"});
}

TEST_F(Installation, BrokenEntryDataFailsWithTheZipText) {
    auto paquet = fabriquer_zip({{"setup.exe", "MZ installer"}});
    // The fixed local header is 30 bytes and "setup.exe" is 9, so byte 39 is the first data byte.
    // Flipping byte 42 breaks the checksum without touching the headers.
    paquet[30 + 9 + 3] ^= 0xFF;  // inside the stored data: the checksum no longer matches
    const auto r = installer(paquet, contexte());
    ASSERT_FALSE(r);
    // rfind at position 0 equals 0 only when the text starts with the prefix.
    EXPECT_EQ(r.error().rfind("invalid Zip archive: ", 0), 0u) << r.error();
    EXPECT_TRUE(dossiers_temporaires().empty());
}

TEST_F(Installation, UnusableTemporaryFolderGivesTheSystemText) {
    // A TMPDIR that does not exist fails before anything is started, with the system's error text.
    setenv("TMPDIR", (racine_ / "absent").c_str(), 1);
    const auto r = installer(vers_octets("MZ"), contexte());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
}

TEST_F(Installation, AFailingStarterIsNotExamined) {
    auto c = contexte();
    int appels = 0;
    c.lanceur = [&](const std::string&,
                    const std::vector<std::string>&) -> tl::expected<void, std::string> {
        ++appels;
        return tl::unexpected(std::string("Exec format error (os error 8)"));
    };
    // The installer's result does not depend on whether the starter succeeded, only that it was
    // called once.
    EXPECT_TRUE(installer(vers_octets("MZ"), c));
    EXPECT_EQ(appels, 1);
}

TEST_F(Installation, DuplicateEntriesKeepTheLastContent) {
    ASSERT_TRUE(installer(fabriquer_zip({{"setup.exe", "MZ first"}, {"setup.exe", "MZ second"}}),
                          contexte()));
    // A later entry of the same name overwrites the earlier one's content.
    EXPECT_EQ(lire(lancements_.at(0).programme), "MZ second");
}

TEST(LanceurReel, StartsTheProgramDirectlyWithoutAShell) {
    const fs::path dossier = fs::temp_directory_path() / ("lanceur-" + std::to_string(getpid()));
    fs::create_directories(dossier);
    // Through a shell, ";" and "$(...)" would run something; here they are one file's name.
    const fs::path cible = dossier / "a b;touch $(echo x)";
    // lancer_programme starts the program without waiting for it, so the test polls up to 200 × 10
    // ms for the file to appear.
    ASSERT_TRUE(lancer_programme("/usr/bin/touch", {cible.string()}));
    for (int i = 0; i < 200 && !fs::exists(cible); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(fs::exists(cible));
    EXPECT_FALSE(fs::exists(dossier / "x"));
    fs::remove_all(dossier);

    // Unlike installer, lancer_programme reports a failed start.
    const auto r = lancer_programme("/nonexistent/installer.exe", {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
}

}  // namespace
