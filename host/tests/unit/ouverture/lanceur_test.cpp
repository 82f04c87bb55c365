// Starting programs for real, with harmless ones: no shell, one argument each, no zombie left.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "environnement_temporaire.hpp"
#include "hote_essai.hpp"
#include "noyau/processus/service_processus.hpp"
#include "plateforme/posix/ouverture/systeme.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velmar::ouverture;

bool attendre(const std::function<bool()>& condition) {
    for (int i = 0; i < 500; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// Children of this process that have ended but were not reaped.
int zombies() {
    int n = 0;
    const std::string moi = std::to_string(getpid());
    for (const auto& e : fs::directory_iterator("/proc")) {
        std::ifstream flux(e.path() / "stat");
        std::string ligne;
        if (!std::getline(flux, ligne)) continue;
        const auto fin_nom = ligne.rfind(')');
        if (fin_nom == std::string::npos) continue;
        std::istringstream reste(ligne.substr(fin_nom + 2));
        std::string etat, parent;
        reste >> etat >> parent;
        if (etat == "Z" && parent == moi) ++n;
    }
    return n;
}

TEST(Lanceur, AucunShellEtUnSeulArgument) {
    velmar::essai::EnvironnementTemporaire env;
    // Shell syntax, a newline, a leading "-" and a long name reach the program untouched.
    const std::vector<std::string> noms = {
        "a; touch pwned", "$(touch pwned)",     "`touch pwned`", "x\ny", "-n",
        "| cat",          std::string(200, 'L')};
    for (const auto& nom : noms) {
        const auto cible = env.racine / nom;
        ASSERT_TRUE(lancer_detache({"touch", "--", cible.string()})) << nom;
        EXPECT_TRUE(attendre([&] { return fs::exists(cible); })) << nom;
    }
    EXPECT_FALSE(fs::exists(env.racine / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST(Lanceur, EnfantsRecoltesEtEchecDeLancement) {
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(lancer_detache({"true"}));
    EXPECT_TRUE(attendre([] { return zombies() == 0; }));

    const auto echec = lancer_detache({"velmar-programme-qui-nexiste-pas"});
    ASSERT_FALSE(echec);
    EXPECT_EQ(echec.error(), "No such file or directory (os error 2)");
    EXPECT_FALSE(lancer_detache({}));
}

TEST(Lanceur, CheminRelatifEnvoyeSousFormeAbsolue) {
    velmar::essai::EnvironnementTemporaire env;
    const auto avant = fs::current_path();
    fs::current_path(env.racine);
    env.creer(env.racine / "-h.pdf");
    std::vector<std::vector<std::string>> lances;
    const Lanceur enregistrer =
        [&](const std::vector<std::string>& a) -> tl::expected<void, std::string> {
        lances.push_back(a);
        return {};
    };
    const GestionnaireDefaut bureau = [&](const std::string& cible,
                                          bool) -> tl::expected<void, std::string> {
        lances.push_back({"(desktop handler)", cible});
        return {};
    };
    EXPECT_TRUE(ouvrir_chemin("-h.pdf", std::nullopt, enregistrer, bureau));
    EXPECT_TRUE(ouvrir_chemin("-h.pdf", "visionneuse", enregistrer, bureau));
    EXPECT_EQ(ouvrir_chemin("-absent.pdf", std::nullopt, enregistrer, bureau).error(),
              "No such file or directory (os error 2)");
    fs::current_path(avant);
    const auto absolu = (fs::canonical(env.racine) / "-h.pdf").string();
    ASSERT_EQ(lances.size(), 2u);
    EXPECT_EQ(lances[0], (std::vector<std::string>{"(desktop handler)", absolu}));
    EXPECT_EQ(lances[1], (std::vector<std::string>{"visionneuse", absolu}));

    // A folder goes to the same handler, which shows it in the file manager.
    lances.clear();
    EXPECT_TRUE(ouvrir_chemin(env.racine.string(), std::nullopt, enregistrer, bureau));
    EXPECT_EQ(lances,
              (std::vector<std::vector<std::string>>{{"(desktop handler)", env.racine.string()}}));
    // A file that cannot be reached is reported with the system's own message.
    EXPECT_EQ(
        ouvrir_chemin(env.racine.string() + "/-h.pdf/x", std::nullopt, enregistrer, bureau).error(),
        "Not a directory (os error 20)");
}

// Between the check and the launch the checked path must still name what was checked.
TEST(CheminControle, UnCheminQuiAChangeDepuisLeControleEstRefuse) {
    velmar::essai::EnvironnementTemporaire env;
    const auto dl = env.telechargements;
    env.creer(env.maison / "secret.pdf");
    const auto changer = [](const fs::path& p, auto&& faire) {
        auto resolu = resoudre_et_relever(p.string());
        EXPECT_TRUE(resolu);
        faire();
        return verifier_inchange(*resolu);
    };
    env.creer(dl / "a.pdf");
    EXPECT_TRUE(changer(dl / "a.pdf", [] {}));
    // The file swapped for a link, or for another file under the same name.
    EXPECT_EQ(changer(dl / "a.pdf",
                      [&] {
                          fs::remove(dl / "a.pdf");
                          fs::create_symlink(env.maison / "secret.pdf", dl / "a.pdf");
                      })
                  .error(),
              EtatControle::change);
    fs::remove(dl / "a.pdf");
    env.creer(dl / "b.pdf");
    EXPECT_EQ(changer(dl / "b.pdf",
                      [&] {
                          fs::copy_file(env.maison / "secret.pdf", dl / "autre.pdf");
                          fs::rename(dl / "autre.pdf", dl / "b.pdf");
                      })
                  .error(),
              EtatControle::change);
    // A folder on the way replaced by a link to a folder holding the same name.
    fs::create_directories(dl / "s");
    env.creer(dl / "s" / "c.pdf");
    fs::create_directories(env.maison / "s");
    env.creer(env.maison / "s" / "c.pdf");
    EXPECT_EQ(changer(dl / "s" / "c.pdf",
                      [&] {
                          fs::remove_all(dl / "s");
                          fs::create_directory_symlink(env.maison / "s", dl / "s");
                      })
                  .error(),
              EtatControle::change);
    // Nothing there at the check: the system's answer, or the file once it has arrived.
    EXPECT_EQ(changer(dl / "d.pdf", [] {}).error(), EtatControle{ENOENT});
    EXPECT_TRUE(changer(dl / "e.pdf", [&] { env.creer(dl / "e.pdf"); }));
    // Removed after the check.
    env.creer(dl / "f.pdf");
    EXPECT_EQ(changer(dl / "f.pdf", [&] { fs::remove(dl / "f.pdf"); }).error(),
              EtatControle::change);
}

TEST(ServiceProcessus, RestartRepondNullPuisRedemarre) {
    velmar::essai::HoteEssai hote;
    velmar::processus::ServiceProcessus service(hote);
    EXPECT_EQ(service.nom(), "process");
    velmar::essai::AppelEssai appel("process", "restart", nullptr);
    ASSERT_TRUE(service.traiter(appel.inv));
    EXPECT_TRUE(appel.succes());
    EXPECT_EQ(appel.valeur(), nullptr);
    EXPECT_EQ(hote.redemarrages, 1);
    velmar::essai::AppelEssai sortie("process", "exit", velmar::pont::Json{{"code", 0}});
    EXPECT_FALSE(service.traiter(sortie.inv));
    EXPECT_EQ(hote.redemarrages, 1);
}

}  // namespace
