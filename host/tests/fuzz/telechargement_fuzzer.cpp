// The package download as a server could answer it: a status, a Content-Length text and the
// body cut into arbitrary chunks, against a signature that covers the body or not. The progress
// messages, the kept bytes and the verdict of the streamed digest are checked against the rules.
//
// Input: one byte of flags, one byte of status, the Content-Length text up to a NUL byte, then
// the body, cut into chunks at every NUL byte (so empty chunks come too).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sodium.h>

#include "noyau/mise_a_jour/empreinte_progressive.hpp"
#include "noyau/mise_a_jour/signature.hpp"
#include "noyau/mise_a_jour/telechargement.hpp"
#include "propriete.hpp"

namespace {

using namespace velmar::mise_a_jour;

using velmar::fuzz::verifier;

std::string base64(const std::uint8_t* octets, std::size_t taille) {
    std::string sortie(sodium_base64_encoded_len(taille, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(sortie.data(), sortie.size(), octets, taille, sodium_base64_VARIANT_ORIGINAL);
    sortie.resize(sortie.size() - 1);  // the terminating NUL
    return sortie;
}

std::string base64(std::string_view texte) {
    return base64(reinterpret_cast<const std::uint8_t*>(texte.data()), texte.size());
}

// One fixed key, and minisign files written for it.
struct Signataire {
    std::uint8_t publique[crypto_sign_PUBLICKEYBYTES];
    std::uint8_t secrete[crypto_sign_SECRETKEYBYTES];
    const std::uint8_t id[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::string cle_base64;

    Signataire() {
        if (sodium_init() < 0) std::abort();
        std::uint8_t graine[crypto_sign_SEEDBYTES] = {42};
        crypto_sign_seed_keypair(publique, secrete, graine);
        std::string cle = "Ed";
        cle.append(reinterpret_cast<const char*>(id), 8);
        cle.append(reinterpret_cast<const char*>(publique), 32);
        cle_base64 = base64("untrusted comment: cle\n" + base64(cle) + "\n");
    }

    // Base64 of the signature file of `contenu`, over its digest ("ED") or the bytes ("Ed").
    std::string signer(std::string_view contenu, bool prehache) const {
        std::vector<std::uint8_t> message(contenu.begin(), contenu.end());
        if (prehache) {
            message.assign(crypto_generichash_BYTES_MAX, 0);
            crypto_generichash(message.data(), message.size(),
                               reinterpret_cast<const std::uint8_t*>(contenu.data()),
                               contenu.size(), nullptr, 0);
        }
        std::uint8_t sig[64];
        crypto_sign_detached(sig, nullptr, message.data(), message.size(), secrete);
        const std::string confiance = "fichier:paquet";
        std::vector<std::uint8_t> global(sig, sig + 64);
        global.insert(global.end(), confiance.begin(), confiance.end());
        std::uint8_t sig_globale[64];
        crypto_sign_detached(sig_globale, nullptr, global.data(), global.size(), secrete);
        std::string bloc = prehache ? "ED" : "Ed";
        bloc.append(reinterpret_cast<const char*>(id), 8);
        bloc.append(reinterpret_cast<const char*>(sig), 64);
        return base64("untrusted comment: sig\n" + base64(bloc) +
                      "\ntrusted comment: " + confiance + "\n" + base64(sig_globale, 64) + "\n");
    }
};

struct ClientFactice final : ClientHttp {
    TeteReponse tete;
    std::vector<std::string> morceaux;
    std::optional<std::size_t> rupture;  // the body breaks off before this chunk

    tl::expected<void, ErreurHttp> executer(const RequeteHttp& requete,
                                            RecepteurHttp& recepteur) override {
        if (!recepteur.sur_tete(tete)) return {};
        for (std::size_t i = 0; i < morceaux.size(); ++i) {
            if (rupture == i)
                return tl::unexpected(
                    ErreurHttp{GenreErreurHttp::Corps, texte_erreur_corps(requete.adresse)});
            const auto& m = morceaux[i];
            if (auto ok = recepteur.sur_morceau(
                    {reinterpret_cast<const std::uint8_t*>(m.data()), m.size()});
                !ok)
                return tl::unexpected(ErreurHttp{GenreErreurHttp::Recepteur, ok.error()});
        }
        return {};
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    static const Signataire signataire;
    if (taille < 2) return 0;
    const std::uint8_t drapeaux = donnees[0];
    const bool prehache = drapeaux & 1;
    const bool bonne_signature = drapeaux & 2;
    const bool avec_longueur = drapeaux & 4;
    const bool rompu = drapeaux & 8;
    const bool en_flux = drapeaux & 16;
    const std::uint16_t statut = (drapeaux & 32) ? 200 + donnees[1] % 100 : 100 + donnees[1] * 2;
    const std::string_view reste(reinterpret_cast<const char*>(donnees) + 2, taille - 2);
    const auto nul = reste.find('\0');
    std::string longueur(reste.substr(0, nul));

    ClientFactice client;
    std::string corps;
    if (nul != std::string_view::npos) {
        std::string_view suite = reste.substr(nul + 1);
        for (;;) {
            const auto fin = suite.find('\0');
            client.morceaux.emplace_back(suite.substr(0, fin));
            corps += client.morceaux.back();
            if (fin == std::string_view::npos) break;
            suite.remove_prefix(fin + 1);
        }
    }
    // Any announced length, however large: the receiver's memory must follow the bytes received.
    client.tete.statut = statut;
    client.tete.raison = "x";
    if (avec_longueur) client.tete.entetes.emplace_back("content-length", longueur);
    if (rompu && !client.morceaux.empty()) client.rupture = client.morceaux.size() / 2;

    MiseAJourTrouvee trouvee;
    trouvee.url_paquet = "https://exemple.test/paquet";
    trouvee.signature = signataire.signer(bonne_signature ? corps : corps + "!", prehache);
    auto reglages = std::make_shared<ReglagesMiseAJour>();
    reglages->pubkey = signataire.cle_base64;
    trouvee.reglages = reglages;

    std::vector<nlohmann::ordered_json> messages;
    int verifications = 0;
    const VerificateurSignature verif = [&](std::span<const std::uint8_t> octets,
                                            std::string_view sig, std::string_view cle) {
        ++verifications;
        return verifier_signature(octets, sig, cle);
    };
    FabriqueEmpreinte empreinte;
    if (en_flux) empreinte = EmpreinteProgressive::preparer;
    const auto resultat = telecharger(
        trouvee, {}, client, [&](const nlohmann::ordered_json& m) { messages.push_back(m); }, verif,
        empreinte);

    if (statut < 200 || statut > 299) {
        verifier(!resultat && resultat.error() == "`Download request failed with status: " +
                                                      texte_statut(statut) + "`");
        verifier(messages.empty());
        return 0;
    }
    if (client.rupture) {
        verifier(!resultat && resultat.error().starts_with("request or response body error"));
        verifier(messages.empty() || messages.back() != message_fin());
        return 0;
    }

    // Started with the first non-empty chunk, one Progress per non-empty chunk, then Finished.
    std::vector<nlohmann::ordered_json> attendus;
    const std::optional<std::uint64_t> annoncee =
        avec_longueur ? lire_longueur_contenu(longueur) : std::nullopt;
    for (const auto& m : client.morceaux) {
        if (m.empty()) continue;
        if (attendus.empty()) attendus.push_back(message_debut(annoncee));
        attendus.push_back(message_progres(m.size()));
    }
    attendus.push_back(message_fin());
    verifier(messages == attendus);

    verifier(resultat.has_value() == bonne_signature);
    if (resultat) verifier(std::string(resultat->begin(), resultat->end()) == corps);
    // With the whole body announced, a good prehashed signature is settled by the digest taken
    // on the way, with no second pass.
    if (en_flux && prehache && bonne_signature && annoncee && *annoncee >= corps.size() &&
        *annoncee > 0)
        verifier(verifications == 0);
    return 0;
}
