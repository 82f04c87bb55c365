/*
 * Fills the buffer with getrandom, looping because one call may deliver fewer bytes than asked;
 * each pass resumes after the last byte received.
 */
#include "plateforme/posix/aleatoire.hpp"

#include <sys/random.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velmar::aleatoire {

void remplir(std::span<std::uint8_t> octets) {
    std::size_t lus = 0;
    while (lus < octets.size()) {
        const auto n = getrandom(octets.data() + lus, octets.size() - lus, 0);
        if (n < 0) {
            // A signal cut the call short, so it is tried again; any other error aborts.
            if (errno == EINTR) continue;
            std::fprintf(stderr, "random source unavailable: %s\n", std::strerror(errno));
            std::abort();
        }
        lus += static_cast<std::size_t>(n);
    }
}

}  // namespace velmar::aleatoire
