/*
 * Each instance saves HOME and XDG_CONFIG_HOME before overwriting them, and its destructor
 * restores them and deletes the whole tree. Because of this order, instances should not overlap in
 * time: a second instance would save the first one's values. Copying is removed so the restore and
 * delete happen once. Tests write other user-dirs.dirs contents or files through the public paths
 * and helpers.
 */
#pragma once

// A throw-away home for a test: HOME and XDG_CONFIG_HOME point into a fresh temporary folder
// whose user-dirs.dirs names a downloads folder inside it. Both variables come back as they were.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace velmar::essai {

class EnvironnementTemporaire {
  public:
    EnvironnementTemporaire() {
        std::string modele =
            (std::filesystem::temp_directory_path() / "velmar-ouv-XXXXXX").string();
        // mkdtemp rewrites XXXXXX in place in the string's buffer, so racine is read from modele
        // afterwards. A failure only records a test failure, and construction goes on.
        if (!mkdtemp(modele.data())) ADD_FAILURE() << "mkdtemp";
        racine = modele;
        maison = racine / "maison";
        config = racine / "config";
        // The folder name is UTF-8 bytes and matches the name written in user-dirs.dirs below, so
        // non-ASCII paths get exercised.
        telechargements = maison /
                          "T\xC3\xA9l\xC3\xA9"
                          "chargements";
        std::filesystem::create_directories(telechargements);
        std::filesystem::create_directories(config);
        // Saving must come before setenv, or the old values are lost.
        sauver("HOME", home_);
        sauver("XDG_CONFIG_HOME", config_home_);
        setenv("HOME", maison.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        // $HOME is written literally, for the reader of the file to expand.
        ecrire_user_dirs(
            "# written by the test\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
            "XDG_DOWNLOAD_DIR=\"$HOME/T\xC3\xA9l\xC3\xA9"
            "chargements\"\n");
    }
    ~EnvironnementTemporaire() {
        restaurer("HOME", home_);
        restaurer("XDG_CONFIG_HOME", config_home_);
        std::error_code e;
        // The error_code overload keeps the destructor from throwing.
        std::filesystem::remove_all(racine, e);
    }
    EnvironnementTemporaire(const EnvironnementTemporaire&) = delete;
    EnvironnementTemporaire& operator=(const EnvironnementTemporaire&) = delete;

    void ecrire_user_dirs(const std::string& contenu) const {
        std::ofstream(config / "user-dirs.dirs", std::ios::binary | std::ios::trunc) << contenu;
    }
    static void creer(const std::filesystem::path& fichier) {
        std::ofstream(fichier, std::ios::binary) << "contenu";
    }

    std::filesystem::path racine, maison, config, telechargements;

  private:
    // A variable that was unset stays nullopt, so restaurer unsets it rather than setting it
    // empty.
    static void sauver(const char* nom, std::optional<std::string>& valeur) {
        if (const char* v = std::getenv(nom)) valeur = v;
    }
    static void restaurer(const char* nom, const std::optional<std::string>& valeur) {
        if (valeur)
            setenv(nom, valeur->c_str(), 1);
        else
            unsetenv(nom);
    }
    std::optional<std::string> home_, config_home_;
};

}  // namespace velmar::essai
