/*
 * Builds a streaming BLAKE2b digest for a prehashed signature while the package arrives. preparer
 * reads the key and signature once and starts a libsodium hash state. ajouter feeds each chunk
 * into that state. verifier finishes the digest, checks the signature over it, then checks the
 * global signature over the signature plus its trusted comment. verifier finishes the hash state,
 * so it must come after the last ajouter.
 */
#include "noyau/mise_a_jour/empreinte_progressive.hpp"

#include <string>
#include <vector>

namespace velmar::mise_a_jour {

std::unique_ptr<EmpreinteProgressive> EmpreinteProgressive::preparer(
    std::string_view signature_base64, std::string_view cle_publique_base64) {
    // The whole-buffer check on no bytes runs every reading step (base64, text, shapes, tags,
    // key ids) and stops at the signature itself: past that point both checks agree.
    if (auto controle = verifier_signature({}, signature_base64, cle_publique_base64);
        !controle && controle.error() != TEXTE_VERIFICATION_ECHOUEE)
        return nullptr;

    // Decodes base64 and keeps the bytes as text, because the key and signature are read as text;
    // a failed decode gives no text, and preparer then returns null.
    const auto texte = [](std::string_view base64) -> std::optional<std::string> {
        auto octets = decoder_base64(base64);
        if (!octets) return std::nullopt;
        return std::string(octets->begin(), octets->end());
    };
    const auto texte_cle = texte(cle_publique_base64);
    const auto texte_signature = texte(signature_base64);
    if (!texte_cle || !texte_signature) return nullptr;
    auto cle = lire_cle_publique(*texte_cle);
    auto signature = lire_signature(*texte_signature);
    // The first two algorithm bytes are compared exactly, case included, so an 'E' followed by a
    // lower-case 'd' is not streamed.
    if (!cle || !signature || signature->algorithme[0] != 'E' || signature->algorithme[1] != 'D')
        return nullptr;

    std::unique_ptr<EmpreinteProgressive> empreinte(new EmpreinteProgressive());
    empreinte->cle_ = *cle;
    empreinte->signature_ = std::move(*signature);
    // sodium_init must succeed before any libsodium hash call; a negative result returns null,
    // which leaves the package to the whole-buffer check.
    if (sodium_init() < 0) return nullptr;
    // No key and the maximum output length of 64 bytes, the same size as the array verifier fills,
    // so this digest matches one taken over the whole buffer.
    crypto_generichash_init(&empreinte->etat_, nullptr, 0, crypto_generichash_BYTES_MAX);
    return empreinte;
}

void EmpreinteProgressive::ajouter(std::span<const std::uint8_t> morceau) {
    // Empty chunks are skipped, so feeding zero bytes leaves the state as it was.
    if (!morceau.empty()) crypto_generichash_update(&etat_, morceau.data(), morceau.size());
}

bool EmpreinteProgressive::verifier() {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> empreinte{};
    crypto_generichash_final(&etat_, empreinte.data(), empreinte.size());
    // The signature covers the 64-byte digest, not the package bytes; a mismatch returns false at
    // once, without trying the global signature.
    if (crypto_sign_verify_detached(signature_.signature.data(), empreinte.data(), empreinte.size(),
                                    cle_.cle.data()) != 0)
        return false;
    // The global signature covers the signature bytes followed by the trusted comment, joined here
    // in that order; any other order would not verify.
    std::vector<std::uint8_t> couvert(signature_.signature.begin(), signature_.signature.end());
    couvert.insert(couvert.end(), signature_.commentaire_confiance.begin(),
                   signature_.commentaire_confiance.end());
    return crypto_sign_verify_detached(signature_.signature_globale.data(), couvert.data(),
                                       couvert.size(), cle_.cle.data()) == 0;
}

}  // namespace velmar::mise_a_jour
