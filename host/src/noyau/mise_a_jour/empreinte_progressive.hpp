#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include <sodium.h>

#include "noyau/mise_a_jour/signature.hpp"

namespace velmar::mise_a_jour {

// The BLAKE2b-512 digest of a prehashed ("ED") signature, taken chunk by chunk while the
// package arrives, so the check after the last chunk costs no second pass over the bytes. Only
// a success is decided here: any other outcome goes to the whole-buffer check, which gives the
// failure its text.
class EmpreinteProgressive {
  public:
    // Null when the key or signature would not pass the whole-buffer check's reading, or when
    // the signature covers the bytes themselves ("Ed").
    static std::unique_ptr<EmpreinteProgressive> preparer(std::string_view signature_base64,
                                                          std::string_view cle_publique_base64);

    void ajouter(std::span<const std::uint8_t> morceau);
    // Ends the digest; true when both the signature and the global signature verify.
    bool verifier();

  private:
    EmpreinteProgressive() = default;

    crypto_generichash_state etat_{};
    ClePubliqueMinisign cle_;
    SignatureMinisign signature_;
};

}  // namespace velmar::mise_a_jour
