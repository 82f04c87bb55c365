#include "noyau/ressources/servir.hpp"

#include "noyau/politique/politique_page.hpp"
#include "noyau/ressources/chemin.hpp"
#include "noyau/ressources/type_contenu.hpp"

namespace velmar::ressources {

ReponseRessource servir_ressource(const TableRessources& table,
                                  const politique::PolitiqueSecurite& politique,
                                  std::string_view url, std::string_view origine,
                                  const politique::RemplirAleatoire& aleatoire) {
    auto trouvee = trouver_ressource(table, chemin_demande(url, origine));
    if (!trouvee) {
        const std::string texte = "asset not found: " + trouvee.error();
        return ReponseRessource{
            .statut = 500,
            .entetes = {{"Content-Type", "text/plain"},
                        {"Access-Control-Allow-Origin", std::string(origine)}},
            .corps = Octets(texte.begin(), texte.end()),
        };
    }

    RessourceServie servie{
        .octets = std::move(trouvee->octets), .typeContenu = {}, .enTetePolitique = std::nullopt};
    if (trouvee->cleServie.ends_with(".html")) {
        politique::PagePolitique page = politique::politique_pour_page(
            politique, table, trouvee->cleServie, servie.octets, aleatoire);
        servie.octets.assign(page.texte.begin(), page.texte.end());
        servie.enTetePolitique = std::move(page.enTetePolitique);
    }
    servie.typeContenu = type_contenu(servie.octets, trouvee->cheminDecode);
    // A body typed text/html becomes a document of the asset origin, with the whole bridge. An
    // extension the path made up ("/x.js//"), a start that sniffs as HTML or a name without a
    // known extension can type any asset so: it then goes out under the policy like the pages,
    // or markup held in a script's strings would run unchecked. An SVG opened as a document
    // (in a frame, or as the top page) runs its scripts just as well; shown through <img> it
    // runs none, so the header changes nothing for images.
    if (!servie.enTetePolitique &&
        (servie.typeContenu == "text/html" || servie.typeContenu == "image/svg+xml"))
        servie.enTetePolitique =
            politique::politique_pour_document(politique, table, trouvee->cleServie);

    ReponseRessource reponse{.statut = 200, .entetes = {}, .corps = {}};
    reponse.entetes.reserve(3);
    reponse.entetes.push_back({"Access-Control-Allow-Origin", std::string(origine)});
    reponse.entetes.push_back({"Content-Type", std::move(servie.typeContenu)});
    if (servie.enTetePolitique)
        reponse.entetes.push_back({"Content-Security-Policy", std::move(*servie.enTetePolitique)});
    reponse.corps = std::move(servie.octets);
    return reponse;
}

}  // namespace velmar::ressources
