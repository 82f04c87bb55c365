// The "path" service and the downloads folder as the desktop records it.
#include <gtest/gtest.h>

#include <filesystem>

#include "../ouverture/environnement_temporaire.hpp"
#include "../ouverture/hote_essai.hpp"
#include "noyau/chemins/dossiers_utilisateur.hpp"
#include "plateforme/posix/chemins/dossiers.hpp"
#include "plateforme/posix/chemins/service_chemins.hpp"

namespace {

using velmar::chemins::lire_dossier_utilisateur;
using velmar::chemins::ServiceChemins;
using velmar::essai::AppelEssai;
using velmar::essai::EnvironnementTemporaire;
using Json = velmar::pont::Json;

// Each case shows how lire_dossier_utilisateur reads one entry: "$HOME" becomes the given home
// with its trailing slash dropped ("/home/u/" plus "/Downloads" gives "/home/u/Downloads"), a
// trailing slash on the value is trimmed, and spaces around the key and "=" and a trailing comment
// are allowed. Backslash escapes are undone, and a later entry wins only when it is absolute.
// "$HOMEX", "${HOME}", unquoted or unclosed values, and longer or other keys all give nothing.
TEST(DossiersUtilisateur, LectureDuFichierUserDirs) {
    struct Cas {
        const char* contenu;
        std::optional<std::string> attendu;
    };
    const std::vector<Cas> cas = {
        {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "/home/u/Downloads"},
        {"  XDG_DOWNLOAD_DIR = \"/data/dl/\"  # trailing\n", "/data/dl"},
        {"XDG_DOWNLOAD_DIR=\"$HOME\"", "/home/u"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/a\\\"b\\\\c\"", "/home/u/a\"b\\c"},
        {"XDG_DOWNLOAD_DIR=\"/premier\"\nXDG_DOWNLOAD_DIR=\"/second\"\n", "/second"},
        {"XDG_DOWNLOAD_DIR=\"/bon\"\nXDG_DOWNLOAD_DIR=\"relatif\"\n", "/bon"},
        {"# XDG_DOWNLOAD_DIR=\"/commente\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"$HOMEX/a\"", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"${HOME}/a\"", std::nullopt},
        {"XDG_DOWNLOAD_DIR=/sans/guillemets", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"/pas/ferme", std::nullopt},
        {"XDG_DOWNLOAD_DIRS=\"/autre\"", std::nullopt},
        {"XDG_DESKTOP_DIR=\"$HOME/Bureau\"", std::nullopt},
        {"", std::nullopt},
    };
    // The streamed content names the failing case in the test output.
    for (const auto& c : cas)
        EXPECT_EQ(lire_dossier_utilisateur(c.contenu, "DOWNLOAD", "/home/u/"), c.attendu)
            << c.contenu;
    // With an empty home, an entry that needs "$HOME" cannot be expanded and counts as absent.
    EXPECT_EQ(lire_dossier_utilisateur("XDG_DOWNLOAD_DIR=\"$HOME/x\"", "DOWNLOAD", ""),
              std::nullopt);
}

// dossier_telechargements is called again after each change of the file or the environment, so any
// cached answer would fail the later expectations.
TEST(DossiersUtilisateur, RelusAChaqueDemandeEtConfigParDefautSousHome) {
    EnvironnementTemporaire env;
    EXPECT_EQ(velmar::chemins::dossier_telechargements(), env.telechargements.string());

    // An absolute path with no "$HOME" is taken as written, and the very next call already answers
    // it.
    env.ecrire_user_dirs("XDG_DOWNLOAD_DIR=\"" + (env.racine / "ailleurs").string() + "\"\n");
    EXPECT_EQ(velmar::chemins::dossier_telechargements(), (env.racine / "ailleurs").string());

    // A relative XDG_CONFIG_HOME is ignored: the file is then looked for under ~/.config.
    setenv("XDG_CONFIG_HOME", "relatif", 1);
    // Once XDG_CONFIG_HOME is relative, the file written by ecrire_user_dirs is no longer read, so
    // the answer falls back to ~/Downloads. The file is only found again once it is written under
    // ~/.config.
    EXPECT_EQ(velmar::chemins::dossier_telechargements(), (env.maison / "Downloads").string());
    std::filesystem::create_directories(env.maison / ".config");
    std::ofstream(env.maison / ".config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/D\"\n";
    EXPECT_EQ(velmar::chemins::dossier_telechargements(), (env.maison / "D").string());
}

// Runs resolve_directory and expects the service to take the call but answer with an error, then
// returns that error value. EXPECT is used rather than ASSERT, so a value is returned even when an
// expectation fails.
Json erreur_de(ServiceChemins& s, Json arguments) {
    AppelEssai appel("path", "resolve_directory", std::move(arguments));
    EXPECT_TRUE(s.traiter(appel.inv));
    EXPECT_FALSE(appel.succes());
    return appel.valeur();
}

TEST(ServiceChemins, ResolveDirectory) {
    EnvironnementTemporaire env;
    ServiceChemins service;
    {
        // Number 7 resolves to the downloads folder itself when no path is given.
        AppelEssai appel("path", "resolve_directory", Json::parse(R"({"directory": 7})"));
        ASSERT_TRUE(service.traiter(appel.inv));
        ASSERT_TRUE(appel.succes()) << appel.valeur();
        EXPECT_EQ(appel.valeur(), env.telechargements.string());
    }
    {
        // The optional path is joined under the folder and normalised: "sous/../f.pdf" collapses
        // to "f.pdf".
        AppelEssai appel("path", "resolve_directory",
                         Json::parse(R"({"directory": 7, "path": "sous/../f.pdf"})"));
        ASSERT_TRUE(service.traiter(appel.inv));
        EXPECT_EQ(appel.valeur(), (env.telechargements / "f.pdf").string());
    }

    // The folder is asked for afresh: once the user moves it the new place is answered.
    const auto nouveau = env.maison / "Nouveau";
    // The same service instance is reused after the folder moves, so it must not keep the earlier
    // answer.
    std::filesystem::rename(env.telechargements, nouveau);
    env.ecrire_user_dirs("XDG_DOWNLOAD_DIR=\"$HOME/Nouveau\"\n");
    {
        AppelEssai appel("path", "resolve_directory", Json::parse(R"({"directory": 7})"));
        service.traiter(appel.inv);
        EXPECT_EQ(appel.valeur(), nouveau.string());
    }

    // Numbers other than 7 are valid arguments but name no folder here.
    EXPECT_EQ(erreur_de(service, Json::parse(R"({"directory": 1})")), "unknown path");
    EXPECT_EQ(erreur_de(service, Json::parse(R"({"directory": 23})")), "unknown path");
}

// The downloads folder is always one that exists: the desktop's entry, or ~/Downloads, made when
// missing. The web view saves there as well, so both must agree on it.
TEST(DossiersUtilisateur, TelechargementsSansEntreeOuDossierAbsent) {
    // Each case clears both the fallback folder and the user-dirs file first, so the call has to
    // create the folder it answers.
    EnvironnementTemporaire env;
    namespace fs = std::filesystem;
    const auto repli = env.maison / "Downloads";
    struct Cas {
        std::optional<std::string> user_dirs;  // nothing: no file at all
        fs::path attendu;
    };
    const std::vector<Cas> cas = {
        {std::nullopt, repli},
        {"XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n", repli},
        {"XDG_DOWNLOAD_DIR=\"$HOME/Nouveau\"\n", env.maison / "Nouveau"},
        // Cannot be made (its parent is missing): the fallback.
        {"XDG_DOWNLOAD_DIR=\"$HOME/absent/dl\"\n", repli},
        {"XDG_DOWNLOAD_DIR=\"$HOME/fichier\"\n", repli},
    };
    // creer makes a plain file here, so the "fichier" entry points at something that is not a
    // directory and the answer falls back to ~/Downloads.
    EnvironnementTemporaire::creer(env.maison / "fichier");
    for (const auto& c : cas) {
        fs::remove_all(repli);
        fs::remove(env.config / "user-dirs.dirs");
        if (c.user_dirs) env.ecrire_user_dirs(*c.user_dirs);
        EXPECT_EQ(velmar::chemins::dossier_telechargements(), c.attendu.string())
            << c.user_dirs.value_or("(none)");
        // The answered folder must exist after the call, created if needed, and not merely be
        // named.
        EXPECT_TRUE(fs::is_directory(c.attendu));
    }
    // No home at all, nothing to fall back on.
    fs::remove(env.config / "user-dirs.dirs");
    fs::remove_all(env.maison);
    // Home is rebuilt by creer as a non-directory, like "fichier" above, so ~/Downloads cannot be
    // made and there is no answer at all.
    EnvironnementTemporaire::creer(env.maison);
    EXPECT_EQ(velmar::chemins::dossier_telechargements(), std::nullopt);
    ServiceChemins service;
    // With no downloads folder, resolving 7 gives the same "unknown path" error as numbers that
    // name no folder.
    EXPECT_EQ(erreur_de(service, Json::parse(R"({"directory": 7})")), "unknown path");
}

TEST(ServiceChemins, ResolveDirectoryNumerosSansDossier) {
    EnvironnementTemporaire env;
    ServiceChemins service;
    // Numbers other than 7 are valid arguments but name no folder here.
    EXPECT_EQ(erreur_de(service, Json::parse(R"({"directory": 1})")), "unknown path");
    EXPECT_EQ(erreur_de(service, Json::parse(R"({"directory": 23})")), "unknown path");
}

// 0 and 24 lie just outside 1 to 23, and -7 and 2^64-1 are out of range too. 7.0, "7", true and
// null are not taken as integers, so every case fails with the `directory` argument prefix.
TEST(ServiceChemins, ResolveDirectoryRefuseLesNumerosHorsPlage) {
    EnvironnementTemporaire env;
    ServiceChemins service;
    const std::string debut = "invalid args `directory` for command `resolve_directory`: ";
    for (const char* arguments :
         {R"({"directory": 0})", R"({"directory": 24})", R"({"directory": -7})",
          R"({"directory": 18446744073709551615})", R"({"directory": 7.0})",
          R"({"directory": "7"})", R"({"directory": true})", R"({"directory": null})"}) {
        const auto texte = erreur_de(service, Json::parse(arguments)).get<std::string>();
        EXPECT_TRUE(texte.starts_with(debut)) << arguments << " -> " << texte;
    }
    // A missing key reports its own message after the same prefix.
    EXPECT_EQ(erreur_de(service, Json::object()),
              debut + "command resolve_directory missing required key directory");
    EXPECT_EQ(erreur_de(service, Json::parse(R"({"directory": 24})")),
              debut + "invalid value: integer `24`, expected a directory number from 1 to 23");
    // A path that is not a string is reported against the `path` argument, not `directory`.
    EXPECT_TRUE(erreur_de(service, Json::parse(R"({"directory": 7, "path": 3})"))
                    .get<std::string>()
                    .starts_with("invalid args `path` for command `resolve_directory`: "));
}

// join resolves "..": "/x/" then ".." then "a.pdf" gives "/a.pdf". An empty list gives ".".
// resolve starts from its first absolute path, and basename strips "ext" only when it is given.
TEST(ServiceChemins, AutresCommandes) {
    ServiceChemins service;
    struct Cas {
        const char* commande;
        const char* arguments;
        Json attendu;
    };
    const std::vector<Cas> cas = {
        {"join", R"({"paths": ["/x", "a.pdf"]})", "/x/a.pdf"},
        {"join", R"({"paths": ["/x/", "..", "a.pdf"]})", "/a.pdf"},
        {"join", R"({"paths": []})", "."},
        {"normalize", R"({"path": "/a/./b/../c"})", "/a/c"},
        {"resolve", R"({"paths": ["/r", "x", "..", "y"]})", "/r/y"},
        {"is_absolute", R"({"path": "/a"})", true},
        {"is_absolute", R"({"path": "a"})", false},
        {"basename", R"({"path": "/a/f.pdf", "ext": ".pdf"})", "f"},
        {"basename", R"({"path": "/a/f.pdf"})", "f.pdf"},
        {"dirname", R"({"path": "/a/f.pdf"})", "/a"},
        {"extname", R"({"path": "/a/f.pdf"})", ".pdf"},
    };
    for (const auto& c : cas) {
        AppelEssai appel("path", c.commande, Json::parse(c.arguments));
        ASSERT_TRUE(service.traiter(appel.inv)) << c.commande;
        ASSERT_TRUE(appel.succes()) << c.commande << " " << appel.valeur();
        EXPECT_EQ(appel.valeur(), c.attendu) << c.commande << " " << c.arguments;
    }
    {
        // A non-string element in paths fails the whole call, with the error naming `paths`.
        AppelEssai appel("path", "join", Json::parse(R"({"paths": ["a", 3]})"));
        service.traiter(appel.inv);
        EXPECT_FALSE(appel.succes());
        EXPECT_TRUE(appel.valeur().get<std::string>().starts_with(
            "invalid args `paths` for command `join`: "));
    }
    // An unknown command makes traiter return false and leaves the call unanswered.
    AppelEssai inconnue("path", "delimiter", Json::object());
    EXPECT_FALSE(service.traiter(inconnue.inv));
    EXPECT_FALSE(inconnue.repondu());
}

// The initialisation script publishes the separator and delimiter used by this POSIX service.
TEST(ServiceChemins, ScriptPublieLeSeparateurDuSysteme) {
    const auto script = ServiceChemins().script_initialisation();
    ASSERT_TRUE(script);
    EXPECT_NE(
        script->find("window.__HOTE_BUREAU__.plugins.path = { sep: \"/\", delimiter: \":\" }"),
        std::string::npos);
}

}  // namespace
