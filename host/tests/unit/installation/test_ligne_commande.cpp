// Everything about an installation that needs no file: what the package is, the names, the
// archive entry checks and the installers' command lines.
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "noyau/mise_a_jour/installation.hpp"

namespace {

using namespace velmar::mise_a_jour;

// Builds a byte vector from int literals so that inputs can mix character literals and numbers.
// Each value is narrowed to uint8_t, so only 0 to 255 keep their value.
std::vector<std::uint8_t> octets(std::initializer_list<int> liste) {
    std::vector<std::uint8_t> v;
    for (int o : liste) v.push_back(static_cast<std::uint8_t>(o));
    return v;
}

// Bytes after a recognised prefix do not change the form, as the first, sixth and last accepted
// entries show. The refused list then cuts each prefix short.
TEST(ClassementPaquet, ByTheFirstBytes) {
    const std::vector<std::pair<std::vector<std::uint8_t>, FormePaquet>> reconnus{
        {octets({'P', 'K', 3, 4, 0}), FormePaquet::Zip},
        {octets({'P', 'K', 5, 6}), FormePaquet::Zip},
        {octets({'P', 'K', 7, 8}), FormePaquet::Zip},
        {octets({'P', 'K', '0', '0', 'P', 'K', 3, 4}), FormePaquet::Zip},
        {octets({'M', 'Z'}), FormePaquet::Nsis},
        {octets({'M', 'Z', 0x90, 0}), FormePaquet::Nsis},
        {octets({0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0}), FormePaquet::Msi},
    };
    for (const auto& [entree, forme] : reconnus) {
        const auto r = classer_paquet(entree);
        // ASSERT_TRUE leaves the test before *r is dereferenced on a failure. The streamed size
        // tells which entry failed, since the bytes themselves do not print.
        ASSERT_TRUE(r) << entree.size();
        EXPECT_EQ(*r, forme);
    }
    // Refused inputs include the empty input, each accepted prefix cut by one byte, an unknown
    // pair after the two letters, a lower-case two-letter prefix and an unrelated header. Every
    // refusal must carry the same error text.
    for (const auto& entree :
         {octets({}), octets({'M'}), octets({'P', 'K'}), octets({'P', 'K', 3}),
          octets({'P', 'K', 1, 2}), octets({'P', 'K', '0', '0', 'P', 'K', 3}), octets({'m', 'z'}),
          octets({0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A}), octets({0x7F, 'E', 'L', 'F'})}) {
        const auto r = classer_paquet(entree);
        ASSERT_FALSE(r) << entree.size();
        EXPECT_EQ(r.error(), "invalid updater binary format");
    }
}

TEST(NomsInstallation, TemporaryFolderAndInstallerFile) {
    // Bytes 248 and above are skipped, the rest map onto letters and digits.
    std::vector<std::uint8_t> tirage{0, 255, 25, 26, 248, 61, 62, 247, 1, 2, 3};
    // suivant is captured by reference and wraps with the modulo, so the table keeps cycling if
    // more bytes are asked for than it holds.
    std::size_t suivant = 0;
    const auto aleatoire = [&](std::span<std::uint8_t> s) {
        for (auto& o : s) o = tirage[suivant++ % tirage.size()];
    };
    // After 255 and 248 are dropped, the kept bytes 0, 25, 26, 61, 62 and 247 give A, Z, a, 9, A
    // and 9. That fits each byte being taken modulo 62 over A–Z, a–z and 0–9. Since 248 is 4 × 62,
    // each of the 62 characters comes from exactly four kept byte values.
    EXPECT_EQ(nom_dossier_temporaire("Velmar", "1.6.0", aleatoire), "Velmar-1.6.0-updater-AZa9A9");

    // The dots are escaped so they match literally. regex_match must cover the whole name, so
    // exactly six letters or digits may follow the last dash.
    const std::regex forme("Velmar-1\\.6\\.0-beta\\.1-updater-[A-Za-z0-9]{6}");
    // A fixed-seed linear congruential generator with wrapping unsigned arithmetic. Narrowing bits
    // 16 and up to a byte gives a spread of values that is the same on every run.
    unsigned graine = 7;
    const auto pseudo = [&](std::span<std::uint8_t> s) {
        for (auto& o : s)
            o = static_cast<std::uint8_t>((graine = graine * 1103515245u + 12345u) >> 16);
    };
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(
            std::regex_match(nom_dossier_temporaire("Velmar", "1.6.0-beta.1", pseudo), forme));
    }

    // The installer name has no random part. Only the kind changes it, to .exe for Nsis and .msi
    // for Msi.
    EXPECT_EQ(nom_fichier_installateur("Velmar", "1.6.0", GenreInstallateur::Nsis),
              "Velmar-1.6.0-installer.exe");
    EXPECT_EQ(nom_fichier_installateur("Velmar", "1.6.0", GenreInstallateur::Msi),
              "Velmar-1.6.0-installer.msi");
}

// The match is exact and case-sensitive on the final extension. A name that is only the extension,
// has text after it or ends with a dot gets no kind. "a..exe" is accepted because "a." is left
// before the extension.
TEST(NomsInstallation, InstallerKindByExactExtension) {
    const std::vector<std::pair<const char*, std::optional<GenreInstallateur>>> cas{
        {"Velmar_1.6.0_x64-setup.exe", GenreInstallateur::Nsis},
        {"Velmar_1.6.0_x64_en-US.msi", GenreInstallateur::Msi},
        {"a..exe", GenreInstallateur::Nsis},
        {"setup.EXE", std::nullopt},
        {"setup.Msi", std::nullopt},
        {".exe", std::nullopt},
        {"setup.exe.sig", std::nullopt},
        {"setup.exe.", std::nullopt},
        {"exe", std::nullopt},
        {"..", std::nullopt},
    };
    for (const auto& [nom, genre] : cas) EXPECT_EQ(genre_par_extension(nom), genre) << nom;
}

// Slash and backslash both split. Empty and "." components are dropped, so "./" yields no
// components. ".." is refused only as a whole component, even where it would stay inside the
// folder. A letter-colon first component is refused, while "1:" first or "C:" later passes.
TEST(EntreesZip, NamesThatCouldLandOutsideTheFolderAreRefused) {
    const std::vector<std::pair<const char*, std::vector<std::string>>> acceptes{
        {"setup.exe", {"setup.exe"}},       {"dossier/", {"dossier"}},
        {"a/b/c.exe", {"a", "b", "c.exe"}}, {"a\\b\\c.exe", {"a", "b", "c.exe"}},
        {"./a//b/./c", {"a", "b", "c"}},    {"./", {}},
        {"a/..b/c..", {"a", "..b", "c.."}}, {"1:/x", {"1:", "x"}},
        {"a/C:/x", {"a", "C:", "x"}},
    };
    for (const auto& [nom, composants] : acceptes) {
        const auto r = composants_entree_zip(nom);
        ASSERT_TRUE(r) << nom;
        EXPECT_EQ(*r, composants) << nom;
    }
    // The last name is built with an explicit length so its embedded NUL is kept. It must be
    // refused rather than cut at the NUL.
    for (const std::string& nom : std::vector<std::string>{
             "", "/etc/passwd", "\\Windows\\x.exe", "\\\\serveur\\partage\\x.exe", "C:/x.exe",
             "c:x.exe", "C:", "../x.exe", "..", "a/../../x.exe", "a/../x.exe", "a\\..\\x.exe",
             "a/..", std::string("a.exe\0/../b", 11)}) {
        const auto r = composants_entree_zip(nom);
        ASSERT_FALSE(r) << nom;
        EXPECT_EQ(r.error(), "invalid Zip archive: Invalid file path") << nom;
    }
}

// The cases show that quoting is added for an empty argument, a space, a tab or any slash.
// Backslashes are doubled only before a quote or before the added closing quote, and each quote
// gets a backslash. For example, a\\"b becomes four backslashes, then backslash-quote.
TEST(Echappement, OwnArgumentsForNsis) {
    const std::vector<std::pair<std::string, std::string>> cas{
        {"--ok", "--ok"},
        {"", "\"\""},
        {"deux mots", "\"deux mots\""},
        {"tab\tici", "\"tab\tici\""},
        {"/S", "\"/S\""},
        {"https://exemple.fr/a", "\"https://exemple.fr/a\""},
        {"C:\\dossier\\", "C:\\dossier\\"},
        {"C:\\mon dossier\\", "\"C:\\mon dossier\\\\\""},
        {"dit \"bonjour\"", "\"dit \\\"bonjour\\\"\""},
        {"a\\\"b c", "\"a\\\\\\\"b c\""},
        // A quote outside any quoting still needs its backslash, or the relaunched program would
        // read the argument differently.
        {"--nom=\"x\"", "--nom=\\\"x\\\""},
        {"a\\\\\"b", "a\\\\\\\\\\\"b"},
    };
    for (const auto& [entree, attendu] : cas)
        EXPECT_EQ(echapper_argument_nsis(entree), attendu) << entree;
}

// A tab alone does not cause quoting, but a space or a quote does. For an argument starting with a
// dash, only the part after the first '=' is wrapped. Otherwise the whole argument is wrapped, as
// with "x=y z". Wrappers are two quotes and each inner quote becomes four, already doubled for the
// quoted LAUNCHAPPARGS value built below.
TEST(Echappement, OwnArgumentsForMsi) {
    const std::vector<std::pair<std::string, std::string>> cas{
        {"", "\"\"\"\""},
        {"--ok", "--ok"},
        {"--ok=true", "--ok=true"},
        {"tab\tici", "tab\tici"},
        {"deux mots", "\"\"deux mots\"\""},
        {"--nom=deux mots", "--nom=\"\"deux mots\"\""},
        {"--a=b=c d", "--a=\"\"b=c d\"\""},
        {"--sans egal", "\"\"--sans egal\"\""},
        {"-x=\"y\"", "-x=\"\"\"\"\"\"y\"\"\"\"\"\""},
        {"dit \"oui\"", "\"\"dit \"\"\"\"oui\"\"\"\"\"\""},
        {"x=y z", "\"\"x=y z\"\""},
    };
    for (const auto& [entree, attendu] : cas)
        EXPECT_EQ(echapper_argument_msi(entree), attendu) << entree;
}

// Passive adds /P /R, Quiet adds /S /R and BasicUi adds neither. /UPDATE /ARGS always follow. The
// first own argument (the program path) is dropped, the rest are escaped, and installer arguments
// are appended unescaped, as /D=C:\App shows. The system root plays no part for Nsis.
TEST(LigneCommande, NsisForEachMode) {
    auto l = preparer_lancement(GenreInstallateur::Nsis, "C:\\Temp\\V\\Velmar-1.6.0-installer.exe",
                                ModeInstallation::Passive, {"C:\\Velmar\\velmar.exe"}, {},
                                "C:\\Windows");
    EXPECT_EQ(l.programme, "C:\\Temp\\V\\Velmar-1.6.0-installer.exe");
    EXPECT_EQ(l.arguments, (std::vector<std::string>{"/P", "/R", "/UPDATE", "/ARGS"}));
    // ligne_commande joins the arguments with single spaces.
    EXPECT_EQ(l.ligne_commande(), "/P /R /UPDATE /ARGS");

    l = preparer_lancement(GenreInstallateur::Nsis, "i.exe", ModeInstallation::Quiet,
                           {"velmar", "--profil", "mon travail", ""}, {"/D=C:\\App", "/NCRC"},
                           std::nullopt);
    EXPECT_EQ(l.ligne_commande(),
              "/S /R /UPDATE /ARGS --profil \"mon travail\" \"\" /D=C:\\App /NCRC");

    l = preparer_lancement(GenreInstallateur::Nsis, "i.exe", ModeInstallation::BasicUi, {}, {},
                           std::nullopt);
    EXPECT_EQ(l.ligne_commande(), "/UPDATE /ARGS");
}

// With a system root, the program is msiexec.exe under its System32 folder. Without a root, or
// with the root holding a 0xFF byte below, only the bare name is used. The order is /i, package,
// mode switch, /promptrestart, installer arguments, AUTOLAUNCHAPP=True, then LAUNCHAPPARGS.
// LAUNCHAPPARGS holds the own arguments after the first, escaped for Msi and quoted even when
// empty.
TEST(LigneCommande, MsiWithProgramFromSystemRoot) {
    auto l = preparer_lancement(GenreInstallateur::Msi, "C:\\Temp\\V\\Velmar-1.6.0-installer.msi",
                                ModeInstallation::Passive, {"velmar.exe"}, {}, "C:\\Windows");
    EXPECT_EQ(l.programme, "C:\\Windows\\System32\\msiexec.exe");
    EXPECT_EQ(l.arguments, (std::vector<std::string>{
                               "/i", "C:\\Temp\\V\\Velmar-1.6.0-installer.msi", "/passive",
                               "/promptrestart", "AUTOLAUNCHAPP=True", "LAUNCHAPPARGS=\"\""}));

    l = preparer_lancement(GenreInstallateur::Msi, "p.msi", ModeInstallation::Quiet,
                           {"velmar.exe", "--a=b c", "x"}, {"INSTALLDIR=D:\\V"}, std::nullopt);
    EXPECT_EQ(l.programme, "msiexec.exe");
    EXPECT_EQ(l.ligne_commande(),
              "/i p.msi /quiet /promptrestart INSTALLDIR=D:\\V AUTOLAUNCHAPP=True "
              "LAUNCHAPPARGS=\"--a=\"\"b c\"\" x\"");

    l = preparer_lancement(GenreInstallateur::Msi, "p.msi", ModeInstallation::BasicUi, {}, {},
                           std::string("C:\\Win\xff"));
    EXPECT_EQ(l.programme, "msiexec.exe");
    EXPECT_EQ(l.arguments.at(2), "/qb+");

    // A profile folder with a space must not split the package path.
    l = preparer_lancement(
        GenreInstallateur::Msi,
        "C:\\Users\\Jean Dupont\\AppData\\Local\\Temp\\V\\Velmar-1.6.0-installer.msi",
        ModeInstallation::Passive, {}, {}, std::nullopt);
    // The package path is quoted only when needed. The other paths in this test have no space and
    // stay bare.
    EXPECT_EQ(l.arguments.at(1),
              "\"C:\\Users\\Jean Dupont\\AppData\\Local\\Temp\\V\\Velmar-1.6.0-installer.msi\"");
}

}  // namespace
