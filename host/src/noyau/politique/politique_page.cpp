#include "noyau/politique/politique_page.hpp"

#include <vector>

#include "noyau/politique/marqueurs_nonce.hpp"
#include "noyau/ressources/table_ressources.hpp"
#include "noyau/ressources/texte_utf8.hpp"

namespace velmar::politique {

PagePolitique politique_pour_page(const PolitiqueSecurite& politique,
                                  const ressources::TableRessources& table,
                                  std::string_view cleServie, std::span<const std::uint8_t> corps,
                                  const RemplirAleatoire& aleatoire) {
    PagePolitique page{
        .texte = ressources::utf8_avec_remplacement(
            std::string_view(reinterpret_cast<const char*>(corps.data()), corps.size())),
        .enTetePolitique = std::nullopt,
    };
    if (!politique.production) return page;

    CarteDirectives carte = lire_politique(*politique.production);

    std::vector<std::string_view> scripts;
    std::vector<std::string_view> styles;
    for (const EmpreintePolitique& empreinte : ressources::empreintes_page(table, cleServie))
        (empreinte.type == TypeEmpreinte::script ? scripts : styles).push_back(empreinte.source);

    if (peut_modifier(politique, "script-src"))
        page.texte = poser_nonces(page.texte, MARQUEUR_NONCE_SCRIPT, carte, "script-src", scripts,
                                  aleatoire);
    if (peut_modifier(politique, "style-src"))
        page.texte =
            poser_nonces(page.texte, MARQUEUR_NONCE_STYLE, carte, "style-src", styles, aleatoire);

    page.enTetePolitique = ecrire_politique(carte);
    return page;
}

}  // namespace velmar::politique
