/*
 * Installs a verified update package. The package kind is judged first, then a new private folder
 * is made under the system temporary folder. The installer is laid into it, either by unpacking a
 * zip or by writing the package as the installer file, and is started without waiting. A failure
 * before the start removes the folder; once the start is asked for, the folder stays and success
 * is returned.
 */
#include "plateforme/posix/mise_a_jour/installation.hpp"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include "noyau/mise_a_jour/installation.hpp"
#include "plateforme/posix/aleatoire.hpp"
#include "plateforme/posix/mise_a_jour/archive_zip.hpp"
#include "plateforme/posix/processus/fil.hpp"

extern char** environ;

namespace velmar::mise_a_jour {

namespace {

namespace fs = std::filesystem;

// A name that already exists draws a fresh random one, for at most 64 tries (essai 0 to 63); any
// other mkdir error ends at once. Mode 0700 keeps the folder to the current user.
tl::expected<fs::path, std::string> creer_dossier_temporaire(const ContexteInstallation& c) {
    std::error_code erreur;
    const fs::path parent = fs::temp_directory_path(erreur);
    if (erreur) return tl::unexpected(processus::texte_erreur_systeme(erreur.value()));
    for (int essai = 0;; ++essai) {
        fs::path chemin =
            parent / nom_dossier_temporaire(c.nom_application, c.version, aleatoire::remplir);
        if (::mkdir(chemin.c_str(), 0700) == 0) return chemin;
        if (errno != EEXIST || essai == 63) {
            return tl::unexpected(processus::texte_erreur_systeme(errno));
        }
    }
}

// O_EXCL refuses a file already there. errno is saved before close so close cannot replace it.
tl::expected<void, std::string> ecrire_fichier(const fs::path& chemin,
                                               std::span<const std::uint8_t> octets) {
    const int fd = ::open(chemin.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return tl::unexpected(processus::texte_erreur_systeme(errno));
    std::size_t ecrits = 0;
    while (ecrits < octets.size()) {
        const auto n = ::write(fd, octets.data() + ecrits, octets.size() - ecrits);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int code = errno;
            ::close(fd);
            return tl::unexpected(processus::texte_erreur_systeme(code));
        }
        ecrits += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) return tl::unexpected(processus::texte_erreur_systeme(errno));
    return {};
}

struct Installateur {
    fs::path chemin;
    GenreInstallateur genre;
};

// The first entry of the folder, in the order the system lists it, named like an installer.
tl::expected<Installateur, std::string> trouver_installateur(const fs::path& dossier) {
    std::error_code erreur;
    // Only the top level is searched; an error while stepping ends the loop and is reported
    // instead of "not found".
    fs::directory_iterator it(dossier, erreur);
    if (erreur) return tl::unexpected(processus::texte_erreur_systeme(erreur.value()));
    for (; it != fs::directory_iterator(); it.increment(erreur)) {
        if (const auto genre = genre_par_extension(it->path().filename().string())) {
            return Installateur{it->path(), *genre};
        }
    }
    if (erreur) return tl::unexpected(processus::texte_erreur_systeme(erreur.value()));
    return tl::unexpected(std::string(TEXTE_BINAIRE_ABSENT));
}

tl::expected<Installateur, std::string> deposer(std::span<const std::uint8_t> paquet,
                                                FormePaquet forme, const fs::path& dossier,
                                                const ContexteInstallation& c) {
    if (forme == FormePaquet::Zip) {
        if (auto fait = extraire_zip(paquet, dossier); !fait) return tl::unexpected(fait.error());
        return trouver_installateur(dossier);
    }
    // Any form other than Zip is a single installer file: Msi stays Msi and every other form is
    // taken as Nsis.
    const auto genre = forme == FormePaquet::Msi ? GenreInstallateur::Msi : GenreInstallateur::Nsis;
    Installateur installateur{
        dossier / nom_fichier_installateur(c.nom_application, c.version, genre), genre};
    if (auto fait = ecrire_fichier(installateur.chemin, paquet); !fait) {
        return tl::unexpected(fait.error());
    }
    return installateur;
}

// Handed to preparer_lancement as is; an unset variable gives no value.
std::optional<std::string> variable_systemroot() {
    const char* valeur = std::getenv("SYSTEMROOT");
    if (valeur == nullptr) return std::nullopt;
    return std::string(valeur);
}

}  // namespace

// argv[0] is the program path itself. posix_spawn does not search PATH, so programme must be a
// path. The child inherits this process's environment and is never waited for. The error comes
// back as the return code, not in errno.
tl::expected<void, std::string> lancer_programme(const std::string& programme,
                                                 const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(programme.c_str()));
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    const int code = ::posix_spawn(&pid, programme.c_str(), nullptr, nullptr, argv.data(), environ);
    if (code != 0) return tl::unexpected(processus::texte_erreur_systeme(code));
    return {};
}

tl::expected<void, std::string> installer(std::span<const std::uint8_t> paquet,
                                          const ContexteInstallation& contexte) {
    // The kind is judged before any folder exists, so an unrecognised package leaves nothing on
    // disk.
    const auto forme = classer_paquet(paquet);
    if (!forme) return tl::unexpected(forme.error());

    auto dossier = creer_dossier_temporaire(contexte);
    if (!dossier) return tl::unexpected(std::move(dossier.error()));

    auto installateur = deposer(paquet, *forme, *dossier, contexte);
    if (!installateur) {
        // A failed try leaves nothing of itself behind; the found update can be tried again.
        std::error_code ignore;
        fs::remove_all(*dossier, ignore);
        return tl::unexpected(std::move(installateur.error()));
    }

    const auto lancement = preparer_lancement(
        installateur->genre, installateur->chemin.string(), contexte.mode,
        contexte.arguments_courants, contexte.arguments_installateur, variable_systemroot());
    // An empty starter falls back to lancer_programme; binding the temporary to the reference
    // keeps it alive for the call. Its result is dropped, as the header states.
    const auto& lanceur = contexte.lanceur ? contexte.lanceur : LanceurProgramme(lancer_programme);
    (void)lanceur(lancement.programme, lancement.arguments);
    return {};
}

}  // namespace velmar::mise_a_jour
