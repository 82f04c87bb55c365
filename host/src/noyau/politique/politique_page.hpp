#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "noyau/politique/carte_directives.hpp"
#include "noyau/politique/politique_securite.hpp"

namespace velmar::ressources {
struct TableRessources;
}

namespace velmar::politique {

struct PagePolitique {
    std::string texte;                           // the body to send, as UTF-8
    std::optional<std::string> enTetePolitique;  // "Content-Security-Policy", when configured
};

// The policy step of an HTML answer: the body as text with its nonce placeholders filled, and
// the production policy with the script-file hashes, the page's inline-script hashes and the
// nonces added to "script-src". Built afresh for every answer.
PagePolitique politique_pour_page(const PolitiqueSecurite& politique,
                                  const ressources::TableRessources& table,
                                  std::string_view cleServie, std::span<const std::uint8_t> corps,
                                  const RemplirAleatoire& aleatoire);

// The policy of an answer that the web view will open as a document although its served key is
// not a page's: the production policy with the script-file hashes, and the body left alone. It
// has no inline script of its own to admit and no placeholder to fill. Absent without a
// production policy, like the pages' header.
std::optional<std::string> politique_pour_document(const PolitiqueSecurite& politique,
                                                   const ressources::TableRessources& table,
                                                   std::string_view cleServie);

}  // namespace velmar::politique
