// Where the web view keeps the page's data: the folder earlier versions used is taken over only
// when it is the web view's own, and a folder that cannot be written is told apart.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "../dossier_temporaire.hpp"
#include "plateforme/posix/chemins/stockage_vue.hpp"

namespace {

namespace fs = std::filesystem;
using velmar::chemins::dossier_stockage;
using velmar::chemins::verifier_ecriture;

class StockageVue : public ::testing::Test {
  protected:
    void ecrire(const fs::path& relatif, const std::string& contenu = "x") {
        fs::create_directories((base_ / relatif).parent_path());
        std::ofstream(base_ / relatif) << contenu;
    }

    // Every file under the base, relative, with its content.
    std::map<std::string, std::string> arbre() const {
        std::map<std::string, std::string> fichiers;
        for (const auto& e : fs::recursive_directory_iterator(base_)) {
            if (!e.is_regular_file()) continue;
            std::ifstream flux(e.path());
            fichiers[fs::relative(e.path(), base_).string()] =
                std::string(std::istreambuf_iterator<char>(flux), {});
        }
        return fichiers;
    }

    velmar::essai::DossierTemporaire temporaire_{"velmar-stockage"};
    const fs::path base_ = temporaire_.chemin;
};

TEST_F(StockageVue, LeDossierDeLaVueSousLAncienNomEstRepris) {
    // What the web view wrote at the top of its data and cache folders.
    ecrire("velmar/localstorage/velmar_localhost_0.localstorage", "valeurs");
    ecrire("velmar/storage/salt");
    ecrire("velmar/databases/indexeddb/v1/x/IndexedDB.sqlite3");
    ecrire("velmar/hsts-storage.sqlite");
    ecrire("velmar/WebKitCache/Version 17/salt");
    ecrire("velmar/CacheStorage/salt");
    EXPECT_EQ(dossier_stockage(base_, "com.velmar.app", "velmar"), base_ / "com.velmar.app");
    EXPECT_FALSE(fs::exists(base_ / "velmar"));
    EXPECT_EQ(arbre().at("com.velmar.app/localstorage/velmar_localhost_0.localstorage"), "valeurs");
}

TEST_F(StockageVue, CeQuiNEstPasLeDossierDeLaVueResteEnPlace) {
    struct Cas {
        const char* nom;
        std::vector<const char*> fichiers;
        const char* ancien;
    };
    const std::vector<Cas> cas = {
        // The user's own folders, as a copy of the program under their name would have seen them.
        {"desktop entries",
         {"applications/velmar-essai.desktop", "applications/mimeinfo.cache"},
         "applications"},
        {"font cache", {"fontconfig/CACHEDIR.TAG", "fontconfig/abc-le64.cache-8"}, "fontconfig"},
        // Under the earlier name, but not only the web view's.
        {"user's file beside the web view's",
         {"velmar/storage/salt", "velmar/notes.txt"},
         "velmar"},
        {"user's folder", {"velmar/factures/2024.pdf"}, "velmar"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        fs::remove_all(base_ / c.ancien);
        for (const auto* f : c.fichiers) ecrire(f);
        const auto avant = arbre();
        EXPECT_EQ(dossier_stockage(base_, "com.velmar.app", c.ancien), base_ / "com.velmar.app");
        EXPECT_EQ(arbre(), avant);
        EXPECT_FALSE(fs::exists(base_ / "com.velmar.app"));
    }
    // Empty, or a link to the web view's data elsewhere: not taken either.
    fs::remove_all(base_ / "velmar");
    fs::create_directory(base_ / "velmar");
    dossier_stockage(base_, "com.velmar.app", "velmar");
    EXPECT_TRUE(fs::is_directory(base_ / "velmar"));
    fs::remove(base_ / "velmar");
    ecrire("ailleurs/storage/salt");
    fs::create_directory_symlink(base_ / "ailleurs", base_ / "velmar");
    dossier_stockage(base_, "com.velmar.app", "velmar");
    EXPECT_TRUE(fs::is_symlink(base_ / "velmar"));
    EXPECT_FALSE(fs::exists(base_ / "com.velmar.app"));
}

TEST_F(StockageVue, JamaisParDessusUnDossierExistant) {
    ecrire("velmar/localstorage/ancien", "ancien");
    ecrire("com.velmar.app/localstorage/actuel", "actuel");
    const auto avant = arbre();
    dossier_stockage(base_, "com.velmar.app", "velmar");
    EXPECT_EQ(arbre(), avant);
    // Even an empty one, and a file in its place.
    fs::remove_all(base_ / "com.velmar.app");
    fs::create_directory(base_ / "com.velmar.app");
    dossier_stockage(base_, "com.velmar.app", "velmar");
    EXPECT_TRUE(fs::is_empty(base_ / "com.velmar.app"));
    fs::remove(base_ / "com.velmar.app");
    ecrire("com.velmar.app", "fichier");
    dossier_stockage(base_, "com.velmar.app", "velmar");
    EXPECT_EQ(arbre(), (std::map<std::string, std::string>{{"velmar/localstorage/ancien", "ancien"},
                                                           {"com.velmar.app", "fichier"}}));
}

TEST_F(StockageVue, EcritureVerifiee) {
    // A folder that does not exist yet is made, and nothing is left in it.
    EXPECT_TRUE(verifier_ecriture(base_ / "a" / "com.velmar.app"));
    EXPECT_TRUE(fs::is_empty(base_ / "a" / "com.velmar.app"));

    ecrire("fichier/com.velmar.app", "pas un dossier");
    ecrire("b/com.velmar.app", "pas un dossier");
    for (const auto& dossier :
         {base_ / "fichier" / "com.velmar.app" / "sous", base_ / "b" / "com.velmar.app"}) {
        const auto r = verifier_ecriture(dossier);
        ASSERT_FALSE(r) << dossier;
        EXPECT_EQ(r.error(), "Not a directory (os error 20)");
    }
}

TEST_F(StockageVue, EcritureRefuseeDansUnDossierFerme) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not hold back root";
    fs::create_directory(base_ / "ferme");
    fs::permissions(base_ / "ferme", fs::perms::owner_read | fs::perms::owner_exec);
    const auto r = verifier_ecriture(base_ / "ferme" / "com.velmar.app");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Permission denied (os error 13)");
}

}  // namespace
