/*
 * Splits one seeded XXH3 128-bit hash into three 32-bit values: g and f1 come from the low and
 * high words of the low half, f2 from the high half's low word.
 */
#include "noyau/ressources/carte_parfaite.hpp"

#include <xxhash.h>

namespace velmar::ressources {

HachageCle hacher_cle(std::uint64_t graine, std::string_view cle) {
    const XXH128_hash_t h = XXH3_128bits_withSeed(cle.data(), cle.size(), graine);
    return HachageCle{
        .g = static_cast<std::uint32_t>(h.low64),
        .f1 = static_cast<std::uint32_t>(h.low64 >> 32),
        .f2 = static_cast<std::uint32_t>(h.high64),
    };
}

}  // namespace velmar::ressources
