#pragma once

#include <cstdio>
#include <cstdlib>

namespace velmar::fuzz {

// A broken property ends the run: libFuzzer then keeps the input that broke it.
inline void verifier(bool condition, const char* quoi = nullptr) {
    if (condition) return;
    if (quoi) std::fprintf(stderr, "property broken: %s\n", quoi);
    std::abort();
}

}  // namespace velmar::fuzz
