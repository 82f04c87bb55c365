/*
 * Tests the one-shot local OAuth callback listener. ecoute_retour_oauth answers any request whose
 * target does not start with "/retour" (case-sensitive, leading slash required) with REPONSE_REFUS
 * and keeps listening. The first matching request gets the success page; the listener then emits
 * one "oauth-retour" event carrying the text after '?', restores the main window and closes the
 * port. Ecoute runs the listener on a thread, and the host's recorded calls are complete only once
 * terminer() has joined that thread. Further tests cover the deadline, a failing accept, crowds of
 * misbehaving clients, the 8192-byte limit, the demarrer_ecoute_oauth command and the JSON
 * encoding of the event.
 */
#include "plateforme/posix/oauth/ecoute_oauth.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "client_local.hpp"
#include "hote_factice.hpp"
#include "noyau/oauth/textes_retour.hpp"

namespace velmar::oauth {
namespace {

using namespace std::chrono_literals;
using test::HoteFactice;
using testing::ElementsAre;

// Clients read until the close, so this has to match the whole answer byte for byte: header, then
// page.
const std::string PAGE_ENTIERE = std::string(ENTETE_SUCCES) + std::string(PAGE_RETOUR);

// One listener on its own thread, joined at the end, with a deadline of our choosing.
class Ecoute {
  public:
    // The thread keeps a reference to hote, so hote must outlive this object; the destructor's
    // join ensures that.
    explicit Ecoute(HoteFactice& hote, std::chrono::steady_clock::duration delai = 60s) {
        auto socket_ecoute = ouvrir_socket_ecoute();
        if (!socket_ecoute) throw std::runtime_error(socket_ecoute.error());
        port = socket_ecoute->port;
        // The listener takes ownership of the descriptor and closes it itself, as
        // AcceptEnEchecCommeDelaiDepasse checks.
        fil_ = std::thread([&hote, fd = socket_ecoute->descripteur, delai] {
            ecoute_retour_oauth(hote, fd, delai, 10ms);
        });
    }
    // If no callback was served, joining waits until the listener's deadline runs out.
    ~Ecoute() { terminer(); }
    void terminer() {
        if (fil_.joinable()) fil_.join();
    }

    PortEcoute port = 0;

  private:
    std::thread fil_;
};

TEST(EcouteOauth, RetourServiPuisPortFerme) {
    struct Cas {
        std::string requete;
        std::string charge;
    };
    // The charge is whatever follows the first '?', percent escapes and raw UTF-8 left untouched.
    // No '?' gives an empty charge, "/retours" and "/retour/x" still match, and POST and HEAD are
    // accepted like GET.
    const std::vector<Cas> cas = {
        {"GET /retour?code=a%20b&state=x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
         "code=a%20b&state=x"},
        {"GET /retour HTTP/1.1\r\n\r\n", ""},
        {"GET /retours HTTP/1.1\r\n\r\n", ""},
        {"GET /retour/x?y HTTP/1.1\r\n\r\n", "y"},
        {"POST /retour?p=1 HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "p=1"},
        {"HEAD /retour?h HTTP/1.1\r\n\r\n", "h"},
        {"GET /retour?q=\"a\\b\"&r=caf\xC3\xA9 HTTP/1.1\r\n\r\n", "q=\"a\\b\"&r=caf\xC3\xA9"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.requete);
        HoteFactice hote;
        Ecoute ecoute(hote);
        EXPECT_EQ(test::echanger(ecoute.port, c.requete), PAGE_ENTIERE);
        // Joined first so the recorded calls are final; the event always comes before the window
        // restore.
        ecoute.terminer();
        EXPECT_THAT(hote.appels(), ElementsAre("emettre:oauth-retour", "restaurer:main"));
        EXPECT_THAT(hote.charges(), ElementsAre(pont::Json(c.charge)));
        // After serving one callback, the listener has closed its socket.
        EXPECT_TRUE(test::connexion_refusee(ecoute.port));
    }
}

TEST(EcouteOauth, RefusNeTerminePasLEcoute) {
    HoteFactice hote;
    Ecoute ecoute(hote);
    // Wrong case, another path, a missing target, non-text bytes and a target without its leading
    // slash are each refused, and none of them ends the listener.
    for (const std::string requete :
         {"GET /Retour?x HTTP/1.1\r\n\r\n", "GET /favicon.ico HTTP/1.1\r\n\r\n", "GET\r\n\r\n",
          "\xFF\xFE\r\n", "GET retour?x HTTP/1.1\r\n\r\n"}) {
        EXPECT_EQ(test::echanger(ecoute.port, requete), REPONSE_REFUS) << requete;
    }
    // Closed before sending anything: the same refusal.
    {
        const int fd = test::connecter(ecoute.port);
        ASSERT_GE(fd, 0);
        ::shutdown(fd, SHUT_WR);
        // Half-closing the write side gives the listener end-of-file with no bytes, and it still
        // sends the refusal.
        EXPECT_EQ(test::lire_tout(fd), REPONSE_REFUS);
        ::close(fd);
    }
    // Gone at once, without waiting for an answer.
    for (int i = 0; i < 3; ++i) {
        const int fd = test::connecter(ecoute.port);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    // Neither the refusals nor the dropped connections emitted anything.
    EXPECT_TRUE(hote.charges().empty());

    // The listener is still running after all of the above and serves the real callback.
    EXPECT_EQ(test::echanger(ecoute.port, "GET /retour?fin HTTP/1.1\r\n\r\n"), PAGE_ENTIERE);
    ecoute.terminer();
    EXPECT_THAT(hote.charges(), ElementsAre(pont::Json("fin")));
}

TEST(EcouteOauth, ClientMuetReponduApresCinqSecondes) {
    HoteFactice hote;
    Ecoute ecoute(hote);
    // Connects and sends nothing, which holds up the single-at-a-time listener.
    const int muet = test::connecter(ecoute.port);
    ASSERT_GE(muet, 0);
    const auto debut = std::chrono::steady_clock::now();
    // Queued behind the silent one; served once it is answered.
    std::string suivant;
    std::thread client(
        [&] { suivant = test::echanger(ecoute.port, "GET /retour?ok HTTP/1.1\r\n\r\n"); });
    EXPECT_EQ(test::lire_tout(muet), REPONSE_REFUS);
    // 100 ms of slack below five seconds absorbs timer granularity.
    EXPECT_GE(std::chrono::steady_clock::now() - debut, 4900ms);
    ::close(muet);
    client.join();
    EXPECT_EQ(suivant, PAGE_ENTIERE);
    ecoute.terminer();
    EXPECT_THAT(hote.charges(), ElementsAre(pont::Json("ok")));
}

TEST(EcouteOauth, RequeteJugeeSurSesPremiers8192Octets) {
    struct Cas {
        std::string requete;
        std::string charge;
    };
    const std::string debut = "GET /retour?";
    // "GET /retour?" is 12 bytes, so 8179 'b's bring the total to 8191, and é's first byte lands
    // at 8192 with its second byte cut off; the lone 0xC3 comes back as U+FFFD (EF BF BD).
    std::string coupe_dans_e_accent =
        debut + std::string(8192 - debut.size() - 1, 'b') + "\xC3\xA9";
    // 9000 'a's are cut to 8192 - 12 = 8180 in the charge; the long Cookie header lies wholly past
    // the limit and does not change the charge "x".
    const std::vector<Cas> cas = {
        {debut + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n",
         std::string(8192 - debut.size(), 'a')},
        {coupe_dans_e_accent + "zz HTTP/1.1\r\n\r\n",
         std::string(8192 - debut.size() - 1, 'b') + "\xEF\xBF\xBD"},
        {debut + "x HTTP/1.1\r\nCookie: " + std::string(10000, 'c') + "\r\n\r\n", "x"},
    };
    for (const auto& c : cas) {
        HoteFactice hote;
        Ecoute ecoute(hote);
        const int fd = test::connecter(ecoute.port);
        ASSERT_GE(fd, 0);
        test::envoyer_tout(fd, c.requete);
        // The unread rest turns the close into a reset, which comes after the answer.
        EXPECT_EQ(test::lire_tout(fd), PAGE_ENTIERE);
        ::close(fd);
        ecoute.terminer();
        EXPECT_THAT(hote.charges(), ElementsAre(pont::Json(c.charge)));
    }
    // Longer than the buffer with no space at all: no second token.
    HoteFactice hote;
    // The short deadline matters because this request is refused, so the listener only ends when
    // its deadline runs out.
    Ecoute ecoute(hote, 2s);
    const int fd = test::connecter(ecoute.port);
    ASSERT_GE(fd, 0);
    // With no space in the first 8192 bytes there is no target token, so the request is refused.
    test::envoyer_tout(fd, std::string(9000, 'G'));
    EXPECT_EQ(test::lire_tout(fd), REPONSE_REFUS);
    ::close(fd);
    ecoute.terminer();
    EXPECT_THAT(hote.charges(), ElementsAre(pont::Json("error=delai_depasse")));
}

TEST(EcouteOauth, DelaiDepasse) {
    HoteFactice hote;
    Ecoute ecoute(hote, 300ms);
    // The refusal leaves the listener waiting, and the 300 ms deadline then ends it.
    EXPECT_EQ(test::echanger(ecoute.port, "GET /favicon.ico HTTP/1.1\r\n\r\n"), REPONSE_REFUS);
    ecoute.terminer();
    // A deadline only emits the error event; the window is not restored.
    EXPECT_THAT(hote.appels(), ElementsAre("emettre:oauth-retour"));
    EXPECT_THAT(hote.charges(), ElementsAre(pont::Json("error=delai_depasse")));
    EXPECT_TRUE(test::connexion_refusee(ecoute.port));
}

TEST(EcouteOauth, AcceptEnEchecCommeDelaiDepasse) {
    HoteFactice hote;
    // Never bound and never listening, so accept fails at once; the listener treats that like an
    // expired deadline, well before the 300 s given.
    const int pas_en_ecoute = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_GE(pas_en_ecoute, 0);
    const auto debut = std::chrono::steady_clock::now();
    ecoute_retour_oauth(hote, pas_en_ecoute, 300s, 150ms);
    EXPECT_LT(std::chrono::steady_clock::now() - debut, 60s);
    EXPECT_THAT(hote.charges(), ElementsAre(pont::Json("error=delai_depasse")));
    // The listener closed the socket it was given.
    EXPECT_EQ(::fcntl(pas_en_ecoute, F_GETFD), -1);
}

// Many clients at once, slow ones and ones that reset: served one at a time, one event.
TEST(EcouteOauth, FouleDeClients) {
    HoteFactice hote;
    Ecoute ecoute(hote);
    std::atomic<int> refus{0};
    std::vector<std::thread> clients;
    // i % 4 splits the 48 clients into four kinds of 12.
    for (int i = 0; i < 48; ++i) {
        clients.emplace_back([&, i] {
            const int fd = test::connecter(ecoute.port);
            if (fd < 0) return;
            switch (i % 4) {
                case 0:  // ordinary refused request
                    test::envoyer_tout(fd, "GET /favicon.ico HTTP/1.1\r\n\r\n");
                    if (test::lire_tout(fd) == REPONSE_REFUS) ++refus;
                    ::close(fd);
                    break;
                case 1:  // reset before sending
                    test::fermer_brutalement(fd);
                    break;
                case 2:  // reset after half a request
                    test::envoyer_tout(fd, "GET /ret");
                    test::fermer_brutalement(fd);
                    break;
                default:  // slow: the request line arrives in pieces
                    test::envoyer_tout(fd, "GET /fav");
                    std::this_thread::sleep_for(50ms);
                    test::envoyer_tout(fd, "icon.ico HTTP/1.1\r\n\r\n");
                    if (test::lire_tout(fd) == REPONSE_REFUS) ++refus;
                    ::close(fd);
            }
        });
    }
    for (auto& c : clients) c.join();
    // 12 ordinary and 12 slow clients read a refusal, 24 in all; resets and half requests get
    // none.
    EXPECT_EQ(refus.load(), 24);
    EXPECT_TRUE(hote.charges().empty());
    EXPECT_EQ(test::echanger(ecoute.port, "GET /retour?code=z HTTP/1.1\r\n\r\n"), PAGE_ENTIERE);
    ecoute.terminer();
    EXPECT_THAT(hote.charges(), ElementsAre(pont::Json("code=z")));
}

std::pair<pont::Invocation, std::shared_ptr<std::optional<pont::ReponseCommande>>> invocation(
    std::string nom) {
    // Shared with the responder, so an empty optional afterwards shows that no reply was sent.
    auto reponse = std::make_shared<std::optional<pont::ReponseCommande>>();
    pont::Invocation inv;
    inv.nom_complet = nom;
    inv.commande = nom;
    inv.arguments = pont::Json::object({{"ignore", true}});
    inv.repondeur = std::make_shared<pont::Repondeur>(
        [reponse](pont::ReponseCommande r) { *reponse = std::move(r); });
    return {std::move(inv), reponse};
}

TEST(CommandeApplication, DeuxAppelsDeuxPortsDeuxEvenements) {
    HoteFactice hote;
    std::vector<PortEcoute> ports;
    for (int i = 0; i < 2; ++i) {
        auto [inv, reponse] = invocation("demarrer_ecoute_oauth");
        ASSERT_TRUE(traiter_commande_application(inv, hote));
        // The reply has already arrived when traiter_commande_application returns.
        ASSERT_TRUE(reponse->has_value());
        ASSERT_TRUE((*reponse)->succes);
        const auto& valeur = std::get<pont::Json>((*reponse)->corps);
        // The port comes back as an unsigned JSON number of at least 1.
        ASSERT_TRUE(valeur.is_number_unsigned()) << valeur.dump();
        EXPECT_GE(valeur.get<int>(), 1);
        ports.push_back(valeur.get<PortEcoute>());
    }
    // Each call opens its own listener on a different port.
    EXPECT_NE(ports[0], ports[1]);
    EXPECT_EQ(test::echanger(ports[1], "GET /retour?deux HTTP/1.1\r\n\r\n"), PAGE_ENTIERE);
    // The earlier listener still runs after the later one is done.
    EXPECT_TRUE(test::attendre_refus(ports[1]));
    EXPECT_EQ(test::echanger(ports[0], "GET /favicon.ico HTTP/1.1\r\n\r\n"), REPONSE_REFUS);
    EXPECT_EQ(test::echanger(ports[0], "GET /retour?un HTTP/1.1\r\n\r\n"), PAGE_ENTIERE);
    EXPECT_TRUE(test::attendre_refus(ports[0]));
    // attendre_charges waits for both events, which arrive in the order they were served.
    EXPECT_THAT(hote.attendre_charges(2), ElementsAre(pont::Json("deux"), pont::Json("un")));
    EXPECT_THAT(hote.appels(), ElementsAre("emettre:oauth-retour", "restaurer:main",
                                           "emettre:oauth-retour", "restaurer:main"));
}

TEST(CommandeApplication, AutresNomsNonTraites) {
    HoteFactice hote;
    // Only the exact name is handled; other case, surrounding spaces, a prefix, an empty name and
    // a trailing NUL (the 22-byte string) all go unhandled and get no reply.
    for (const std::string& nom :
         std::vector<std::string>{"Demarrer_ecoute_oauth", "demarrer_ecoute_oauth ",
                                  " demarrer_ecoute_oauth", "demarrer_ecoute", "faire_autre_chose",
                                  "", std::string("demarrer_ecoute_oauth\0", 22)}) {
        auto [inv, reponse] = invocation(nom);
        EXPECT_FALSE(traiter_commande_application(inv, hote)) << nom;
        EXPECT_FALSE(reponse->has_value());
    }
}

// Out of descriptors: the socket cannot be created and the page receives the system's text.
TEST(CommandeApplication, EchecDuSocketEnTexteSysteme) {
    HoteFactice hote;
    auto [inv, reponse] = invocation("demarrer_ecoute_oauth");
    rlimit avant{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &avant), 0);
    rlimit bas = avant;
    // A soft limit of zero makes socket() fail with too many open files; the old limit is restored
    // at once so later code can open files.
    bas.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &bas), 0);
    const bool traite = traiter_commande_application(inv, hote);
    ::setrlimit(RLIMIT_NOFILE, &avant);

    // Handled but failed: the reply carries succes false with the system's message, and no event
    // is emitted.
    EXPECT_TRUE(traite);
    ASSERT_TRUE(reponse->has_value());
    EXPECT_FALSE((*reponse)->succes);
    EXPECT_EQ(std::get<pont::Json>((*reponse)->corps),
              pont::Json("Too many open files (os error 24)"));
    EXPECT_TRUE(hote.charges().empty());
}

TEST(EmissionRetour, ChaineJsonVersLHote) {
    HoteFactice hote;
    ASSERT_TRUE(emettre_retour_oauth(hote, "q=\"a\\b\""));
    // Invalid UTF-8 cannot become a JSON string, so nothing is emitted and only the first call is
    // recorded.
    EXPECT_FALSE(emettre_retour_oauth(hote, "\xFF"));
    EXPECT_THAT(hote.appels(), ElementsAre("emettre:oauth-retour"));
    EXPECT_EQ(hote.charges().at(0).dump(), R"("q=\"a\\b\"")");
}

}  // namespace
}  // namespace velmar::oauth
