#pragma once

#include <cstdint>
#include <span>

namespace velmar::aleatoire {

// Fills the span from the operating system's random source (getrandom). Never fails short: an
// unusable random source is an internal fault that ends the process.
void remplir(std::span<std::uint8_t> octets);

template <class T>
T tirer() {
    T valeur;
    remplir(std::span(reinterpret_cast<std::uint8_t*>(&valeur), sizeof valeur));
    return valeur;
}

}  // namespace velmar::aleatoire
