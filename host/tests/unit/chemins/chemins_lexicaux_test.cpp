// Path rules that never look at the disk: this system's (POSIX) and the Windows ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "noyau/chemins/chemin_posix.hpp"
#include "noyau/chemins/chemin_windows.hpp"
#include "noyau/chemins/nom_telechargement.hpp"

namespace posix = velmar::chemins::posix;
namespace windows = velmar::chemins::windows;

namespace {

struct CasJoindre {
    std::vector<std::string> elements;
    std::string attendu;
};

// joindre concatenates the elements with '/' and then normalises. For {"a","../..","b"},
// "a/../../b" becomes "../b". Empty elements vanish, no elements at all gives ".", and ".." at the
// root stays at "/".
TEST(CheminsPosix, JoindreSuitLaRegleDeConcatenationPuisNormalise) {
    const std::vector<CasJoindre> cas = {
        {{"/x", "a.pdf"}, "/x/a.pdf"},
        {{"/x/", "a.pdf"}, "/x/a.pdf"},
        {{"/x", "..", "a.pdf"}, "/a.pdf"},
        {{}, "."},
        {{"", ""}, "."},
        {{"/x", "", "a.pdf"}, "/x/a.pdf"},
        {{"/x", ".", "./b", "c/"}, "/x/b/c"},
        {{"/", ".."}, "/"},
        {{"a", "../..", "b"}, "../b"},
        // Concatenation, not replacement: an absolute element does not restart the path.
        {{"a", "/b"}, "a/b"},
        {{"/home/u/T\xC3\xA9l\xC3\xA9"
          "chargements",
          "Facture.PDF"},
         "/home/u/T\xC3\xA9l\xC3\xA9"
         "chargements/Facture.PDF"},
    };
    for (const auto& c : cas) EXPECT_EQ(posix::joindre(c.elements), c.attendu) << c.attendu;
}

TEST(CheminsPosix, NormaliserResoudreEtComposants) {
    // Runs of '/' and "." collapse and a trailing '/' goes. A relative path keeps its leading
    // "..", while an absolute one stops at "/".
    EXPECT_EQ(posix::normaliser(""), ".");
    EXPECT_EQ(posix::normaliser("//a//./b/../c/"), "/a/c");
    EXPECT_EQ(posix::normaliser("../../a"), "../../a");
    EXPECT_EQ(posix::normaliser("a/.."), ".");
    EXPECT_EQ(posix::normaliser("/../.."), "/");

    // Unlike joindre, an absolute element restarts the path; the working directory is used only
    // when no element is absolute.
    EXPECT_EQ(posix::resoudre({"a", "b"}, "/cwd"), "/cwd/a/b");
    EXPECT_EQ(posix::resoudre({"a", "/b", "c"}, "/cwd"), "/b/c");
    EXPECT_EQ(posix::resoudre({}, "/cwd"), "/cwd");
    EXPECT_EQ(posix::resoudre({"/b", "..", ".."}, "/cwd"), "/");

    EXPECT_TRUE(posix::est_absolu("/a"));
    EXPECT_FALSE(posix::est_absolu("a/b"));
    EXPECT_FALSE(posix::est_absolu(""));

    // A trailing '/' is ignored. A name whose only dot is the leading one has no extension, while
    // a trailing dot gives extension ".".
    struct Cas {
        std::string chemin, base, dossier, extension;
    };
    const std::vector<Cas> cas = {
        {"/a/b/c.pdf", "c.pdf", "/a/b", ".pdf"},
        {"/a/b/", "b", "/a", ""},
        {"c.tar.gz", "c.tar.gz", ".", ".gz"},
        {"/", "", "/", ""},
        {"", "", ".", ""},
        {"/a", "a", "/", ""},
        {"a//b", "b", "a", ""},
        {".bashrc", ".bashrc", ".", ""},
        {"a/..", "..", "a", ""},
        {"fin.", "fin.", ".", "."},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(posix::nom_base(c.chemin), c.base) << c.chemin;
        EXPECT_EQ(posix::nom_dossier(c.chemin), c.dossier) << c.chemin;
        EXPECT_EQ(posix::extension(c.chemin), c.extension) << c.chemin;
    }
    // The suffix is removed only when something is left before it.
    EXPECT_EQ(posix::nom_base("/a/c.pdf", ".pdf"), "c");
    EXPECT_EQ(posix::nom_base("/a/.pdf", ".pdf"), ".pdf");  // the suffix is the whole name
}

// Output separators are always '\', and '/' is accepted on input. ".." cannot climb above a drive
// root or above the \\server\share root.
TEST(CheminsWindows, JoindreDonneLesExemplesAttendus) {
    const std::vector<CasJoindre> cas = {
        {{"C:\\x", "a.pdf"}, "C:\\x\\a.pdf"},
        {{"C:\\x\\", "a.pdf"}, "C:\\x\\a.pdf"},
        {{"C:\\x", "..", "a.pdf"}, "C:\\a.pdf"},
        {{}, "."},
        {{"C:/x/", "./b", "c"}, "C:\\x\\b\\c"},
        {{"C:\\", "..", ".."}, "C:\\"},
        {{"\\\\serveur\\partage", "..", "a"}, "\\\\serveur\\partage\\a"},
        // A verbatim prefix goes when the rest is a plain drive path...
        {{"\\\\?\\C:\\Users\\nom\\Downloads", "f.pdf"}, "C:\\Users\\nom\\Downloads\\f.pdf"},
        // ...and stays when dropping it would name another file.
        {{"\\\\?\\C:\\x", "CON"}, "\\\\?\\C:\\x\\CON"},
        {{"\\\\?\\UNC\\serveur\\partage", "a"}, "\\\\?\\UNC\\serveur\\partage\\a"},
    };
    for (const auto& c : cas) EXPECT_EQ(windows::joindre(c.elements), c.attendu) << c.attendu;
}

// The prefix goes only for "\\?\" followed by a drive-letter root. The remaining path may be at
// most 260 bytes: "C:\" (3) + 130 + '\' (1) + 126 = 260 passes, and 127 at the end fails. Each
// component may be at most 255 bytes. Reserved device names (nul, Com7.txt, LPT1), a trailing dot
// or space, "..", ?, |, control bytes, empty components, drive-relative and UNC forms all keep it,
// but COM0 and console do not count as reserved.
TEST(CheminsWindows, PrefixeVerbatimRetireSeulementQuandCestSur) {
    struct Cas {
        std::string chemin;
        bool retirable;
    };
    const std::string long_255(255, 'a');
    const std::vector<Cas> cas = {
        {"\\\\?\\C:\\", true},
        {"\\\\?\\C:\\Users\\nom\\Downloads\\Facture.PDF", true},
        {"\\\\?\\c:\\x\\" + long_255, true},
        {"\\\\?\\C:\\x\\" + long_255 + "a", false},  // component > 255
        {"\\\\?\\C:\\" + std::string(130, 'a') + "\\" + std::string(126, 'b'), true},   // 260
        {"\\\\?\\C:\\" + std::string(130, 'a') + "\\" + std::string(127, 'b'), false},  // 261
        {"\\\\?\\C:\\a\\nul", false},
        {"\\\\?\\C:\\a\\Com7.txt", false},
        {"\\\\?\\C:\\a\\LPT1", false},
        {"\\\\?\\C:\\a\\COM0", true},
        {"\\\\?\\C:\\a\\console", true},
        {"\\\\?\\C:\\a\\fin.", false},
        {"\\\\?\\C:\\a\\fin ", false},
        {"\\\\?\\C:\\a\\..", false},
        {"\\\\?\\C:\\a\\b?c", false},
        {"\\\\?\\C:\\a\\b|c", false},
        {"\\\\?\\C:\\a\\b\x01", false},
        {"\\\\?\\C:\\a\\\\b", false},  // an empty component means something else when verbatim
        {"\\\\?\\C:relatif", false},
        {"\\\\?\\UNC\\serveur\\partage", false},
        {"C:\\x", false},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(windows::prefixe_verbatim_retirable(c.chemin), c.retirable) << c.chemin;
        // Removal takes off exactly the four prefix characters, and only when the check above
        // allows it.
        EXPECT_EQ(windows::retirer_prefixe_verbatim(c.chemin),
                  c.retirable ? c.chemin.substr(4) : c.chemin);
    }
}

TEST(CheminsWindows, RecomposerGardeLePrefixeEtLaRacine) {
    // "." and empty components drop and '/' becomes '\'. A verbatim or "\\.\" path keeps its text
    // as is, and "C:a" stays drive-relative.
    EXPECT_EQ(windows::recomposer("C:/Users//nom/./Downloads/*.pdf"),
              "C:\\Users\\nom\\Downloads\\*.pdf");
    EXPECT_EQ(windows::recomposer("\\\\?\\C:\\a\\..\\b"), "\\\\?\\C:\\a\\..\\b");
    EXPECT_EQ(windows::recomposer("//serveur/partage/x"), "\\\\serveur\\partage\\x");
    EXPECT_EQ(windows::recomposer("\\\\.\\COM1"), "\\\\.\\COM1");
    EXPECT_EQ(windows::recomposer("C:a\\b"), "C:a\\b");
    EXPECT_EQ(windows::normaliser("a\\..\\..\\b"), "..\\b");
}

}  // namespace

namespace {

// Only the text after the last '/' is kept. An empty result, "..", or a name ending in '/' falls
// back to "download".
TEST(NomTelechargement, NomSurDansLeDossierEtVariantes) {
    using velmar::chemins::nom_telechargement;
    using velmar::chemins::variante_nom;
    const std::pair<const char*, const char*> noms[] = {
        {"courriel.eml", "courriel.eml"},
        {"../../.bashrc", ".bashrc"},
        {"a/b/c.pdf", "c.pdf"},
        {"", "download"},
        {"..", "download"},
        {"x/", "download"},
        {"a\\b.pdf", "a\\b.pdf"},  // a plain character here
    };
    for (const auto& [suggere, attendu] : noms) EXPECT_EQ(nom_telechargement(suggere), attendu);
    // " (n)" goes before the last extension, and a name whose only dot leads it has no extension.
    EXPECT_EQ(variante_nom("a.pdf", 1), "a (1).pdf");
    EXPECT_EQ(variante_nom("a.tar.gz", 2), "a.tar (2).gz");
    EXPECT_EQ(variante_nom("LISEZMOI", 3), "LISEZMOI (3)");
    EXPECT_EQ(variante_nom(".profil", 1), ".profil (1)");
}

// A name the file system would refuse, or that the web engine would lose, still lands.
TEST(NomTelechargement, TropLongOuAvecControlesDevientUnNomQueLeDisquePrend) {
    using velmar::chemins::nom_telechargement;
    using velmar::chemins::variante_nom;
    const std::string e = "\xC3\xA9";  // "é", two bytes
    const struct {
        std::string suggere, attendu;
    } cas[] = {
        {std::string(296, 'a') + ".pdf", std::string(251, 'a') + ".pdf"},
        {std::string(255, 'a'), std::string(255, 'a')},
        {std::string(251, 'a') + ".pdf", std::string(251, 'a') + ".pdf"},
        // The cut falls after a whole "é", then inside one: that one goes whole.
        {std::string(249, 'a') + e + e + ".pdf", std::string(249, 'a') + e + ".pdf"},
        {std::string(250, 'a') + e + e + ".pdf", std::string(250, 'a') + ".pdf"},
        {std::string(250, 'b') + e + "x.csv", std::string(250, 'b') + ".csv"},
        // An "extension" of more than half the limit is part of the name.
        {"a." + std::string(300, 'x'), "a." + std::string(253, 'x')},
        {"." + std::string(300, 'c'), "." + std::string(254, 'c')},
        {"relev\xC3\xA9\nde\tcompte\r.pdf", "relev\xC3\xA9_de_compte_.pdf"},
        {std::string("a\0b\x7F\xC2\x85.txt", 10), "a_b__.txt"},
        {"\xFF\xFEz.pdf", "\xEF\xBF\xBD\xEF\xBF\xBDz.pdf"},
        {"\n", "_"},
    };
    for (const auto& c : cas) EXPECT_EQ(nom_telechargement(c.suggere), c.attendu) << c.suggere;

    // The numbered variant of a name at the limit is cut, not made too long.
    const std::string long_nom = std::string(251, 'a') + ".pdf";
    // The name is already at 255 bytes, and " (12)" adds 5, so the stem shrinks from 251 to 246.
    EXPECT_EQ(variante_nom(long_nom, 12), std::string(246, 'a') + " (12).pdf");
    EXPECT_EQ(variante_nom(std::string(254, 'a'), 1), std::string(251, 'a') + " (1)");
    // The second argument lowers the limit, here to 100 bytes.
    EXPECT_EQ(nom_telechargement(std::string(300, 'z'), 100), std::string(100, 'z'));
}

}  // namespace
