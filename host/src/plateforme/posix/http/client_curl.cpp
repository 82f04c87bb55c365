/*
 * Carries out one HTTP exchange per executer call with libcurl and streams the response head and
 * body to a RecepteurHttp. executer builds an easy handle from the request and attaches it to a
 * multi handle, which another thread can wake, then drives it with transferer. The callbacks share
 * an Echange that keeps the last head, whether it was delivered, and why the receiver stopped.
 * interrompre sets the shared flag under verrou_ and wakes each multi handle registered in
 * en_cours_, so running exchanges end with a sending error.
 */
#include "plateforme/posix/http/client_curl.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>
#include <optional>

#include "noyau/url/url.hpp"

namespace velmar::http {
namespace {

using mise_a_jour::ErreurHttp;
using mise_a_jour::GenreErreurHttp;

// Chunks up to this size reach the receiver in one call: fewer calls and progress messages
// for a large package.
constexpr long TAILLE_TAMPON = 512 * 1024;

// unique_ptr deleters, so each libcurl handle and header list is freed on every return path.
struct LibererEasy {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct LibererMulti {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct LibererListe {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// curl_global_init must run before any handle is made; call_once runs it once even when clients
// are built on several threads at the same time.
void initialiser_curl() {
    static std::once_flag fait;
    std::call_once(fait, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool proxy_utilisable(const std::string& texte) {
    const auto adresse = url::Url::analyser(texte);
    if (!adresse || adresse->hote.empty()) return false;
    static constexpr const char* SCHEMAS[] = {"http",    "https",  "socks4",
                                              "socks4a", "socks5", "socks5h"};
    return std::any_of(std::begin(SCHEMAS), std::end(SCHEMAS),
                       [&](const char* s) { return adresse->schema == s; });
}

// Spaces and tabs go at both ends, and CR and LF also at the end, because libcurl hands over
// header lines with their line ending.
std::string_view sans_blancs(std::string_view texte) {
    while (!texte.empty() && (texte.front() == ' ' || texte.front() == '\t'))
        texte.remove_prefix(1);
    while (!texte.empty() && (texte.back() == ' ' || texte.back() == '\t' || texte.back() == '\r' ||
                              texte.back() == '\n'))
        texte.remove_suffix(1);
    return texte;
}

// State shared with libcurl's callbacks for one exchange. No exception leaves a callback.
struct Echange {
    CURL* easy = nullptr;
    std::string_view adresse;
    mise_a_jour::RecepteurHttp* recepteur = nullptr;
    mise_a_jour::TeteReponse tete;
    bool tete_livree = false;
    // Set when the receiver declines the body, so the write error that follows counts as a wanted
    // stop.
    bool arret_voulu = false;
    // The receiver's own error text, reported in place of a generic body error.
    std::optional<std::string> erreur_recepteur;

    void ligne_entete(std::string_view ligne) {
        if (tete_livree) return;  // trailers
        if (ligne.starts_with("HTTP/")) {
            // Each response of the exchange (1xx, redirects) starts a new head; the last counts.
            tete = {};
            // From "HTTP/1.1 404 Not Found" the reason is "Not Found"; the status comes from
            // libcurl when the head is delivered.
            const auto espace = ligne.find(' ');
            if (espace != std::string_view::npos) {
                const auto apres = sans_blancs(ligne.substr(espace + 1));
                const auto espace2 = apres.find(' ');
                if (espace2 != std::string_view::npos)
                    tete.raison = std::string(sans_blancs(apres.substr(espace2 + 1)));
            }
            return;
        }
        // Lines without a colon, such as the blank line that ends a head, are skipped.
        const auto deux_points = ligne.find(':');
        if (deux_points == std::string_view::npos) return;
        tete.entetes.emplace_back(std::string(sans_blancs(ligne.substr(0, deux_points))),
                                  std::string(sans_blancs(ligne.substr(deux_points + 1))));
    }

    // Hands the head over once; false when the receiver wants no body.
    bool livrer_tete() {
        // Once the head is delivered, repeat calls only report the receiver's earlier choice.
        if (tete_livree) return !arret_voulu;
        tete_livree = true;
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        // Clamped to 0..999 so it fits the uint16_t field; libcurl reports 0 when no response
        // arrived.
        tete.statut = static_cast<std::uint16_t>(std::clamp(code, 0L, 999L));
        arret_voulu = !recepteur->sur_tete(tete);
        return !arret_voulu;
    }
};

// Returning a count other than the one given makes libcurl stop the transfer; that happens only
// when parsing throws.
extern "C" size_t rappel_entete(char* donnees, size_t taille, size_t nombre, void* contexte) {
    auto* echange = static_cast<Echange*>(contexte);
    try {
        echange->ligne_entete(std::string_view(donnees, taille * nombre));
    } catch (...) {
        return 0;
    }
    return taille * nombre;
}

// The head is delivered at the first body chunk, once all its lines are in. Returning 0 makes
// libcurl fail with CURLE_WRITE_ERROR, which executer sorts out through erreur_recepteur and
// arret_voulu.
extern "C" size_t rappel_ecriture(char* donnees, size_t taille, size_t nombre, void* contexte) {
    auto* echange = static_cast<Echange*>(contexte);
    const size_t longueur = taille * nombre;
    try {
        if (!echange->livrer_tete()) return 0;
        auto ok = echange->recepteur->sur_morceau(
            std::span(reinterpret_cast<const std::uint8_t*>(donnees), longueur));
        if (!ok) {
            echange->erreur_recepteur = std::move(ok.error());
            return 0;
        }
    } catch (...) {
        // A receiver that throws becomes a body error for this address.
        echange->erreur_recepteur = mise_a_jour::texte_erreur_corps(echange->adresse);
        return 0;
    }
    return longueur;
}

// Runs the one transfer of `multi` to its end, or until `interrompu` is set and the handle woken;
// what curl_easy_perform does, with a way in from another thread.
CURLcode transferer(CURLM* multi, const std::atomic<bool>& interrompu) {
    for (;;) {
        int actifs = 0;
        if (curl_multi_perform(multi, &actifs) != CURLM_OK) return CURLE_FAILED_INIT;
        if (actifs == 0) break;
        // Checked between passes; a wakeup from interrompre ends the poll early, so the flag is
        // seen at once.
        if (interrompu) return CURLE_ABORTED_BY_CALLBACK;
        // libcurl shortens the wait to its own next deadline.
        if (curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) return CURLE_FAILED_INIT;
    }
    int restants = 0;
    // The finished transfer's own result code; when libcurl reports none, the exchange counts as a
    // construction failure.
    while (const CURLMsg* message = curl_multi_info_read(multi, &restants))
        if (message->msg == CURLMSG_DONE) return message->data.result;
    return CURLE_FAILED_INIT;
}

}  // namespace

ClientCurl::ClientCurl(OptionsClientCurl options) : options_(std::move(options)) {
    initialiser_curl();
}

tl::expected<void, ErreurHttp> ClientCurl::executer(const mise_a_jour::RequeteHttp& requete,
                                                    mise_a_jour::RecepteurHttp& recepteur) {
    const auto erreur = [](GenreErreurHttp genre, std::string texte) {
        return tl::unexpected(ErreurHttp{genre, std::move(texte)});
    };
    if (requete.proxy && !proxy_utilisable(*requete.proxy))
        return erreur(GenreErreurHttp::Construction, mise_a_jour::TEXTE_ERREUR_CONSTRUCTION);

    std::unique_ptr<CURL, LibererEasy> easy(curl_easy_init());
    if (!easy) return erreur(GenreErreurHttp::Construction, mise_a_jour::TEXTE_ERREUR_CONSTRUCTION);
    CURL* c = easy.get();

    std::unique_ptr<curl_slist, LibererListe> liste;
    for (const auto& [nom, valeur] : requete.entetes) {
        // "Name;" is libcurl's way to send a header with an empty value.
        const std::string ligne = valeur.empty() ? nom + ";" : nom + ": " + valeur;
        curl_slist* suite = curl_slist_append(liste.get(), ligne.c_str());
        if (!suite)
            return erreur(GenreErreurHttp::Construction, mise_a_jour::TEXTE_ERREUR_CONSTRUCTION);
        // After the first append, curl_slist_append returns the same head. Releasing before reset
        // keeps reset from freeing the list that was just extended, and on failure liste still
        // owns the whole list.
        liste.release();
        liste.reset(suite);
    }

    Echange echange;
    echange.easy = c;
    echange.adresse = requete.adresse;
    echange.recepteur = &recepteur;

    // Redirects use the same scheme list, so an https-only request cannot be redirected to plain
    // http.
    const char* schemas = requete.https_seulement ? "https" : "http,https";
    bool reglage_ok = true;
    // Every option is tried, and a failure in any of them is reported once, after the last.
    const auto regler = [&](CURLcode code) { reglage_ok = reglage_ok && code == CURLE_OK; };
    regler(curl_easy_setopt(c, CURLOPT_URL, requete.adresse.c_str()));
    regler(curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST,
                            requete.methode == "GET" ? nullptr : requete.methode.c_str()));
    regler(curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, schemas));
    regler(curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, schemas));
    regler(curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L));
    regler(curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L));
    // Keeps libcurl from using signals for its timeouts, as a multi-threaded process needs.
    regler(curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L));
    regler(curl_easy_setopt(c, CURLOPT_USERAGENT, AGENT_UTILISATEUR));
    regler(curl_easy_setopt(c, CURLOPT_HTTPHEADER, liste.get()));
    regler(curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER,
                            requete.accepter_certificats_invalides ? 0L : 1L));
    regler(curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST,
                            requete.accepter_noms_hote_invalides ? 0L : 2L));
    if (!options_.fichier_autorite_test.empty())
        regler(curl_easy_setopt(c, CURLOPT_CAINFO, options_.fichier_autorite_test.c_str()));
    // Probes find a peer that went away while the line is quiet.
    regler(curl_easy_setopt(c, CURLOPT_TCP_KEEPALIVE, 1L));
    // Probes start after 15 s of quiet and repeat every 5 s.
    regler(curl_easy_setopt(c, CURLOPT_TCP_KEEPIDLE, 15L));
    regler(curl_easy_setopt(c, CURLOPT_TCP_KEEPINTVL, 5L));
    if (requete.delai) {
        // libcurl reads 0 as "no limit"; a zero limit still has to end the exchange.
        const long ms =
            static_cast<long>(std::clamp<std::int64_t>(requete.delai->count(), 1, LONG_MAX));
        regler(curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, ms));
    } else {
        // With no overall limit, connecting may take `silence` seconds, and a transfer that stays
        // below 1 byte per second for that long is dropped. The cap of LONG_MAX/1000 keeps the
        // millisecond product inside a long; 30 s gives a 30000 ms connect limit.
        const long silence = static_cast<long>(
            std::clamp<std::int64_t>(options_.silence_maximal.count(), 1, LONG_MAX / 1000));
        regler(curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, silence * 1000));
        regler(curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L));
        regler(curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, silence));
    }
    if (requete.proxy) {
        regler(curl_easy_setopt(c, CURLOPT_PROXY, requete.proxy->c_str()));
        // Keeps the proxy's CONNECT reply out of the header callback, so it cannot become the
        // response head.
        regler(curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
    }
    regler(curl_easy_setopt(c, CURLOPT_BUFFERSIZE, TAILLE_TAMPON));
    regler(curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &rappel_entete));
    regler(curl_easy_setopt(c, CURLOPT_HEADERDATA, &echange));
    regler(curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &rappel_ecriture));
    regler(curl_easy_setopt(c, CURLOPT_WRITEDATA, &echange));
    if (!reglage_ok)
        return erreur(GenreErreurHttp::Construction, mise_a_jour::TEXTE_ERREUR_CONSTRUCTION);

    std::unique_ptr<CURLM, LibererMulti> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), c) != CURLM_OK)
        return erreur(GenreErreurHttp::Construction, mise_a_jour::TEXTE_ERREUR_CONSTRUCTION);
    {
        // The flag check and the registration share one lock, so interrompre either finds this
        // handle to wake it or has already run and is seen here.
        std::lock_guard v(verrou_);
        if (interrompu_) {
            curl_multi_remove_handle(multi.get(), c);
            return erreur(GenreErreurHttp::Envoi, mise_a_jour::texte_erreur_envoi(requete.adresse));
        }
        en_cours_.insert(multi.get());
    }
    const CURLcode code = transferer(multi.get(), interrompu_);
    {
        std::lock_guard v(verrou_);
        // Unregistered before the handles are torn down, so interrompre never wakes a multi handle
        // that is being freed.
        en_cours_.erase(multi.get());
    }
    curl_multi_remove_handle(multi.get(), c);
    if (code == CURLE_OK) {
        // A response with no body never calls the write callback, so its head is delivered here.
        echange.livrer_tete();
        return {};
    }
    // The checks run in order: the receiver's error first, then a stop the receiver asked for (a
    // success), then a timeout, an interrupt or a failure before any head (a sending error), and
    // anything else as a body error.
    if (code == CURLE_WRITE_ERROR && echange.erreur_recepteur)
        return erreur(GenreErreurHttp::Recepteur, std::move(*echange.erreur_recepteur));
    if (code == CURLE_WRITE_ERROR && echange.arret_voulu) return {};
    if (code == CURLE_OPERATION_TIMEDOUT || code == CURLE_ABORTED_BY_CALLBACK ||
        !echange.tete_livree)
        return erreur(GenreErreurHttp::Envoi, mise_a_jour::texte_erreur_envoi(requete.adresse));
    return erreur(GenreErreurHttp::Corps, mise_a_jour::texte_erreur_corps(requete.adresse));
}

void ClientCurl::interrompre() {
    std::lock_guard v(verrou_);
    interrompu_ = true;
    // Wakes each running poll, so transferer sees the flag at once rather than after up to a
    // second.
    for (void* multi : en_cours_) curl_multi_wakeup(multi);
}

}  // namespace velmar::http
