/*
 * Downloads the update package into one TamponPaquet while reporting progress, then checks its
 * signature. telecharger builds the request from the found update and its settings and hands a
 * RecepteurPaquet to the HTTP client, which calls sur_tete with the response head and sur_morceau
 * with each chunk. When a digest factory is given, HachageParallele feeds the bytes already
 * written to the digest on a second thread. A growth of the buffer and a read by the digest never
 * overlap, because both hold the `deplacement` mutex. After the body has arrived, a successful
 * parallel check is accepted; otherwise the whole-buffer verifier decides.
 */
#include "noyau/mise_a_jour/telechargement.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "noyau/mise_a_jour/entetes.hpp"

namespace velmar::mise_a_jour {
namespace {

// The first room taken for a body; a larger one is taken as the bytes come.
constexpr std::size_t PREMIERE_RESERVE = std::size_t{1} << 20;
// The digest reads this much at a time, so a move of the buffer waits no longer than that.
constexpr std::size_t TRANCHE_EMPREINTE = std::size_t{4} << 20;
// How much the writer adds before it wakes the digest.
constexpr std::size_t TRANCHE_REVEIL = std::size_t{1} << 20;

// Digests the buffer behind the writer on its own thread. The writer only publishes how far the
// buffer is filled; the bytes below that mark are never written again, and the buffer moves
// only under `deplacement`, which the digest holds while it reads.
class HachageParallele {
  public:
    HachageParallele(std::unique_ptr<EmpreinteProgressive> empreinte, const TamponPaquet& tampon)
        : empreinte_(std::move(empreinte)), tampon_(tampon), fil_([this] { boucle(); }) {}

    // Destruction without terminer sets abandon, so the thread quits without digesting the rest
    // and is joined. After terminer, the thread is already joined and this only marks abandon.
    ~HachageParallele() { arreter(true); }

    std::mutex& deplacement() { return deplacement_; }

    // `rempli` is the total size filled so far, not the size of the chunk just added.
    void avancer(std::size_t rempli) {
        {
            std::lock_guard v(verrou_);
            rempli_ = rempli;
        }
        // Woken once a slice has piled up, not for every chunk: each wake-up costs both threads
        // a switch, and the digest goes faster over long runs.
        if (rempli - signale_ < TRANCHE_REVEIL) return;
        // signale_ is read and written only by the writer's thread, so it needs no lock.
        signale_ = rempli;
        signal_.notify_one();
    }

    // Waits for the digest of everything published; true when the signature verifies.
    bool terminer() {
        // With fini_ set, the loop still digests everything up to the last published rempli_
        // before it returns, so verifier() sees every byte.
        arreter(false);
        return empreinte_->verifier();
    }

  private:
    void arreter(bool abandon) {
        {
            std::lock_guard v(verrou_);
            fini_ = true;
            // abandon_ never goes back to false: a later terminer cannot undo an abandon.
            abandon_ = abandon_ || abandon;
        }
        signal_.notify_one();
        if (fil_.joinable()) fil_.join();
    }

    void boucle() {
        std::size_t fait = 0;
        for (;;) {
            std::unique_lock v(verrou_);
            // The predicate is checked again after every wake-up, including spurious ones, so the
            // thread sleeps only while nothing new has been published.
            signal_.wait(v, [&] { return abandon_ || fini_ || rempli_ > fait; });
            if (abandon_) return;
            // Takes a snapshot under the lock, then releases it so the writer can keep publishing
            // while the digest works.
            const std::size_t jusqua = rempli_;
            const bool fini = fini_;
            v.unlock();
            // Woken by fini_ with nothing new: the thread ends; any other empty wake-up goes back
            // to waiting.
            if (jusqua == fait) {
                if (fini) return;
                continue;
            }
            while (fait < jusqua) {
                const std::size_t n = std::min(TRANCHE_EMPREINTE, jusqua - fait);
                {
                    // The lock is held for one slice only, so a pending move waits at most one
                    // slice. Example: 10 MiB published is read as 4, 4 and 2 MiB. Bytes below
                    // rempli_ are never rewritten, so only a move of the buffer has to be kept
                    // out.
                    std::lock_guard d(deplacement_);
                    empreinte_->ajouter({tampon_.data() + fait, n});
                }
                fait += n;
            }
        }
    }

    std::unique_ptr<EmpreinteProgressive> empreinte_;
    const TamponPaquet& tampon_;
    std::mutex deplacement_;
    std::mutex verrou_;
    std::condition_variable signal_;
    std::size_t rempli_ = 0;
    std::size_t signale_ = 0;  // the writer's own: what it last woke the digest for
    bool fini_ = false;
    bool abandon_ = false;
    std::thread fil_;  // last: started once the rest is ready
};

class RecepteurPaquet final : public RecepteurHttp {
  public:
    RecepteurPaquet(const EmetteurProgres& emettre, std::string adresse,
                    std::function<std::unique_ptr<EmpreinteProgressive>()> preparer_empreinte,
                    const PreparateurTampon& preparer_tampon)
        : emettre_(emettre),
          adresse_(std::move(adresse)),
          preparer_empreinte_(std::move(preparer_empreinte)),
          preparer_tampon_(preparer_tampon) {}

    // Records the status even when it rejects it, so telecharger can report a status outside
    // 200–299. An unparsable Content-Length leaves `longueur` empty.
    bool sur_tete(const TeteReponse& tete) override {
        statut = tete.statut;
        if (statut < 200 || statut > 299) return false;
        if (const auto valeur = tete.entete("Content-Length"))
            longueur = lire_longueur_contenu(*valeur);
        if (preparer_empreinte_) {
            try {
                // A null digest from the factory means no parallel check; HachageParallele keeps a
                // reference to `tampon`, which is declared before it.
                if (auto empreinte = preparer_empreinte_())
                    hachage = std::make_unique<HachageParallele>(std::move(empreinte), tampon);
            } catch (const std::exception&) {
                hachage.reset();  // no thread to spare: the whole-buffer check alone
            }
        }
        return true;
    }

    // Empty chunks emit nothing. The first non-empty chunk emits Started with the announced
    // length, and every chunk emits Progress before it is stored, so Started and Progress are sent
    // even when the growth then fails.
    tl::expected<void, std::string> sur_morceau(std::span<const std::uint8_t> morceau) override {
        if (morceau.empty()) return {};
        if (!debute_) {
            debute_ = true;
            emettre_(message_debut(longueur));
        }
        emettre_(message_progres(morceau.size()));
        // The buffer grows only when the chunk does not fit in the room left.
        if (morceau.size() > tampon.capacite() - tampon.size() &&
            !agrandir(tampon.size() + morceau.size()))
            return tl::unexpected(texte_erreur_corps(adresse_));
        tampon.ajouter(morceau);
        // The new size is published only after the bytes are copied, so the digest never reads
        // past written data.
        if (hachage) hachage->avancer(tampon.size());
        return {};
    }

    std::uint16_t statut = 0;
    std::optional<std::uint64_t> longueur;
    TamponPaquet tampon;
    std::unique_ptr<HachageParallele> hachage;  // after the buffer: released before it
    // The guard returned by preparer_tampon_ for the room most recently reserved.
    std::shared_ptr<void> memoire;

  private:
    // The room doubles with the bytes received, and stops at the announced length once the body
    // reaches toward it: an announced length alone takes no memory.
    bool agrandir(std::size_t necessaire) {
        // A smaller result means size() + chunk size wrapped around, which is refused as a body
        // error.
        if (necessaire < tampon.size()) return false;
        // Example: size 3 MiB, capacity 4 MiB, chunk 2 MiB give necessaire 5 MiB and target 8 MiB
        // by doubling. An announced 6 MiB (at least 5, under 8) lowers the target to 6 MiB. A
        // first 64 KiB chunk with no length takes 1 MiB.
        std::size_t cible = std::max(necessaire, PREMIERE_RESERVE);
        // Doubling is skipped when it would overflow size_t.
        if (tampon.capacite() <= SIZE_MAX / 2) cible = std::max(cible, tampon.capacite() * 2);
        if (longueur && *longueur >= necessaire && *longueur < cible)
            cible = static_cast<std::size_t>(*longueur);
        memoire.reset();  // the pages ahead are no longer mapped once the buffer may move
        bool pris;
        {
            // Left unlocked when there is no parallel digest.
            std::unique_lock<std::mutex> d;
            if (hachage) d = std::unique_lock(hachage->deplacement());
            // If the larger target cannot be had, only the exact need is tried; if both fail, the
            // buffer is unchanged and false is returned.
            pris = tampon.reserver(cible) || tampon.reserver(necessaire);
        }
        // The preparer sees only the free room just reserved, and is called again after each
        // growth.
        if (pris && preparer_tampon_) memoire = preparer_tampon_(tampon.libre());
        return pris;
    }

    const EmetteurProgres& emettre_;
    std::string adresse_;
    std::function<std::unique_ptr<EmpreinteProgressive>()> preparer_empreinte_;
    const PreparateurTampon& preparer_tampon_;
    bool debute_ = false;
};

}  // namespace

// The headers go through the same validation as the check's. A timeout larger than the largest
// milliseconds count is dropped, leaving no timeout: UINT64_MAX gives `delai` unset.
tl::expected<OptionsTelechargement, std::string> construire_options_telechargement(
    std::optional<std::vector<EnteteHttp>> headers, std::optional<std::uint64_t> timeout) {
    OptionsTelechargement options;
    if (headers) {
        auto valides = valider_entetes(std::move(*headers));
        if (!valides) return tl::unexpected(valides.error());
        options.entetes = std::move(*valides);
    }
    if (timeout && *timeout <= static_cast<std::uint64_t>(std::chrono::milliseconds::max().count()))
        options.delai = std::chrono::milliseconds(static_cast<std::int64_t>(*timeout));
    return options;
}

// Example: "+123" gives 123, while "", "+", "-1" and " 5" give none. The test ensures longueur*10
// + chiffre cannot exceed UINT64_MAX, so "18446744073709551616" is refused.
std::optional<std::uint64_t> lire_longueur_contenu(std::string_view valeur) {
    if (valeur.starts_with('+')) valeur.remove_prefix(1);
    if (valeur.empty()) return std::nullopt;
    std::uint64_t longueur = 0;
    for (char c : valeur) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto chiffre = static_cast<std::uint64_t>(c - '0');
        if (longueur > (UINT64_MAX - chiffre) / 10) return std::nullopt;
        longueur = longueur * 10 + chiffre;
    }
    return longueur;
}

std::string texte_statut(std::uint16_t statut) {
    const char* raison = nullptr;
    switch (statut) {
        // clang-format off
        case 100: raison = "Continue"; break;
        case 101: raison = "Switching Protocols"; break;
        case 102: raison = "Processing"; break;
        case 200: raison = "OK"; break;
        case 201: raison = "Created"; break;
        case 202: raison = "Accepted"; break;
        case 203: raison = "Non Authoritative Information"; break;
        case 204: raison = "No Content"; break;
        case 205: raison = "Reset Content"; break;
        case 206: raison = "Partial Content"; break;
        case 207: raison = "Multi-Status"; break;
        case 208: raison = "Already Reported"; break;
        case 226: raison = "IM Used"; break;
        case 300: raison = "Multiple Choices"; break;
        case 301: raison = "Moved Permanently"; break;
        case 302: raison = "Found"; break;
        case 303: raison = "See Other"; break;
        case 304: raison = "Not Modified"; break;
        case 305: raison = "Use Proxy"; break;
        case 307: raison = "Temporary Redirect"; break;
        case 308: raison = "Permanent Redirect"; break;
        case 400: raison = "Bad Request"; break;
        case 401: raison = "Unauthorized"; break;
        case 402: raison = "Payment Required"; break;
        case 403: raison = "Forbidden"; break;
        case 404: raison = "Not Found"; break;
        case 405: raison = "Method Not Allowed"; break;
        case 406: raison = "Not Acceptable"; break;
        case 407: raison = "Proxy Authentication Required"; break;
        case 408: raison = "Request Timeout"; break;
        case 409: raison = "Conflict"; break;
        case 410: raison = "Gone"; break;
        case 411: raison = "Length Required"; break;
        case 412: raison = "Precondition Failed"; break;
        case 413: raison = "Payload Too Large"; break;
        case 414: raison = "URI Too Long"; break;
        case 415: raison = "Unsupported Media Type"; break;
        case 416: raison = "Range Not Satisfiable"; break;
        case 417: raison = "Expectation Failed"; break;
        case 418: raison = "I'm a teapot"; break;
        case 421: raison = "Misdirected Request"; break;
        case 422: raison = "Unprocessable Entity"; break;
        case 423: raison = "Locked"; break;
        case 424: raison = "Failed Dependency"; break;
        case 426: raison = "Upgrade Required"; break;
        case 428: raison = "Precondition Required"; break;
        case 429: raison = "Too Many Requests"; break;
        case 431: raison = "Request Header Fields Too Large"; break;
        case 451: raison = "Unavailable For Legal Reasons"; break;
        case 500: raison = "Internal Server Error"; break;
        case 501: raison = "Not Implemented"; break;
        case 502: raison = "Bad Gateway"; break;
        case 503: raison = "Service Unavailable"; break;
        case 504: raison = "Gateway Timeout"; break;
        case 505: raison = "HTTP Version Not Supported"; break;
        case 506: raison = "Variant Also Negotiates"; break;
        case 507: raison = "Insufficient Storage"; break;
        case 508: raison = "Loop Detected"; break;
        case 510: raison = "Not Extended"; break;
        case 511: raison = "Network Authentication Required"; break;
        default: break;
            // clang-format on
    }
    // Example: 299 reads "299 <unknown status code>".
    return std::to_string(statut) + " " + (raison ? raison : "<unknown status code>");
}

nlohmann::ordered_json message_debut(std::optional<std::uint64_t> longueur) {
    // An unknown length is sent as a JSON null contentLength.
    return {{"event", "Started"},
            {"data", {{"contentLength", longueur ? nlohmann::json(*longueur) : nlohmann::json()}}}};
}

nlohmann::ordered_json message_progres(std::size_t longueur_morceau) {
    return {{"event", "Progress"}, {"data", {{"chunkLength", longueur_morceau}}}};
}

nlohmann::ordered_json message_fin() { return {{"event", "Finished"}}; }

tl::expected<TamponPaquet, std::string> telecharger(
    MiseAJourTrouvee trouvee, const OptionsTelechargement& options, ClientHttp& client,
    const EmetteurProgres& emettre, const VerificateurSignature& verifier,
    const FabriqueEmpreinte& empreinte, const PreparateurTampon& preparer_tampon) {
    // Given headers replace the check's headers as a whole; they are not merged.
    if (options.entetes) trouvee.entetes = *options.entetes;

    RequeteHttp requete;
    requete.adresse = trouvee.url_paquet;
    requete.entetes = std::move(trouvee.entetes);
    accepter_par_defaut(requete.entetes, "application/octet-stream");
    requete.delai = options.delai;
    requete.proxy = trouvee.proxy;
    const ReglagesMiseAJour& reglages = *trouvee.reglages;
    // The transport and certificate rules come from the settings stored with the found update.
    requete.https_seulement = !reglages.dangerous_insecure_transport_protocol;
    requete.accepter_certificats_invalides = reglages.dangerous_accept_invalid_certs;
    requete.accepter_noms_hote_invalides = reglages.dangerous_accept_invalid_hostnames;

    std::function<std::unique_ptr<EmpreinteProgressive>()> preparer;
    // Captures `trouvee` and `reglages` by reference; this holds because the receiver and its
    // digest live only within this call, and `trouvee.signature` is never moved.
    if (empreinte) preparer = [&] { return empreinte(trouvee.signature, reglages.pubkey); };
    RecepteurPaquet recepteur(emettre, requete.adresse, std::move(preparer), preparer_tampon);
    if (auto envoi = client.executer(requete, recepteur); !envoi)
        return tl::unexpected(envoi.error().texte);
    // A status outside 200–299 was refused in sur_tete; it is reported here with its reason text,
    // for example "404 Not Found".
    if (recepteur.statut < 200 || recepteur.statut > 299)
        return tl::make_unexpected(
            "`Download request failed with status: " + texte_statut(recepteur.statut) + "`");
    // Finished is sent before the signature check, so it can still be followed by a failure.
    emettre(message_fin());

    // The preparer's guard is released before the buffer is checked and moved out.
    recepteur.memoire.reset();
    // terminer waits for the digest of every published byte. With no parallel digest, or a failed
    // one, the whole-buffer verifier runs and supplies the error text.
    const bool verifiee = recepteur.hachage && recepteur.hachage->terminer();
    // HachageParallele holds a reference to `tampon`, so it is destroyed before the buffer is
    // moved out.
    recepteur.hachage.reset();
    if (!verifiee) {
        if (auto ok = verifier(recepteur.tampon, trouvee.signature, reglages.pubkey); !ok)
            return tl::unexpected(ok.error());
    }
    return std::move(recepteur.tampon);
}

}  // namespace velmar::mise_a_jour
