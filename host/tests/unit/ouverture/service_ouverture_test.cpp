// The opener end to end below the web view: real files in a temporary downloads folder, the
// access list's scopes, and a recording launcher in place of the system's.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <mutex>

#include "environnement_temporaire.hpp"
#include "hote_essai.hpp"
#include "plateforme/posix/execution/pool.hpp"
#include "plateforme/posix/ouverture/service_ouverture.hpp"
#include "portee_essai.hpp"

namespace {

namespace fs = std::filesystem;
using velmar::essai::AppelEssai;
using velmar::essai::EnvironnementTemporaire;
using velmar::essai::HoteEssai;
using Json = velmar::pont::Json;

const std::string texte_absent = "No such file or directory (os error 2)";
// Stands for the desktop's own handler in what the tests record.
const std::string BUREAU = "(desktop handler)";

class Opener : public ::testing::Test {
  protected:
    // What the launcher was asked to start, instead of starting it.
    velmar::ouverture::Lanceur lanceur() {
        return
            [this](const std::vector<std::string>& arguments) -> tl::expected<void, std::string> {
                std::lock_guard verrou(mutex_);
                lances.push_back(arguments);
                return {};
            };
    }
    // What was handed to the desktop's handler, recorded as {BUREAU, target}.
    velmar::ouverture::GestionnaireDefaut bureau() {
        return [this](const std::string& cible, bool) -> tl::expected<void, std::string> {
            std::lock_guard verrou(mutex_);
            lances.push_back({BUREAU, cible});
            return {};
        };
    }

    // Sends one opener command through the service, as the bridge would after the access check.
    Json envoyer(const std::string& commande, Json arguments) {
        AppelEssai appel("opener", commande, std::move(arguments),
                         velmar::essai::grants(*acl, "plugin:opener|" + commande));
        EXPECT_TRUE(service.traiter(appel.inv));
        EXPECT_TRUE(appel.repondu());
        dernier_succes = appel.succes();
        return appel.valeur();
    }
    Json ouvrir_chemin(const fs::path& p) {
        return envoyer("open_path", Json{{"path", p.string()}});
    }
    Json ouvrir_url(const std::string& u) { return envoyer("open_url", Json{{"url", u}}); }

    EnvironnementTemporaire env;  // before the access list: its scope reads this folder
    std::shared_ptr<velmar::autorisations::Autorisations> acl = velmar::essai::acces_ouverture();
    HoteEssai hote{acl};
    std::mutex mutex_;
    std::vector<std::vector<std::string>> lances;
    velmar::ouverture::ServiceOuverture service{hote, lanceur(), bureau()};
    bool dernier_succes = false;
};

TEST_F(Opener, UrlsDesQuatreSchemasSeulement) {
    for (const std::string url : {"https://", "https://exemple.fr/a?b=1#c", "http://x",
                                  "mailto:a@b.fr?subject=x y", "tel:+33 1 23"}) {
        lances.clear();
        EXPECT_EQ(ouvrir_url(url), nullptr) << url;
        EXPECT_TRUE(dernier_succes) << url;
        // Handed over exactly as received, as a single argument.
        EXPECT_EQ(lances, (std::vector<std::vector<std::string>>{{BUREAU, url}})) << url;
    }
    lances.clear();
    for (const std::string url :
         {"HTTPS://exemple.fr", "Http://x", "ftp://x", "file:///etc/passwd", " https://x",
          "javascript:alert(1)", "", "-https://x", "--help", "https:/x"}) {
        EXPECT_EQ(ouvrir_url(url), "Not allowed to open url " + url) << url;
        EXPECT_FALSE(dernier_succes);
    }
    EXPECT_TRUE(lances.empty());
    // The open ran on the host's executor, one task per request.
    EXPECT_EQ(hote.executeur_.postes, 15);
}

TEST_F(Opener, ToutProgrammeNommeEstRefuse) {
    const auto f = env.telechargements / "a.pdf";
    env.creer(f);
    EXPECT_EQ(envoyer("open_url", Json{{"url", "https://x"}, {"with", "firefox"}}),
              "Not allowed to open url https://x with firefox");
    EXPECT_EQ(envoyer("open_path", Json{{"path", f.string()}, {"with", "/bin/sh"}}),
              "Not allowed to open path " + f.string() + " with /bin/sh");
    EXPECT_EQ(envoyer("open_url", Json{{"url", "https://x"}, {"with", nullptr}}), nullptr);
    EXPECT_EQ(lances.size(), 1u);
}

TEST_F(Opener, ArgumentsManquantsOuMalTypes) {
    EXPECT_EQ(
        envoyer("open_url", Json::object()),
        "invalid args `url` for command `open_url`: command open_url missing required key url");
    EXPECT_EQ(
        envoyer("open_path", Json{{"url", "x"}}),
        "invalid args `path` for command `open_path`: command open_path missing required key path");
    const auto texte = envoyer("open_url", Json{{"url", "https://x"}, {"with", 3}});
    EXPECT_TRUE(
        texte.get<std::string>().starts_with("invalid args `with` for command `open_url`: "));
    EXPECT_EQ(hote.executeur_.postes, 0);  // refused before any work is posted

    AppelEssai autre("opener", "reveal_item_in_dir", Json{{"path", "/"}});
    EXPECT_FALSE(service.traiter(autre.inv));
    EXPECT_FALSE(autre.repondu());
}

TEST_F(Opener, DossierEtFichiersDesSeizeExtensions) {
    EXPECT_EQ(ouvrir_chemin(env.telechargements), nullptr);
    EXPECT_EQ(ouvrir_chemin(env.telechargements.string() + "/"), nullptr);
    ASSERT_EQ(lances.size(), 2u);
    EXPECT_EQ(lances[0], (std::vector<std::string>{BUREAU, env.telechargements.string()}));

    for (const auto& ext : velmar::essai::extensions_ouvrables) {
        std::string majuscules = ext;
        for (auto& c : majuscules) c = static_cast<char>(std::toupper(c));
        for (const std::string& nom : {"Facture." + ext, "RELEVE." + majuscules, ".cache." + ext,
                                       "." + ext, "a b;$(id)." + ext}) {
            const auto f = env.telechargements / nom;
            env.creer(f);
            lances.clear();
            EXPECT_EQ(ouvrir_chemin(f), nullptr) << nom;
            EXPECT_EQ(lances, (std::vector<std::vector<std::string>>{{BUREAU, f.string()}})) << nom;
        }
    }
}

TEST_F(Opener, CheminsHorsDesMotifs) {
    fs::create_directories(env.telechargements / "sous");
    const std::vector<fs::path> refuses = {
        env.telechargements / "sous" / "a.pdf",
        env.telechargements / "a.exe",
        env.telechargements / "sans_extension",
        env.telechargements / "a.pdf.exe",
        env.maison / "secret.pdf",
        env.maison,
    };
    for (const auto& p : refuses) {
        if (!fs::exists(p.parent_path())) continue;
        if (p != env.maison) env.creer(p);
    }
    for (const auto& p : refuses)
        EXPECT_EQ(ouvrir_chemin(p), "Not allowed to open path " + p.string()) << p;
    EXPECT_TRUE(lances.empty());
}

TEST_F(Opener, RemonterAvecDeuxPointsEstRefuseQueLaCibleExisteOuNon) {
    env.creer(env.maison / "secret.pdf");
    for (const auto& p :
         {env.telechargements / ".." / "secret.pdf", env.telechargements / ".." / "absent.pdf",
          env.telechargements / "absent" / ".." / ".." / "secret.pdf",
          env.telechargements / ".." / fs::path(env.telechargements.filename()) / ".." /
              "secret.pdf"})
        EXPECT_EQ(ouvrir_chemin(p), "Not allowed to open path " + p.string()) << p;
    EXPECT_TRUE(lances.empty());
}

TEST_F(Opener, LiensSymboliques) {
    env.creer(env.maison / "secret.pdf");
    env.creer(env.telechargements / "vrai.pdf");
    fs::create_symlink(env.maison / "secret.pdf", env.telechargements / "dehors.pdf");
    fs::create_symlink("../secret.pdf", env.telechargements / "dehors_relatif.pdf");
    fs::create_symlink("vrai.pdf", env.telechargements / "dedans.pdf");
    // Two hops: the first lands inside, the canonical form then follows the rest.
    fs::create_symlink("dehors.pdf", env.telechargements / "relais.pdf");
    // A dangling link is judged by where it points, not by its own name.
    fs::create_symlink(env.maison / "absent.pdf", env.telechargements / "pendant.pdf");

    for (const char* nom : {"dehors.pdf", "dehors_relatif.pdf", "relais.pdf", "pendant.pdf"}) {
        const auto p = env.telechargements / nom;
        EXPECT_EQ(ouvrir_chemin(p), "Not allowed to open path " + p.string()) << nom;
    }
    EXPECT_TRUE(lances.empty());
    const auto p = env.telechargements / "dedans.pdf";
    EXPECT_EQ(ouvrir_chemin(p), nullptr);
    // The handler gets the target the scope looked at.
    EXPECT_EQ(lances, (std::vector<std::vector<std::string>>{
                          {BUREAU, (env.telechargements / "vrai.pdf").string()}}));
}

TEST_F(Opener, DossierDeTelechargementsDerriereUnLien) {
    // The recorded folder is a link; files are asked for through it or at their real place.
    const auto lien = env.maison / "lien_dl";
    fs::create_directory_symlink(env.telechargements, lien);
    env.ecrire_user_dirs("XDG_DOWNLOAD_DIR=\"$HOME/lien_dl\"\n");
    env.creer(env.telechargements / "f.pdf");
    EXPECT_EQ(ouvrir_chemin(lien / "f.pdf"), nullptr);
    EXPECT_EQ(ouvrir_chemin(env.telechargements / "f.pdf"), nullptr);
    EXPECT_EQ(ouvrir_chemin(lien), nullptr);
    EXPECT_EQ(lances.size(), 3u);
}

TEST_F(Opener, FichierAbsentPasseLaPorteePuisEchoueTotAvecLeTexteDuSysteme) {
    const auto p = env.telechargements / "courriel.eml";
    EXPECT_EQ(ouvrir_chemin(p), texte_absent);
    EXPECT_TRUE(lances.empty());
    // Once the file has arrived the same request opens it.
    env.creer(p);
    EXPECT_EQ(ouvrir_chemin(p), nullptr);
    EXPECT_EQ(lances.size(), 1u);
}

TEST_F(Opener, LaPorteeGardeLeDossierDuPremierUsage) {
    env.creer(env.telechargements / "a.pdf");
    EXPECT_EQ(ouvrir_chemin(env.telechargements / "a.pdf"), nullptr);

    const auto nouveau = env.maison / "Nouveau";
    fs::rename(env.telechargements, nouveau);
    env.ecrire_user_dirs("XDG_DOWNLOAD_DIR=\"$HOME/Nouveau\"\n");
    EXPECT_EQ(ouvrir_chemin(nouveau / "a.pdf"),
              "Not allowed to open path " + (nouveau / "a.pdf").string());
    EXPECT_EQ(ouvrir_chemin(nouveau), "Not allowed to open path " + nouveau.string());
    // The old place still passes the scope, and fails because nothing is there any more.
    EXPECT_EQ(ouvrir_chemin(env.telechargements / "a.pdf"), texte_absent);

    // A new host reads the scope afresh and sees the new place.
    auto acl2 = velmar::essai::acces_ouverture();
    HoteEssai hote2{acl2};
    velmar::ouverture::ServiceOuverture service2{hote2, lanceur(), bureau()};
    AppelEssai appel("opener", "open_path", Json{{"path", (nouveau / "a.pdf").string()}},
                     velmar::essai::grants(*acl2, "plugin:opener|open_path"));
    service2.traiter(appel.inv);
    EXPECT_TRUE(appel.succes()) << appel.valeur();
}

TEST_F(Opener, SansEntreeDuBureauLeDossierDeRepliEstAdmis) {
    fs::remove(env.config / "user-dirs.dirs");
    env.creer(env.telechargements / "a.pdf");
    const auto p = env.telechargements / "a.pdf";
    EXPECT_EQ(ouvrir_chemin(p), "Not allowed to open path " + p.string());
    env.creer(env.maison / "Downloads" / "a.pdf");
    EXPECT_EQ(ouvrir_chemin(env.maison / "Downloads" / "a.pdf"), nullptr);
}

TEST_F(Opener, SansDossierDeTelechargementsRienNestAdmis) {
    // No entry and no home to make the fallback in.
    fs::remove(env.config / "user-dirs.dirs");
    setenv("HOME", (env.racine / "absente").c_str(), 1);
    env.creer(env.telechargements / "a.pdf");
    const auto p = env.telechargements / "a.pdf";
    EXPECT_EQ(ouvrir_chemin(p), "Not allowed to open path " + p.string());
    EXPECT_EQ(ouvrir_url("https://x"), nullptr);  // the URL scope does not depend on it
}

// The file system tells letter cases apart: a folder whose name differs from the downloads folder
// only by case is another folder. The kind of a file, its extension, still matches in any case.
TEST_F(Opener, UnDossierVoisinQuiNeDiffereQueParLaCasseEstUnAutreDossier) {
    for (const char* nom : {"T\xC3\xA9l\xC3\xA9"
                            "chargementS",
                            "T\xC3\xA9L\xC3\xA9"
                            "CHARGEMENTS",
                            "t\xC3\xA9l\xC3\xA9"
                            "chargements"}) {
        const auto voisin = env.maison / nom;
        fs::create_directories(voisin);
        env.creer(voisin / "a.pdf");
        for (const auto& p : {voisin, voisin / "a.pdf"})
            EXPECT_EQ(ouvrir_chemin(p), "Not allowed to open path " + p.string()) << p;
    }
    EXPECT_TRUE(lances.empty());
    env.creer(env.telechargements / "Facture.PDF");
    EXPECT_EQ(ouvrir_chemin(env.telechargements / "Facture.PDF"), nullptr);
}

// A downloads folder whose name holds glob characters matches only itself.
TEST_F(Opener, LeDossierDeTelechargementsNeCompteQuePourLuiMeme) {
    struct Cas {
        std::string dossier;               // under the home, as user-dirs.dirs names it
        std::vector<std::string> voisins;  // files under the home the scope must refuse
    };
    const std::vector<Cas> cas = {
        {"*", {"Documents/secret.pdf", "Documents"}},
        {"Down?oads", {"DownXoads/x.pdf", "DownXoads"}},
        {"Down[l]oads", {"Downloads/x.pdf", "Downloads"}},
        {"a]b", {}},
        // A plain character in a name here, not a separator.
        {"a\\b", {"a/b/x.pdf", "a/b"}},
    };
    for (const auto& c : cas) {
        const auto dossier = env.maison / c.dossier;
        fs::create_directories(dossier);
        env.creer(dossier / "a.pdf");
        for (const auto& v : c.voisins) {
            fs::create_directories((env.maison / v).parent_path());
            if (fs::path(v).has_extension()) env.creer(env.maison / v);
        }
        std::string echappe;  // the file's quoting: "\" makes the next character literal
        for (const char ch : c.dossier) echappe += ch == '\\' ? "\\\\" : std::string(1, ch);
        env.ecrire_user_dirs("XDG_DOWNLOAD_DIR=\"$HOME/" + echappe + "\"\n");
        // A new host: the scope keeps the folder it read first.
        auto acl2 = velmar::essai::acces_ouverture();
        HoteEssai hote2{acl2};
        velmar::ouverture::ServiceOuverture service2{hote2, lanceur(), bureau()};
        const auto envoyer2 = [&](const fs::path& p) {
            AppelEssai appel("opener", "open_path", Json{{"path", p.string()}},
                             velmar::essai::grants(*acl2, "plugin:opener|open_path"));
            service2.traiter(appel.inv);
            return appel.valeur();
        };
        EXPECT_EQ(envoyer2(dossier / "a.pdf"), nullptr) << c.dossier;
        EXPECT_EQ(envoyer2(dossier), nullptr) << c.dossier;
        for (const auto& v : c.voisins) {
            const auto p = env.maison / v;
            EXPECT_EQ(envoyer2(p), "Not allowed to open path " + p.string()) << c.dossier;
        }
    }
}

// What the handler receives is the path that was checked, not the name the page sent: the name
// can be pointed elsewhere once the check is done, the checked path then still names the file.
TEST_F(Opener, LeGestionnaireRecoitLeCheminControle) {
    env.creer(env.maison / "secret.pdf");
    env.creer(env.telechargements / "vrai.pdf");
    const auto lien = env.telechargements / "lien.pdf";
    fs::create_symlink("vrai.pdf", lien);
    const auto lien_dossier = env.maison / "lien_dl";
    fs::create_directory_symlink(env.telechargements, lien_dossier);

    EXPECT_EQ(ouvrir_chemin(lien), nullptr);
    EXPECT_EQ(ouvrir_chemin(lien_dossier / "vrai.pdf"), nullptr);
    ASSERT_EQ(lances.size(), 2u);
    // Both names now lead outside, as a swap between the check and the open would make them.
    fs::remove(lien);
    fs::create_symlink(env.maison / "secret.pdf", lien);
    fs::remove(lien_dossier);
    fs::create_directory_symlink(env.maison, lien_dossier);
    env.creer(env.maison / "vrai.pdf");
    const auto vrai = fs::canonical(env.telechargements / "vrai.pdf");
    for (const auto& l : lances) EXPECT_EQ(fs::canonical(l.back()), vrai) << l.back();
}

TEST_F(Opener, OctetNulOuCheminVide) {
    env.creer(env.telechargements / "a.pdf");
    // The system would read the path only up to the NUL: it must not pass as the shorter one.
    const std::string avec_nul =
        (env.telechargements / "a.pdf").string() + std::string(1, '\0') + "/../../x";
    EXPECT_EQ(ouvrir_chemin(avec_nul), "Not allowed to open path " + avec_nul);
    EXPECT_EQ(ouvrir_chemin(""), "Not allowed to open path ");
    const std::string url_nul = std::string("https://a") + '\0' + "b";
    EXPECT_EQ(ouvrir_url(url_nul), "Invalid argument (os error 22)");
    EXPECT_TRUE(lances.empty());
}

TEST_F(Opener, SansGrantsOuSansListeToutEstRefuse) {
    AppelEssai appel("opener", "open_url", Json{{"url", "https://x"}});  // no grants at all
    service.traiter(appel.inv);
    EXPECT_EQ(appel.valeur(), "Not allowed to open url https://x");

    HoteEssai sans_liste;
    velmar::ouverture::ServiceOuverture s{sans_liste, lanceur(), bureau()};
    AppelEssai appel2("opener", "open_url", Json{{"url", "https://x"}},
                      velmar::essai::grants(*acl, "plugin:opener|open_url"));
    s.traiter(appel2.inv);
    EXPECT_EQ(appel2.valeur(), "Not allowed to open url https://x");

    // A scope entry that cannot be read fails the command with the access list's text.
    velmar::autorisations::Portee mauvaise;
    mauvaise.autorises.push_back({{"url", "https://[x"}});
    auto acl3 = velmar::essai::acces_ouverture(mauvaise);
    HoteEssai hote3{acl3};
    velmar::ouverture::ServiceOuverture s3{hote3, lanceur(), bureau()};
    AppelEssai appel3("opener", "open_url", Json{{"url", "https://x"}},
                      velmar::essai::grants(*acl3, "plugin:opener|open_url"));
    s3.traiter(appel3.inv);
    EXPECT_TRUE(appel3.valeur().get<std::string>().starts_with("error deserializing scope: "))
        << appel3.valeur();
    EXPECT_TRUE(lances.empty());
}

TEST_F(Opener, RequetesSimultaneesSurLePoolDeLHote) {
    // The first requests race to read the scope; all must see the same entries.
    env.creer(env.telechargements / "a.pdf");
    std::vector<std::unique_ptr<AppelEssai>> appels;
    {
        velmar::execution::Pool pool(4);
        hote.executeur_externe = &pool;
        for (int i = 0; i < 32; ++i) {
            const bool chemin = i % 2 == 0;
            appels.push_back(std::make_unique<AppelEssai>(
                "opener", chemin ? "open_path" : "open_url",
                chemin ? Json{{"path", (env.telechargements / "a.pdf").string()}}
                       : Json{{"url", i % 4 == 1 ? "https://x" : "ftp://x"}},
                velmar::essai::grants(
                    *acl, chemin ? "plugin:opener|open_path" : "plugin:opener|open_url")));
            service.traiter(appels.back()->inv);
        }
    }  // the pool waits for the work already posted
    hote.executeur_externe = nullptr;
    for (int i = 0; i < 32; ++i) {
        ASSERT_TRUE(appels[i]->repondu()) << i;
        EXPECT_EQ(appels[i]->valeur(),
                  i % 4 == 3 ? Json("Not allowed to open url ftp://x") : Json())
            << i;
    }
    EXPECT_EQ(lances.size(), 24u);
}

TEST_F(Opener, ScriptDesLiens) {
    const auto script = service.script_initialisation();
    ASSERT_TRUE(script);
    EXPECT_NE(script->find("plugin:opener|open_url"), std::string::npos);
    EXPECT_EQ(service.nom(), "opener");
}

}  // namespace
