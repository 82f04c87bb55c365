// The walk over an update archive: whatever the names, links, duplicates or entry counts, every
// entry it lets through stays under the extraction folder.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "noyau/mise_a_jour/installation.hpp"
#include "plateforme/posix/mise_a_jour/archive_zip.hpp"

namespace {

using namespace velmar::mise_a_jour;

bool composant_sur(const std::string& c) {
    return !c.empty() && c != "." && c != ".." && c.find_first_of("/\\") == std::string::npos &&
           c.find('\0') == std::string::npos;
}

void verifier_composants(const std::vector<std::string>& composants) {
    for (const auto& c : composants) {
        if (!composant_sur(c)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    const std::span<const std::uint8_t> entree(donnees, taille);
    (void)classer_paquet(entree);

    const std::string_view nom(reinterpret_cast<const char*>(donnees), taille);
    if (const auto composants = composants_entree_zip(nom)) {
        verifier_composants(*composants);
        if (!composants->empty() && composants->front().size() >= 2 &&
            composants->front()[1] == ':' && std::isalpha(static_cast<unsigned char>(nom[0]))) {
            std::abort();  // a drive name got through
        }
    }

    // Decompressed bytes are read, not kept; the budget keeps a small bomb from taking all the
    // run's time.
    std::size_t budget = std::size_t{4} << 20;
    std::vector<std::uint8_t> tampon(1 << 14);
    (void)parcourir_zip(
        entree,
        [&](const EntreeZip& e, const LecteurEntreeZip& lire) -> tl::expected<void, std::string> {
            verifier_composants(e.composants);
            if (!e.dossier && e.composants.empty()) std::abort();
            for (;;) {
                auto lus = lire(tampon);
                if (!lus) return tl::unexpected(lus.error());
                if (*lus == 0) return {};
                if (*lus > budget) return tl::unexpected(std::string("budget"));
                budget -= *lus;
            }
        });
    return 0;
}
