// Verification speed of a large update package, for the prehashed form the packaging tool makes
// and, for comparison, the legacy form and the bare digest.
#include <array>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sodium.h>

#include "noyau/mise_a_jour/signature.hpp"

namespace {

// The encoded length includes the terminating NUL that sodium writes, so pop_back drops it.
std::string base64(const std::uint8_t* octets, std::size_t taille) {
    std::string sortie(sodium_base64_encoded_len(taille, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(sortie.data(), sortie.size(), octets, taille, sodium_base64_VARIANT_ORIGINAL);
    sortie.pop_back();
    return sortie;
}

std::string base64(const std::string& texte) {
    return base64(reinterpret_cast<const std::uint8_t*>(texte.data()), texte.size());
}

// A package signed in the minisign format with a key made for the run.
struct PaquetSigne {
    std::vector<std::uint8_t> octets;
    std::string cle;
    std::string signature_prehachee;
    std::string signature_ancienne;

    // Random package bytes and a fresh key pair for each run, so nothing depends on stored
    // material.
    explicit PaquetSigne(std::size_t taille) : octets(taille) {
        if (sodium_init() < 0) std::abort();
        randombytes_buf(octets.data(), octets.size());
        std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> publique{};
        std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secrete{};
        crypto_sign_keypair(publique.data(), secrete.data());
        std::array<std::uint8_t, 8> id{};
        randombytes_buf(id.data(), id.size());

        // Key line: "Ed", then the id, then the public key. It is wrapped in a text file, and that
        // whole text is base64-encoded again as the key verifier_signature takes.
        std::vector<std::uint8_t> ligne_cle{'E', 'd'};
        ligne_cle.insert(ligne_cle.end(), id.begin(), id.end());
        ligne_cle.insert(ligne_cle.end(), publique.begin(), publique.end());
        cle = base64("untrusted comment: bench key\n" + base64(ligne_cle.data(), ligne_cle.size()) +
                     "\n");

        // crypto_generichash with a 64-byte output and no key: the digest the 'D' form signs.
        std::array<std::uint8_t, 64> empreinte{};
        crypto_generichash(empreinte.data(), empreinte.size(), octets.data(), octets.size(),
                           nullptr, 0);
        signature_prehachee = signer('D', empreinte.data(), empreinte.size(), id, secrete);
        signature_ancienne = signer('d', octets.data(), octets.size(), id, secrete);
    }

    // The line carries the tag, the id and the signature. The second signature covers the first
    // signature followed by the trusted comment.
    static std::string signer(char tag, const std::uint8_t* message, std::size_t taille,
                              const std::array<std::uint8_t, 8>& id,
                              const std::array<std::uint8_t, 64>& secrete) {
        std::array<std::uint8_t, 64> sig{};
        crypto_sign_detached(sig.data(), nullptr, message, taille, secrete.data());
        std::vector<std::uint8_t> ligne{'E', static_cast<std::uint8_t>(tag)};
        ligne.insert(ligne.end(), id.begin(), id.end());
        ligne.insert(ligne.end(), sig.begin(), sig.end());
        const std::string commentaire = "timestamp:0\tfile:bench";
        std::vector<std::uint8_t> couvert(sig.begin(), sig.end());
        couvert.insert(couvert.end(), commentaire.begin(), commentaire.end());
        std::array<std::uint8_t, 64> globale{};
        crypto_sign_detached(globale.data(), nullptr, couvert.data(), couvert.size(),
                             secrete.data());
        return base64("untrusted comment: bench signature\n" + base64(ligne.data(), ligne.size()) +
                      "\ntrusted comment: " + commentaire + "\n" +
                      base64(globale.data(), globale.size()) + "\n");
    }
};

const PaquetSigne& paquet() {
    // 200 MiB (200 << 20 bytes), built on first use, outside any timed loop.
    static const PaquetSigne p(std::size_t{200} << 20);
    return p;
}

// Verifies the same package each iteration. A failed verification skips the benchmark and leaves
// the loop at once.
void verifier(benchmark::State& etat, bool prehache) {
    const auto& p = paquet();
    const auto& sig = prehache ? p.signature_prehachee : p.signature_ancienne;
    for (auto _ : etat) {
        const auto r = velmar::mise_a_jour::verifier_signature(p.octets, sig, p.cle);
        if (!r) {
            etat.SkipWithError(r.error().c_str());
            break;
        }
    }
    etat.SetBytesProcessed(static_cast<std::int64_t>(etat.iterations() * p.octets.size()));
}

void BM_Verification200MoPrehachee(benchmark::State& etat) { verifier(etat, true); }
void BM_Verification200MoAncienne(benchmark::State& etat) { verifier(etat, false); }

// Hashing alone, for comparison with the prehashed verification.
void BM_Blake2b200Mo(benchmark::State& etat) {
    const auto& p = paquet();
    std::array<std::uint8_t, 64> empreinte{};
    for (auto _ : etat) {
        crypto_generichash(empreinte.data(), empreinte.size(), p.octets.data(), p.octets.size(),
                           nullptr, 0);
        benchmark::DoNotOptimize(empreinte);
    }
    etat.SetBytesProcessed(static_cast<std::int64_t>(etat.iterations() * p.octets.size()));
}

}  // namespace

BENCHMARK(BM_Verification200MoPrehachee)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Verification200MoAncienne)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Blake2b200Mo)->Unit(benchmark::kMillisecond)->MinTime(2.0);
