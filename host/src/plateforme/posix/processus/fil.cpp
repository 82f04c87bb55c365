/*
 * Runs work on a pthread with a chosen stack size, either waited for or detached, and formats
 * errno codes as text. A heap-allocated Tache carries the work and an optional name into the
 * thread; creer hands its ownership to the thread only once pthread_create has succeeded, and
 * executer_tache frees it when the work returns.
 */
#include "plateforme/posix/processus/fil.hpp"

#include <pthread.h>
#include <cstring>
#include <memory>

namespace velmar::processus {
namespace {

struct Tache {
    std::function<void()> travail;
    std::string nom;
};

void* executer_tache(void* argument) {
    // Takes ownership, so the Tache is freed as soon as the work returns.
    std::unique_ptr<Tache> tache(static_cast<Tache*>(argument));
    // An empty name, as detached threads have, leaves the name the thread inherited.
    if (!tache->nom.empty()) pthread_setname_np(pthread_self(), tache->nom.c_str());
    tache->travail();
    return nullptr;
}

tl::expected<pthread_t, std::string> creer(std::size_t taille_pile, std::unique_ptr<Tache> tache,
                                           bool detache) {
    pthread_attr_t attributs;
    pthread_attr_init(&attributs);
    pthread_attr_setstacksize(&attributs, taille_pile);
    if (detache) pthread_attr_setdetachstate(&attributs, PTHREAD_CREATE_DETACHED);
    pthread_t fil{};
    // Only the raw pointer is passed: if creation fails, the unique_ptr still owns the Tache and
    // frees it on return.
    const int code = pthread_create(&fil, &attributs, executer_tache, tache.get());
    pthread_attr_destroy(&attributs);
    if (code != 0) return tl::unexpected(texte_erreur_systeme(code));
    // The thread may already be running and freeing the Tache, so it must not be touched after
    // this line.
    tache.release();  // owned by the thread now
    return fil;
}

}  // namespace

std::string texte_erreur_systeme(int code) {
    char tampon[256];
    // A char* result means this is the GNU strerror_r, which may return a static string instead of
    // filling tampon, so only its return value is used.
    const char* message = strerror_r(code, tampon, sizeof tampon);
    return std::string(message) + " (os error " + std::to_string(code) + ")";
}

tl::expected<void, std::string> executer_sur_fil(std::size_t taille_pile, const char* nom,
                                                 std::function<void()> travail) {
    // Thread names are limited to 15 bytes by the system.
    auto fil = creer(
        taille_pile,
        std::make_unique<Tache>(Tache{std::move(travail), std::string(nom).substr(0, 15)}), false);
    // When creation fails, the work never ran.
    if (!fil) return tl::unexpected(fil.error());
    // Blocks until the work has returned; the Tache is already freed by then.
    pthread_join(*fil, nullptr);
    return {};
}

tl::expected<void, std::string> lancer_fil_detache(std::size_t taille_pile,
                                                   std::function<void()> travail) {
    auto fil = creer(taille_pile, std::make_unique<Tache>(Tache{std::move(travail), {}}), true);
    if (!fil) return tl::unexpected(fil.error());
    return {};
}

}  // namespace velmar::processus
