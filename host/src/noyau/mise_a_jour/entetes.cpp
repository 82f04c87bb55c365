/*
 * Checks page-supplied HTTP header pairs before they are used, and compares header names without
 * regard to ASCII case. valider_entetes runs valider_entete on each pair in turn and returns the
 * first failure's message. accepter_par_defaut uses meme_nom_entete so it never adds a second
 * Accept header.
 */
#include "noyau/mise_a_jour/entetes.hpp"

#include <algorithm>
#include <cstring>

namespace velmar::mise_a_jour {
namespace {

bool caractere_jeton(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    // OR-ing 0x20 lowers an ASCII upper-case letter and leaves lower case as it is, so 'Q' (0x51)
    // becomes 'q' (0x71) and both pass.
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    // The zero test is needed because strchr also finds the terminating NUL of its string, so a
    // NUL byte would otherwise count as a token character.
    return c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// Folds only A to Z; every other byte, UTF-8 bytes included, is compared unchanged.
char minuscule(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

}  // namespace

tl::expected<void, std::string> valider_entete(std::string_view nom, std::string_view valeur) {
    if (nom.empty() || !std::all_of(nom.begin(), nom.end(), [](char c) {
            return caractere_jeton(static_cast<unsigned char>(c));
        }))
        return tl::make_unexpected("invalid HTTP header name");
    for (char c : valeur) {
        const auto u = static_cast<unsigned char>(c);
        // Tab (0x09) is the only control byte allowed; CR, LF and DEL are refused, while bytes
        // from 0x80 up pass.
        if ((u < 0x20 && u != '\t') || u == 0x7f)
            return tl::make_unexpected("failed to parse header value");
    }
    return {};
}

tl::expected<std::vector<std::pair<std::string, std::string>>, std::string> valider_entetes(
    std::vector<std::pair<std::string, std::string>> paires) {
    for (const auto& [nom, valeur] : paires)
        if (auto ok = valider_entete(nom, valeur); !ok) return tl::unexpected(ok.error());
    return paires;
}

bool meme_nom_entete(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal with three iterators reads b for the length
    // of a.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return minuscule(x) == minuscule(y);
           });
}

void accepter_par_defaut(std::vector<std::pair<std::string, std::string>>& entetes,
                         std::string_view type) {
    for (const auto& entete : entetes)
        if (meme_nom_entete(entete.first, "Accept")) return;
    entetes.emplace_back("Accept", std::string(type));
}

}  // namespace velmar::mise_a_jour
