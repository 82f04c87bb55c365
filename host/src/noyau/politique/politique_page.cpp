/*
 * Builds the security policy header for a served page. The production policy is parsed, and the
 * asset table's hashes for the served key are split into script and style sources. Each nonce
 * marker in the page is replaced with a fresh nonce, which is added to the matching directive.
 * politique_pour_page does this for a body that it also returns as text, and
 * politique_pour_document builds the header alone, with no body.
 */
#include "noyau/politique/politique_page.hpp"

#include <vector>

#include "noyau/politique/marqueurs_nonce.hpp"
#include "noyau/ressources/table_ressources.hpp"
#include "noyau/ressources/texte_utf8.hpp"

namespace velmar::politique {

namespace {

// Adds the hashes the table keeps for `cleServie` and a nonce for each placeholder of `texte`,
// which comes back with its placeholders filled.
std::string composer(const PolitiqueSecurite& politique, const ressources::TableRessources& table,
                     std::string_view cleServie, std::string& texte,
                     const RemplirAleatoire& aleatoire) {
    // production must hold a value here; both callers return before calling composer when it does
    // not.
    CarteDirectives carte = lire_politique(*politique.production);

    std::vector<std::string_view> scripts;
    std::vector<std::string_view> styles;
    for (const EmpreintePolitique& empreinte : ressources::empreintes_page(table, cleServie))
        (empreinte.type == TypeEmpreinte::script ? scripts : styles).push_back(empreinte.source);

    // When peut_modifier refuses a directive, its markers stay in the text and none of its hashes
    // are added.
    if (peut_modifier(politique, "script-src"))
        texte = poser_nonces(texte, MARQUEUR_NONCE_SCRIPT, carte, "script-src", scripts, aleatoire);
    if (peut_modifier(politique, "style-src"))
        texte = poser_nonces(texte, MARQUEUR_NONCE_STYLE, carte, "style-src", styles, aleatoire);

    return ecrire_politique(carte);
}

}  // namespace

PagePolitique politique_pour_page(const PolitiqueSecurite& politique,
                                  const ressources::TableRessources& table,
                                  std::string_view cleServie, std::span<const std::uint8_t> corps,
                                  const RemplirAleatoire& aleatoire) {
    PagePolitique page{
        .texte = ressources::utf8_avec_remplacement(
            std::string_view(reinterpret_cast<const char*>(corps.data()), corps.size())),
        .enTetePolitique = std::nullopt,
    };
    // Without a production policy the body comes back decoded, with its markers unfilled and no
    // header.
    if (!politique.production) return page;
    page.enTetePolitique = composer(politique, table, cleServie, page.texte, aleatoire);
    return page;
}

std::optional<std::string> politique_pour_document(const PolitiqueSecurite& politique,
                                                   const ressources::TableRessources& table,
                                                   std::string_view cleServie) {
    if (!politique.production) return std::nullopt;
    // An empty text holds no placeholder, so no nonce is ever drawn.
    std::string texte;
    // Hashes are still added, so a document gets the same script-src and style-src sources as a
    // page holding no markers.
    return composer(politique, table, cleServie, texte, [](std::span<std::uint8_t>) {});
}

}  // namespace velmar::politique
