/*
 * Does the POSIX work behind opening. It gives patterns and requested paths their form on disk and
 * records the device and inode of a resolved path. It later checks that the path still leads to
 * the same object, then starts a program or hands the target to the default handler.
 * resoudre_et_relever must run before the scope decision and verifier_inchange just before
 * opening, so the gap between check and use is caught.
 */
#include "plateforme/posix/ouverture/systeme.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "noyau/chemins/chemin_posix.hpp"
#include "noyau/ouverture/motif_glob.hpp"
#include "plateforme/posix/chemins/dossiers.hpp"

// Passed to posix_spawnp so started programs get the host's environment.
extern char** environ;

namespace velmar::ouverture {

namespace {

// An embedded NUL would cut the C string the system sees, so such input is refused.
bool contient_nul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

bool existe(const std::string& chemin) {
    struct stat st;
    return ::stat(chemin.c_str(), &st) == 0;
}

// realpath with a null buffer allocates its answer, freed here; it fails for a path that does not
// exist.
std::optional<std::string> canonique(const std::string& chemin) {
    std::unique_ptr<char, decltype(&std::free)> resultat(::realpath(chemin.c_str(), nullptr),
                                                         &std::free);
    if (!resultat) return std::nullopt;
    return std::string(resultat.get());
}

std::optional<std::string> lire_lien(const std::string& chemin) {
    std::string tampon(256, '\0');
    while (true) {
        // readlink neither terminates nor reports truncation: a result filling the buffer may be
        // cut, so the buffer doubles (256, 512, …) and the read repeats.
        const auto n = ::readlink(chemin.c_str(), tampon.data(), tampon.size());
        if (n < 0) return std::nullopt;
        if (static_cast<std::size_t>(n) < tampon.size()) {
            tampon.resize(static_cast<std::size_t>(n));
            return tampon;
        }
        tampon.resize(tampon.size() * 2);
    }
}

}  // namespace

std::string texte_erreur_systeme(int code) {
    char tampon[256];
    // The GNU strerror_r may answer a static text instead of filling the buffer.
    const char* message = ::strerror_r(code, tampon, sizeof tampon);
    return std::string(message) + " (os error " + std::to_string(code) + ")";
}

std::optional<std::string> forme_canonique_motif(std::string_view motif) {
    if (contient_nul(motif)) return std::nullopt;
    const auto c = chemins::posix::decomposer(motif);
    // Only the leading components without a wildcard name something on disk.
    std::vector<std::string> noms;
    for (const auto nom : c.noms) {
        auto litteral = litteral_du_composant(nom);
        if (!litteral) break;
        noms.push_back(std::move(*litteral));
    }
    for (std::size_t k = noms.size() + 1; k-- > 0;) {
        std::string tete = c.racine ? "/" : "";
        for (std::size_t i = 0; i < k; ++i) {
            if (i > 0) tete += '/';
            tete.append(noms[i]);
        }
        // k=0 gives "/" for an absolute pattern and an empty head, skipped, for a relative one.
        if (tete.empty() || !existe(tete)) continue;
        auto disque = canonique(tete);
        if (!disque) return std::nullopt;
        // The disk part is escaped so its characters match literally; the rest keeps its
        // wildcards.
        auto forme = echapper_motif(*disque);
        for (std::size_t i = k; i < c.noms.size(); ++i) {
            if (!forme.ends_with('/')) forme += '/';
            forme.append(c.noms[i]);
        }
        return forme;
    }
    // A relative pattern with no existing prefix has no disk form.
    return std::nullopt;
}

std::optional<std::string> resoudre_chemin_demande(std::string_view demande) {
    if (contient_nul(demande)) return std::nullopt;
    std::string chemin(demande);
    struct stat st;
    // A final link is followed by hand once: a relative target is joined to the link's folder, so
    // "/a/l" pointing to "x" becomes "/a/x"; realpath then resolves the rest.
    if (::lstat(chemin.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        auto cible = lire_lien(chemin);
        if (!cible) return std::nullopt;
        if (!cible->starts_with('/')) *cible = chemins::posix::nom_dossier(chemin) + "/" + *cible;
        chemin = std::move(*cible);
    }
    // A path that does not exist is only recomposed, not resolved.
    if (existe(chemin)) {
        auto forme = canonique(chemin);
        if (!forme) return std::nullopt;
        chemin = std::move(*forme);
    }
    return chemins::posix::recomposer(chemin);
}

std::optional<CheminResolu> resoudre_et_relever(std::string_view demande) {
    auto chemin = resoudre_chemin_demande(demande);
    if (!chemin) return std::nullopt;
    CheminResolu resolu{std::move(*chemin), std::nullopt};
    struct stat st;
    // Only a path present now gets an identity.
    if (::lstat(resolu.chemin.c_str(), &st) == 0) resolu.identite = Identite{st.st_dev, st.st_ino};
    return resolu;
}

tl::expected<void, EtatControle> verifier_inchange(const CheminResolu& resolu) {
    struct stat st;
    if (::lstat(resolu.chemin.c_str(), &st) != 0) {
        // Gone or never there: the system's own answer, unless it was there when it was checked.
        if (resolu.identite) return tl::unexpected(EtatControle::change);
        return tl::unexpected(EtatControle{errno});
    }
    // A link standing at the checked path now counts as a change.
    if (S_ISLNK(st.st_mode)) return tl::unexpected(EtatControle::change);
    if (resolu.identite &&
        (resolu.identite->peripherique != st.st_dev || resolu.identite->noeud != st.st_ino))
        return tl::unexpected(EtatControle::change);
    // A folder on the way may have been replaced by a link since the check.
    const auto maintenant = canonique(resolu.chemin);
    // The stored path was canonical when checked, so any difference means a component now leads
    // elsewhere.
    if (!maintenant || *maintenant != resolu.chemin) return tl::unexpected(EtatControle::change);
    return {};
}

tl::expected<void, std::string> lancer_detache(const std::vector<std::string>& arguments) {
    // An empty argument list has no program to start.
    if (arguments.empty()) return tl::unexpected(texte_erreur_systeme(EINVAL));
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The host's threads may block signals; the opened program starts with none blocked.
    posix_spawnattr_t attributs;
    posix_spawnattr_init(&attributs);
    sigset_t vide;
    sigemptyset(&vide);
    posix_spawnattr_setsigmask(&attributs, &vide);
    // Without this flag the empty mask set above is ignored.
    posix_spawnattr_setflags(&attributs, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    // posix_spawnp searches PATH for the first argument.
    const int code = ::posix_spawnp(&pid, argv[0], nullptr, &attributs, argv.data(), environ);
    posix_spawnattr_destroy(&attributs);
    if (code != 0) return tl::unexpected(texte_erreur_systeme(code));

    try {
        // One detached thread per child waits for it so it does not linger as a zombie.
        std::thread([pid] {
            int etat = 0;
            while (::waitpid(pid, &etat, 0) == -1 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the child stays unreaped until the host ends, nothing worse.
    }
    return {};
}

tl::expected<void, std::string> ouvrir_url(const std::string& url,
                                           const std::optional<std::string>& avec,
                                           const Lanceur& lanceur,
                                           const GestionnaireDefaut& defaut) {
    if (contient_nul(url) || (avec && contient_nul(*avec)))
        return tl::unexpected(texte_erreur_systeme(EINVAL));
    // With "with", the named program gets the URL as its single argument.
    if (avec) return lanceur({*avec, url});
    return defaut(url, true);
}

tl::expected<void, std::string> ouvrir_chemin(const std::string& chemin,
                                              const std::optional<std::string>& avec,
                                              const Lanceur& lanceur,
                                              const GestionnaireDefaut& defaut) {
    if (contient_nul(chemin) || (avec && contient_nul(*avec)))
        return tl::unexpected(texte_erreur_systeme(EINVAL));
    std::string absolu = chemin;
    if (!chemins::posix::est_absolu(chemin)) {
        const auto courant = chemins::dossier_courant();
        // A relative path is joined to the current folder, or to "." when that cannot be read.
        absolu = (courant ? *courant : std::string(".")) + "/" + chemin;
    }
    if (avec) return lanceur({*avec, absolu});
    // The page needs the answer at once, to retry while a saved file has not yet arrived.
    struct stat st;
    // An empty path is answered ENOENT without calling stat.
    if (chemin.empty()) return tl::unexpected(texte_erreur_systeme(ENOENT));
    if (::stat(absolu.c_str(), &st) != 0) return tl::unexpected(texte_erreur_systeme(errno));
    return defaut(absolu, false);
}

}  // namespace velmar::ouverture
