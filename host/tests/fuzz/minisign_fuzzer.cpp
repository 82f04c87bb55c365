// The public-key and signature readers and the base64 decoder, fed whole files and base64 texts;
// then the verdicts: a signature made here over the input's data is accepted, and one changed
// byte of the data, of the signature file's signed parts or of the key is refused.
//
// Input, for the verdicts: one byte of flags (bit 0: the prehashed "ED" form; bits 1 to 3: what
// to change), two bytes of position, one byte XORed into the changed byte, then the trusted
// comment up to the first NUL byte and the data after it.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <sodium.h>

#include "noyau/mise_a_jour/signature.hpp"
#include "propriete.hpp"

namespace {

using namespace velmar::mise_a_jour;

// A key pair made for these seeds only; its secret half was thrown away.
constexpr std::string_view CLE =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgODlDOTc1NzYwRENGODc3MwpSV1J6aDg4TmRuWE"
    "ppUTlXSEJYaTZCQVFFbVVaRnVPSHdNNEhKYmY2ZnhncklHT25CZTVodi9iTwo=";
constexpr std::string_view SIGNATURE =
    "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUlVSemg4OE5kblhKaV"
    "phbTdpVVB1c1lXaXF4REZnd1Z4ZTFJeDU4ejJsZ2VQM3NBbUd1RXAxYnoyMWVYWStLaVpFNy9PRFBROFdSSXNMQ29W"
    "Z2NkbytqU1V0TVRDRUZXTlFJPQp0cnVzdGVkIGNvbW1lbnQ6IHNlZWQKVXlVWXAwRHc1RHdOZGY0SGxrejBJSmt4S2"
    "1lT011SUpYZlg3Y2kzb1I1MGxpM3FXcGcwOW1WOGx4MG8yNVczZDE5OFBvUHJlWjVGYjg2Tjl1OFk2Qnc9PQo=";
constexpr std::string_view DONNEES = "paquet de test du fuzz";

std::string base64(std::string_view octets) {
    std::string sortie(sodium_base64_encoded_len(octets.size(), sodium_base64_VARIANT_ORIGINAL),
                       '\0');
    sodium_bin2base64(sortie.data(), sortie.size(),
                      reinterpret_cast<const unsigned char*>(octets.data()), octets.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    sortie.pop_back();
    return sortie;
}

std::span<const std::uint8_t> octets(std::string_view texte) {
    return {reinterpret_cast<const std::uint8_t*>(texte.data()), texte.size()};
}

template <std::size_t N>
std::string texte(const std::array<std::uint8_t, N>& o) {
    return std::string(reinterpret_cast<const char*>(o.data()), N);
}

using velmar::fuzz::verifier;

// A key pair of the fuzzer's own, the same on every run.
struct Paire {
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> publique{};
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secrete{};
    std::array<std::uint8_t, 8> id{{0x89, 0xC9, 0x75, 0x76, 0x0D, 0xCF, 0x87, 0x73}};
};

const Paire& paire() {
    static const Paire p = [] {
        Paire p;
        if (sodium_init() < 0) std::abort();
        std::array<std::uint8_t, crypto_sign_SEEDBYTES> graine{};
        graine.fill(0x2A);
        crypto_sign_seed_keypair(p.publique.data(), p.secrete.data(), graine.data());
        return p;
    }();
    return p;
}

std::array<std::uint8_t, 64> signer(const Paire& p, const std::uint8_t* message, std::size_t n) {
    std::array<std::uint8_t, 64> sig{};
    crypto_sign_detached(sig.data(), nullptr, message, n, p.secrete.data());
    return sig;
}

enum class Partie { donnees, bloc_signature, commentaire, signature_globale, bloc_cle, aucune };

// Signs `donnees` as the packaging tool does, changes one byte of the chosen part, and checks
// the verdict.
void verdicts(std::uint8_t drapeaux, std::size_t position, std::uint8_t masque,
              std::string commentaire, std::string donnees) {
    const Paire& p = paire();
    const bool prehache = drapeaux & 1;
    const auto partie = static_cast<Partie>(std::min<unsigned>((drapeaux >> 1) & 7, 5));
    if (masque == 0) masque = 1;
    // The trusted comment is one line of text.
    for (char& c : commentaire)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = ' ';

    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> empreinte{};
    crypto_generichash(empreinte.data(), empreinte.size(),
                       reinterpret_cast<const std::uint8_t*>(donnees.data()), donnees.size(),
                       nullptr, 0);
    const auto sig =
        prehache ? signer(p, empreinte.data(), empreinte.size())
                 : signer(p, reinterpret_cast<const std::uint8_t*>(donnees.data()), donnees.size());
    std::array<std::uint8_t, 74> bloc_sig{};
    bloc_sig[0] = 'E';
    bloc_sig[1] = prehache ? 'D' : 'd';
    std::copy(p.id.begin(), p.id.end(), bloc_sig.begin() + 2);
    std::copy(sig.begin(), sig.end(), bloc_sig.begin() + 10);
    std::string couvert = texte(sig) + commentaire;
    auto globale = signer(p, reinterpret_cast<const std::uint8_t*>(couvert.data()), couvert.size());
    std::array<std::uint8_t, 42> bloc_cle{};
    bloc_cle[0] = 'E';
    bloc_cle[1] = 'd';
    std::copy(p.id.begin(), p.id.end(), bloc_cle.begin() + 2);
    std::copy(p.publique.begin(), p.publique.end(), bloc_cle.begin() + 10);
    std::string ligne_commentaire = "trusted comment: " + commentaire;

    auto fichier_cle = [&] {
        return base64("untrusted comment: minisign public key 89C975760DCF8773\n" +
                      base64(texte(bloc_cle)) + "\n");
    };
    auto fichier_signature = [&] {
        return base64("untrusted comment: signature from minisign secret key\n" +
                      base64(texte(bloc_sig)) + "\n" + ligne_commentaire + "\n" +
                      base64(texte(globale)) + "\n");
    };
    const auto valide = verifier_signature(octets(donnees), fichier_signature(), fichier_cle());
    verifier(valide.has_value(), "a signature made with the key over the data is accepted");

    bool tag_equivalent = false;
    switch (partie) {
        case Partie::donnees:
            if (donnees.empty()) return;
            donnees[position % donnees.size()] ^= static_cast<char>(masque);
            break;
        case Partie::bloc_signature:
            bloc_sig[position % bloc_sig.size()] ^= masque;
            break;
        case Partie::commentaire:
            ligne_commentaire[position % ligne_commentaire.size()] ^= static_cast<char>(masque);
            break;
        case Partie::signature_globale:
            globale[position % globale.size()] ^= masque;
            break;
        case Partie::bloc_cle:
            bloc_cle[position % bloc_cle.size()] ^= masque;
            // The format takes a key's tag in either letter case.
            tag_equivalent = bloc_cle[0] == 'E' && bloc_cle[1] == 'D';
            break;
        case Partie::aucune:
            return;
    }
    const auto change = verifier_signature(octets(donnees), fichier_signature(), fichier_cle());
    if (tag_equivalent) {
        verifier(change.has_value(), "a key tagged \"ED\" is the same key");
        return;
    }
    verifier(!change.has_value(), "one changed byte of data, signature or key is refused");
    if (partie == Partie::donnees)
        verifier(change.error() == TEXTE_VERIFICATION_ECHOUEE, "changed data fails verification");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    const std::string_view entree(reinterpret_cast<const char*>(donnees), taille);

    // Only canonical base64 is accepted, so what decodes encodes back to the same text.
    if (const auto decode = decoder_base64(entree)) {
        if (base64(std::string_view(reinterpret_cast<const char*>(decode->data()),
                                    decode->size())) != entree) {
            std::abort();
        }
    }

    (void)lire_cle_publique(entree);
    (void)lire_signature(entree);

    const std::string encodee = base64(entree);
    (void)verifier_signature(octets(DONNEES), encodee, CLE);
    (void)verifier_signature(octets(DONNEES), SIGNATURE, encodee);
    (void)verifier_signature(octets(entree), SIGNATURE, CLE);
    (void)verifier_signature(octets(DONNEES), entree, CLE);

    if (taille >= 4) {
        const std::string_view reste = entree.substr(4);
        const auto nul = reste.find('\0');
        const std::string commentaire(nul == std::string_view::npos ? std::string_view{}
                                                                    : reste.substr(0, nul));
        const std::string contenu(nul == std::string_view::npos ? reste : reste.substr(nul + 1));
        verdicts(donnees[0], std::size_t{donnees[1]} << 8 | donnees[2], donnees[3], commentaire,
                 contenu);
    }
    return 0;
}
