/*
 * Finds the user's home, downloads and current folders. dossier_telechargements takes the home
 * from dossier_maison and first tries the XDG downloads entry that entree_du_bureau reads. It then
 * falls back to Downloads under the home, and creates whichever folder it picks when the parent
 * exists.
 */
#include "plateforme/posix/chemins/dossiers.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "noyau/chemins/dossiers_utilisateur.hpp"

namespace velmar::chemins {

std::optional<std::string> dossier_maison() {
    if (const char* maison = std::getenv("HOME"); maison && *maison) return std::string(maison);
    long taille = sysconf(_SC_GETPW_R_SIZE_MAX);
    // getpwuid_r needs a buffer from its caller, and the system may give no size hint; 16384 bytes
    // are used then.
    std::vector<char> tampon(taille > 0 ? static_cast<std::size_t>(taille) : 16384);
    passwd entree{};
    passwd* resultat = nullptr;
    if (getpwuid_r(getuid(), &entree, tampon.data(), tampon.size(), &resultat) != 0 || !resultat ||
        !resultat->pw_dir || !*resultat->pw_dir)
        return std::nullopt;
    return std::string(resultat->pw_dir);
}

namespace {

std::optional<std::string> entree_du_bureau(const std::optional<std::string>& maison) {
    std::string fichier;
    // Only an absolute XDG_CONFIG_HOME counts; an empty or relative one falls through to the home.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
        fichier = std::string(config) + "/user-dirs.dirs";
    } else if (maison) {
        fichier = *maison + "/.config/user-dirs.dirs";
    } else {
        return std::nullopt;
    }
    std::ifstream flux(fichier, std::ios::binary);
    if (!flux) return std::nullopt;
    const std::string contenu((std::istreambuf_iterator<char>(flux)), {});
    return lire_dossier_utilisateur(contenu, "DOWNLOAD", maison.value_or(""));
}

// A folder that is there, or that could be made right now (its parent must exist).
bool dossier_present(const std::string& dossier) {
    // mkdir also serves as the existence test. Success means the folder was just made; on EEXIST,
    // stat tells a directory apart from a file of that name.
    if (::mkdir(dossier.c_str(), 0755) == 0) return true;
    struct stat st;
    return errno == EEXIST && ::stat(dossier.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::optional<std::string> dossier_telechargements() {
    const auto maison = dossier_maison();
    if (auto entree = entree_du_bureau(maison); entree && dossier_present(*entree)) return entree;
    if (!maison) return std::nullopt;
    std::string repli = *maison;
    while (repli.size() > 1 && repli.back() == '/') repli.pop_back();
    repli += repli == "/" ? "Downloads" : "/Downloads";
    if (dossier_present(repli)) return repli;
    return std::nullopt;
}

std::optional<std::string> dossier_courant() {
    std::vector<char> tampon(4096);
    while (true) {
        if (getcwd(tampon.data(), tampon.size())) return std::string(tampon.data());
        // The buffer doubles from 4096 for as long as getcwd reports ERANGE, giving up once a 2
        // MiB buffer has failed; any other error gives nothing.
        if (errno != ERANGE || tampon.size() > (1u << 20)) return std::nullopt;
        tampon.resize(tampon.size() * 2);
    }
}

}  // namespace velmar::chemins
