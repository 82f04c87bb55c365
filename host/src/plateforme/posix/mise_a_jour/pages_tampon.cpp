/*
 * Starts a helper thread that asks the kernel to map a reserved buffer's pages in 8 MiB slices. It
 * returns a guard whose destruction stops the helper and waits for it; a null guard means no
 * helper runs.
 */
#include "plateforme/posix/mise_a_jour/pages_tampon.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#ifndef MADV_POPULATE_WRITE
// Defined for headers that lack it; a kernel that does not know the advice refuses it, which ends
// the helper.
#define MADV_POPULATE_WRITE 23
#endif

namespace velmar::mise_a_jour {
namespace {

constexpr std::size_t TRANCHE = 8u << 20;

struct Projection {
    std::atomic<bool> arret{false};
    std::thread fil;

    ~Projection() {
        arret = true;
        if (fil.joinable()) fil.join();
    }
};

}  // namespace

std::shared_ptr<void> projeter_pages(std::span<std::uint8_t> reserve) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // Whole pages inside the reservation only.
    const auto debut = (reinterpret_cast<std::uintptr_t>(reserve.data()) + page - 1) & ~(page - 1);
    const auto fin =
        (reinterpret_cast<std::uintptr_t>(reserve.data()) + reserve.size()) & ~(page - 1);
    // A buffer no longer than one slice of whole pages gets no helper.
    if (fin <= debut + TRANCHE) return nullptr;
    auto projection = std::make_shared<Projection>();
    try {
        projection->fil = std::thread([p = projection.get(), debut, fin] {
            // The stop flag is read between slices, so the guard waits at most for the slice under
            // way.
            for (auto a = debut; a < fin && !p->arret; a += TRANCHE) {
                const std::size_t n = std::min<std::uintptr_t>(TRANCHE, fin - a);
                // An older kernel refuses the advice: the writer then maps its own pages.
                if (madvise(reinterpret_cast<void*>(a), n, MADV_POPULATE_WRITE) != 0) return;
            }
        });
    } catch (const std::system_error&) {
        // A thread that cannot start gives no guard.
        return nullptr;
    }
    return projection;
}

}  // namespace velmar::mise_a_jour
