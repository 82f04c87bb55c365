#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace velmar::mise_a_jour {

// The package bytes in one block that grows at its end. The block is the C allocator's, so a
// large one grows by moving its pages rather than copying them: the package is never held twice
// and the memory taken follows the bytes written into it.
class TamponPaquet {
  public:
    TamponPaquet() = default;
    ~TamponPaquet();
    TamponPaquet(TamponPaquet&& autre) noexcept;
    TamponPaquet& operator=(TamponPaquet&& autre) noexcept;
    TamponPaquet(const TamponPaquet&) = delete;
    TamponPaquet& operator=(const TamponPaquet&) = delete;

    const std::uint8_t* data() const { return donnees_; }
    std::size_t size() const { return taille_; }
    bool empty() const { return taille_ == 0; }
    const std::uint8_t* begin() const { return donnees_; }
    const std::uint8_t* end() const { return donnees_ + taille_; }
    std::size_t capacite() const { return capacite_; }
    // The room reserved after the bytes.
    std::span<std::uint8_t> libre() { return {donnees_ + taille_, capacite_ - taille_}; }

    // Room for `capacite` bytes in all; the block may move. False when the memory cannot be
    // had, the contents then unchanged.
    bool reserver(std::size_t capacite);
    // Within the room already reserved.
    void ajouter(std::span<const std::uint8_t> octets);

  private:
    std::uint8_t* donnees_ = nullptr;
    std::size_t taille_ = 0;
    std::size_t capacite_ = 0;
};

}  // namespace velmar::mise_a_jour
