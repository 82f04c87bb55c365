#include "plateforme/posix/chemins/stockage_vue.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "plateforme/posix/processus/fil.hpp"

namespace velmar::chemins {
namespace {

namespace fs = std::filesystem;

// What the web view writes at the top of its data and cache folders (WebKitGTK's website data
// manager): local storage, IndexedDB and Web SQL, the origins' general storage, media keys,
// HSTS, tracking prevention, device id salts, service workers, the HTTP and DOM caches and the
// offline application cache.
constexpr std::array NOMS_VUE = {
    std::string_view("storage"),
    std::string_view("localstorage"),
    std::string_view("databases"),
    std::string_view("mediakeys"),
    std::string_view("hsts-storage.sqlite"),
    std::string_view("hsts-storage.sqlite-wal"),
    std::string_view("hsts-storage.sqlite-shm"),
    std::string_view("hsts-storage.sqlite-journal"),
    std::string_view("itp"),
    std::string_view("deviceidhashsalts"),
    std::string_view("serviceworkers"),
    std::string_view("WebKitCache"),
    std::string_view("CacheStorage"),
    std::string_view("applications"),
};

bool nom_vue(const std::string& nom) {
    for (const auto n : NOMS_VUE)
        if (n == nom) return true;
    return false;
}

// A folder of its own (not a link to one), not empty, holding only what the web view writes.
bool tenu_par_la_vue(const fs::path& dossier) {
    std::error_code erreur;
    if (!fs::is_directory(fs::symlink_status(dossier, erreur))) return false;
    bool vide = true;
    for (fs::directory_iterator i(dossier, erreur), fin; !erreur && i != fin; i.increment(erreur)) {
        if (!nom_vue(i->path().filename().string())) return false;
        vide = false;
    }
    return !erreur && !vide;
}

}  // namespace

fs::path dossier_stockage(const fs::path& base, std::string_view identifiant,
                          std::string_view ancien) {
    const fs::path dossier = base / identifiant;
    const fs::path precedent = base / ancien;
    std::error_code erreur;
    if (!fs::exists(fs::symlink_status(dossier, erreur)) && tenu_par_la_vue(precedent)) {
        // Never over a folder that appeared meanwhile: left behind when it cannot move.
        (void)renameat2(AT_FDCWD, precedent.c_str(), AT_FDCWD, dossier.c_str(), RENAME_NOREPLACE);
    }
    return dossier;
}

tl::expected<void, std::string> verifier_ecriture(const fs::path& dossier) {
    std::error_code erreur;
    fs::create_directories(dossier, erreur);
    if (erreur) return tl::unexpected(processus::texte_erreur_systeme(erreur.value()));
    // Making a file is not enough: a full disk still lets one be made, empty.
    const fs::path essai = dossier / ".velmar-ecriture";
    const int fd = open(essai.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return tl::unexpected(processus::texte_erreur_systeme(errno));
    const std::array<char, 4096> bloc{};
    const auto ecrits = write(fd, bloc.data(), bloc.size());
    const int code = ecrits < 0 ? errno : 0;
    close(fd);
    unlink(essai.c_str());
    if (ecrits < 0) return tl::unexpected(processus::texte_erreur_systeme(code));
    if (static_cast<std::size_t>(ecrits) < bloc.size())
        return tl::unexpected(processus::texte_erreur_systeme(ENOSPC));
    return {};
}

}  // namespace velmar::chemins
