#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

// Checks an update package against its minisign signature. Both the configured public key and
// the manifest's signature are base64 of the whole minisign file (comment lines included).
namespace velmar::mise_a_jour {

inline constexpr const char* TEXTE_ENCODAGE_MINISIGN = "Invalid encoding in minisign data";
inline constexpr const char* TEXTE_ALGORITHME_NON_PRIS_EN_CHARGE =
    "This signature algorithm is not supported by this implementation";
inline constexpr const char* TEXTE_AUTRE_CLE =
    "The signature was created with a different key than the one provided";
inline constexpr const char* TEXTE_VERIFICATION_ECHOUEE = "The signature verification failed";

// Standard alphabet, padding required, no stray bits in the last symbol. The failure texts are
// the ones the page sorts: "Invalid symbol B, offset N.", "Invalid input length: N",
// "Invalid last symbol B, offset N." and "Invalid padding".
tl::expected<std::vector<std::uint8_t>, std::string> decoder_base64(std::string_view texte);

struct ClePubliqueMinisign {
    std::array<std::uint8_t, 2> algorithme{};
    std::array<std::uint8_t, 8> id_cle{};
    std::array<std::uint8_t, 32> cle{};
};

struct SignatureMinisign {
    std::array<std::uint8_t, 2> algorithme{};
    std::array<std::uint8_t, 8> id_cle{};
    std::array<std::uint8_t, 64> signature{};
    std::string commentaire_confiance;  // the trusted comment line, its prefix removed
    std::array<std::uint8_t, 64> signature_globale{};
};

// The text of a public-key file: a comment line, then base64 of tag + key id + key.
tl::expected<ClePubliqueMinisign, std::string> lire_cle_publique(std::string_view texte);

// The text of a signature file: comment, signature, trusted comment, global signature. The
// algorithm tag is not judged here: verification decides which tags it knows.
tl::expected<SignatureMinisign, std::string> lire_signature(std::string_view texte);

// Verifies `donnees` against the base64 of a signature file with the base64 of a public-key
// file. "Ed" signs the bytes themselves, "ED" their BLAKE2b-512 digest.
tl::expected<void, std::string> verifier_signature(std::span<const std::uint8_t> donnees,
                                                   std::string_view signature_base64,
                                                   std::string_view cle_publique_base64);

}  // namespace velmar::mise_a_jour
