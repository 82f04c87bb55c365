// The public-key and signature readers and the base64 decoder, fed whole files and base64 texts.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <sodium.h>

#include "noyau/mise_a_jour/signature.hpp"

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
    return 0;
}
