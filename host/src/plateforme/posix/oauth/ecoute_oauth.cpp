#include "plateforme/posix/oauth/ecoute_oauth.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <utility>

#include "noyau/oauth/requete_retour.hpp"
#include "noyau/oauth/textes_retour.hpp"

namespace velmar::oauth {

namespace {

// Backlog passed to listen.
constexpr int FILE_ATTENTE = 128;
constexpr std::size_t PILE_FIL = 2 * 1024 * 1024;
// Only one receive is made per connection, so a request longer than this is judged on its first
// 8192 bytes.
constexpr std::size_t TAILLE_TAMPON = 8192;
// A client that connects and sends nothing holds the single listener thread for at most 5 s before
// the receive fails.
constexpr timeval DELAI_RECEPTION{5, 0};

// Builds the system's message plus " (os error N)" for an errno-style code.
std::string texte_erreur_os(int code) {
    return std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
}

// Closes the descriptor it owns when it goes out of scope.
class Descripteur {
  public:
    explicit Descripteur(int fd) : fd_(fd) {}
    Descripteur(const Descripteur&) = delete;
    Descripteur& operator=(const Descripteur&) = delete;
    ~Descripteur() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Gives up ownership, so the destructor no longer closes it; used once setup has fully
    // succeeded.
    int liberer() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

// Writes the whole text; a failure ends the write and is not reported. MSG_NOSIGNAL: a browser
// that went away must not take the process down with SIGPIPE.
void ecrire(int connexion, std::string_view texte) {
    while (!texte.empty()) {
        const ssize_t ecrits = ::send(connexion, texte.data(), texte.size(), MSG_NOSIGNAL);
        if (ecrits < 0 && errno == EINTR) continue;
        // Any other error, or zero bytes sent, abandons the rest of the text.
        if (ecrits <= 0) return;
        texte.remove_prefix(static_cast<std::size_t>(ecrits));
    }
}

// One receive of at most 8192 bytes into the zeroed buffer, judged; a failed receive counts as
// nothing received.
std::optional<std::string> lire_requete(int connexion,
                                        std::array<std::uint8_t, TAILLE_TAMPON>& tampon) {
    // Clears O_NONBLOCK so the receive waits up to the 5 s timeout instead of failing at once when
    // the request has not yet arrived.
    const int drapeaux = ::fcntl(connexion, F_GETFL);
    if (drapeaux >= 0) ::fcntl(connexion, F_SETFL, drapeaux & ~O_NONBLOCK);
    ::setsockopt(connexion, SOL_SOCKET, SO_RCVTIMEO, &DELAI_RECEPTION, sizeof DELAI_RECEPTION);

    tampon.fill(0);
    ssize_t recus;
    do {
        recus = ::recv(connexion, tampon.data(), tampon.size(), 0);
    } while (recus < 0 && errno == EINTR);
    // A timeout, error or closed connection becomes an empty span, which examiner_requete judges
    // like any other input.
    const auto taille = recus > 0 ? static_cast<std::size_t>(recus) : 0;
    return examiner_requete(std::span(tampon.data(), taille));
}

// Heap handoff to the C thread entry; the host it points to must outlive the listener thread.
struct MissionEcoute {
    pont::Hote* hote;
    int ecoute;
};

void* corps_fil_ecoute(void* argument) {
    std::unique_ptr<MissionEcoute> mission(static_cast<MissionEcoute*>(argument));
    try {
        ecoute_retour_oauth(*mission->hote, mission->ecoute);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sign-in listener: %s\n", e.what());
        // An exception must not unwind past the pthread entry, so it is logged and the process
        // ends.
        std::abort();
    }
    return nullptr;
}

}  // namespace

tl::expected<SocketEcoute, std::string> ouvrir_socket_ecoute() {
    // SOCK_CLOEXEC keeps programs started later from inheriting the socket; every early return
    // below closes it.
    Descripteur socket_ecoute(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket_ecoute.get() < 0) return tl::unexpected(texte_erreur_os(errno));

    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    // Port 0 lets the system choose a free port, which getsockname reads back.
    adresse.sin_port = 0;
    adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(socket_ecoute.get(), reinterpret_cast<const sockaddr*>(&adresse), sizeof adresse) !=
            0 ||
        ::listen(socket_ecoute.get(), FILE_ATTENTE) != 0)
        return tl::unexpected(texte_erreur_os(errno));

    sockaddr_in liee{};
    socklen_t longueur = sizeof liee;
    if (::getsockname(socket_ecoute.get(), reinterpret_cast<sockaddr*>(&liee), &longueur) != 0)
        return tl::unexpected(texte_erreur_os(errno));

    // Non-blocking so accept returns EAGAIN and the loop can keep checking its deadline.
    const int drapeaux = ::fcntl(socket_ecoute.get(), F_GETFL);
    if (drapeaux < 0 || ::fcntl(socket_ecoute.get(), F_SETFL, drapeaux | O_NONBLOCK) != 0)
        return tl::unexpected(texte_erreur_os(errno));

    return SocketEcoute{socket_ecoute.liberer(), ntohs(liee.sin_port)};
}

tl::expected<PortEcoute, std::string> demarrer_ecoute_oauth(pont::Hote& hote) {
    auto socket_ecoute = ouvrir_socket_ecoute();
    if (!socket_ecoute) return tl::unexpected(std::move(socket_ecoute.error()));

    pthread_attr_t attributs;
    pthread_attr_init(&attributs);
    pthread_attr_setstacksize(&attributs, PILE_FIL);
    // Detached: nothing joins the thread, which frees its own mission.
    pthread_attr_setdetachstate(&attributs, PTHREAD_CREATE_DETACHED);
    auto mission =
        std::make_unique<MissionEcoute>(MissionEcoute{&hote, socket_ecoute->descripteur});
    pthread_t fil;
    const int code = ::pthread_create(&fil, &attributs, corps_fil_ecoute, mission.get());
    pthread_attr_destroy(&attributs);
    if (code != 0) {
        std::fprintf(stderr, "failed to start the sign-in listener thread: %s\n",
                     texte_erreur_os(code).c_str());
        std::abort();
    }
    mission.release();  // the thread owns it now
    return socket_ecoute->port;
}

void ecoute_retour_oauth(pont::Hote& hote, int ecoute) {
    ecoute_retour_oauth(hote, ecoute, DELAI_ECOUTE, INTERVALLE_ATTENTE);
}

void ecoute_retour_oauth(pont::Hote& hote, int ecoute, std::chrono::steady_clock::duration delai,
                         std::chrono::steady_clock::duration intervalle) {
    // Owns the socket from here, so every way out of the loop closes it.
    const Descripteur socket_ecoute(ecoute);
    const auto echeance = std::chrono::steady_clock::now() + delai;
    std::array<std::uint8_t, TAILLE_TAMPON> tampon;

    // The deadline is looked at only between accepts: a connection accepted just before it is
    // still served.
    while (std::chrono::steady_clock::now() < echeance) {
        sockaddr_storage pair{};
        socklen_t longueur = sizeof pair;
        const int accepte =
            ::accept4(ecoute, reinterpret_cast<sockaddr*>(&pair), &longueur, SOCK_CLOEXEC);
        if (accepte < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // Polling: with the default 150 ms, the deadline is noticed at most about one
                // interval late.
                std::this_thread::sleep_for(intervalle);
                continue;
            }
            // Interrupted, or a client that reset before we took it: take the next one.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // Any other accept error ends listening and is reported exactly like the deadline.
            break;
        }
        const Descripteur connexion(accepte);
        // A peer outside IPv4 and IPv6 also ends listening.
        if (pair.ss_family != AF_INET && pair.ss_family != AF_INET6) break;

        const auto charge = lire_requete(connexion.get(), tampon);
        if (!charge) {
            // A refused request leaves the listener waiting for another connection until the same
            // deadline.
            ecrire(connexion.get(), REPONSE_REFUS);
            continue;
        }
        // The browser has the whole page before the application is told.
        ecrire(connexion.get(), ENTETE_SUCCES);
        ecrire(connexion.get(), PAGE_RETOUR);
        (void)emettre_retour_oauth(hote, *charge);
        hote.restaurer_fenetre("main");
        // Only one return is served; the socket closes as the function returns.
        return;
    }
    (void)emettre_retour_oauth(hote, CHARGE_DELAI_DEPASSE);
}

tl::expected<void, std::string> emettre_retour_oauth(pont::Hote& hote, std::string_view charge) {
    if (!est_utf8_valide(charge))
        return tl::unexpected(std::string("the payload of ") + std::string(NOM_EVENEMENT) +
                              " is not valid UTF-8");
    return hote.emettre(NOM_EVENEMENT, charge_evenement_retour(charge));
}

bool traiter_commande_application(const pont::Invocation& inv, pont::Hote& hote) {
    // Returning false lets the caller offer the command to other handlers.
    if (inv.nom_complet != NOM_COMMANDE) return false;
    auto port = demarrer_ecoute_oauth(hote);
    if (port)
        inv.repondre(pont::ReponseCommande::ok(pont::Json(*port)));
    else
        inv.erreur(std::move(port.error()));
    return true;
}

}  // namespace velmar::oauth
