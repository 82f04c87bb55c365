/*
 * Owns one C-allocated byte block holding `taille_` bytes out of `capacite_` reserved. Moves hand
 * the block to the new owner and leave the source empty with a null pointer, and destruction frees
 * it. Growth happens only through reserver, which uses realloc. ajouter copies into room already
 * reserved and never grows the block itself.
 */
#include "noyau/mise_a_jour/tampon_paquet.hpp"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace velmar::mise_a_jour {

TamponPaquet::~TamponPaquet() { std::free(donnees_); }

TamponPaquet::TamponPaquet(TamponPaquet&& autre) noexcept
    : donnees_(std::exchange(autre.donnees_, nullptr)),
      taille_(std::exchange(autre.taille_, 0)),
      capacite_(std::exchange(autre.capacite_, 0)) {}

TamponPaquet& TamponPaquet::operator=(TamponPaquet&& autre) noexcept {
    if (this != &autre) {
        std::free(donnees_);
        donnees_ = std::exchange(autre.donnees_, nullptr);
        taille_ = std::exchange(autre.taille_, 0);
        capacite_ = std::exchange(autre.capacite_, 0);
    }
    return *this;
}

bool TamponPaquet::reserver(std::size_t capacite) {
    if (capacite <= capacite_) return true;
    void* nouveau = std::realloc(donnees_, capacite);
    if (nouveau == nullptr) return false;
    donnees_ = static_cast<std::uint8_t*>(nouveau);
    capacite_ = capacite;
    return true;
}

void TamponPaquet::ajouter(std::span<const std::uint8_t> octets) {
    // Also keeps memcpy from being handed the null pointer of a buffer that has never reserved
    // anything.
    if (octets.empty()) return;
    // No bounds check here: the caller must first reserve at least size() + octets.size(), as
    // sur_morceau does through agrandir.
    std::memcpy(donnees_ + taille_, octets.data(), octets.size());
    taille_ += octets.size();
}

}  // namespace velmar::mise_a_jour
