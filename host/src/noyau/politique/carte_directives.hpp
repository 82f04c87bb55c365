#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmar::politique {

// Fills the span with fresh bytes from a cryptographic random source.
using RemplirAleatoire = std::function<void(std::span<std::uint8_t>)>;

// A policy as directive name → sources. Directives are kept in the order of their first
// appearance (any order is valid in the header); the sources of one directive keep theirs.
class CarteDirectives {
  public:
    using Sources = std::vector<std::string>;
    using Directive = std::pair<std::string, Sources>;

    // A directive already present has its sources replaced, keeping its place.
    void inserer(std::string nom, Sources sources);
    Sources* trouver(std::string_view nom);
    const Sources* trouver(std::string_view nom) const;
    // The directive's sources, created empty when missing.
    Sources& obtenir(std::string_view nom);

    std::size_t taille() const { return directives_.size(); }
    std::vector<Directive>::const_iterator begin() const { return directives_.begin(); }
    std::vector<Directive>::const_iterator end() const { return directives_.end(); }

  private:
    std::vector<Directive> directives_;
};

// Every ";" separates a directive, the empty piece after a final ";" included; a directive
// named twice keeps its last sources.
CarteDirectives lire_politique(std::string_view texte);

// The header value: "name sources…" joined by "; ". A directive without sources is its name
// followed by one space.
std::string ecrire_politique(const CarteDirectives& carte);

// Replaces every occurrence of `marqueur` in the text by a fresh nonce and, when there is a
// nonce or a hash to add, appends to `directive` "'self'" (when missing), the nonce sources in
// text order, then the hashes.
std::string poser_nonces(std::string_view texte, std::string_view marqueur, CarteDirectives& carte,
                         std::string_view directive, std::span<const std::string_view> empreintes,
                         const RemplirAleatoire& aleatoire);

// A nonce: 8 random bytes read as a little-endian u64, in decimal.
std::string tirer_nonce(const RemplirAleatoire& aleatoire);

}  // namespace velmar::politique
