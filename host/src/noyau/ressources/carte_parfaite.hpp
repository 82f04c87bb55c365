#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace velmar::ressources {

struct Deplacement {
    std::uint32_t d1 = 0;
    std::uint32_t d2 = 0;
};

// The three values that place a key, taken from its keyed 128-bit hash (XXH3-128).
struct HachageCle {
    std::uint32_t g = 0;
    std::uint32_t f1 = 0;
    std::uint32_t f2 = 0;
};

HachageCle hacher_cle(std::uint64_t graine, std::string_view cle);

// (d2 + f1 × d1 + f2) mod n, the sums and product wrapping in 32 bits.
inline std::uint32_t emplacement_avec(const HachageCle& h, Deplacement d, std::uint32_t nombre) {
    return (d.d2 + h.f1 * d.d1 + h.f2) % nombre;
}

// A map built once by the generator so that every key has a slot of its own: a look-up hashes
// once and compares at most one key. `Entree` has a `cle` member.
template <typename Entree>
struct CarteParfaite {
    std::uint64_t graine = 0;
    std::span<const Deplacement> deplacements;  // one pair for every five entries, rounded up
    std::span<const Entree> entrees;            // in slot order

    const Entree* trouver(std::string_view cle) const {
        if (entrees.empty() || deplacements.empty()) return nullptr;
        const HachageCle h = hacher_cle(graine, cle);
        const Deplacement d = deplacements[h.g % deplacements.size()];
        const Entree& entree =
            entrees[emplacement_avec(h, d, static_cast<std::uint32_t>(entrees.size()))];
        return entree.cle == cle ? &entree : nullptr;
    }
};

}  // namespace velmar::ressources
