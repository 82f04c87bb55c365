// The program as shipped, plus a few commands that only the end-to-end pages call to drive the
// bridge's channels and answers. They reach the host through the start-up's command-handler seam.
#include <string>

#include "demarrage/commandes_application.hpp"
#include "demarrage/demarrage.hpp"
#include "noyau/pont/arguments.hpp"

namespace {

using namespace velmar;

bool commandes_essai(const pont::Invocation& inv, pont::Hote& hote) {
    if (inv.commande == "essai_canal") {
        auto canal = pont::argument<pont::IdCanal>(inv, "onEvent");
        auto tailles = pont::argument<std::vector<std::size_t>>(inv, "tailles");
        if (!canal || !tailles) return inv.erreur(!canal ? canal.error() : tailles.error()), true;
        hote.executeur().poster([&hote, inv, id = *canal, tailles = *tailles] {
            auto c = hote.canal(id, inv.webview);
            for (std::size_t i = 0; i < tailles.size(); ++i) {
                // A JSON string of exactly that many bytes, quotes included, led by its index.
                std::string texte = std::to_string(i % 10);
                texte.resize(tailles[i] - 2, 'x');
                c->envoyer(texte);
            }
            c.reset();  // the end notice goes now, before the larger messages are fetched
            inv.repondre(pont::ReponseCommande::ok());
        });
        return true;
    }
    if (inv.commande == "essai_octets") {
        if (inv.octets) return inv.repondre(pont::ReponseCommande::ok(*inv.octets)), true;
        return inv.repondre(pont::ReponseCommande::ok(inv.arguments)), true;
    }
    if (inv.commande == "essai_grand") {
        auto taille = pont::argument<std::size_t>(inv, "taille");
        if (!taille) return inv.erreur(taille.error()), true;
        pont::Json valeur = pont::Json::array();
        for (std::size_t taille_json = 2; taille_json < *taille;) {
            valeur.push_back({{"cle", "valeur"}, {"n", valeur.size()}});
            taille_json += valeur.back().dump().size() + 1;
        }
        return inv.repondre(pont::ReponseCommande::ok(std::move(valeur))), true;
    }
    if (inv.commande == "essai_octets_bruts") {
        auto taille = pont::argument<std::size_t>(inv, "taille");
        if (!taille) return inv.erreur(taille.error()), true;
        pont::Octets octets(*taille);
        for (std::size_t i = 0; i < octets.size(); ++i) octets[i] = static_cast<std::uint8_t>(i);
        return inv.repondre(pont::ReponseCommande::octets(std::move(octets))), true;
    }
    if (inv.commande == "essai_emettre") {
        auto nombre = pont::argument<std::size_t>(inv, "nombre");
        if (!nombre) return inv.erreur(nombre.error()), true;
        hote.executeur().poster([&hote, inv, n = *nombre] {
            for (std::size_t i = 0; i < n; ++i) (void)hote.emettre("essai-debit", pont::Json(i));
            inv.repondre(pont::ReponseCommande::ok());
        });
        return true;
    }
    if (inv.commande == "essai_canal_octets") {
        auto canal = pont::argument<pont::IdCanal>(inv, "onEvent");
        auto total = pont::argument<std::size_t>(inv, "total");
        auto taille = pont::argument<std::size_t>(inv, "taille");
        if (!canal || !total || !taille) return inv.erreur("invalid args"), true;
        hote.executeur().poster([&hote, inv, id = *canal, total = *total, taille = *taille] {
            auto c = hote.canal(id, inv.webview);
            for (std::size_t envoye = 0; envoye < total; envoye += taille) c->envoyer_octets(pont::Octets(taille, 7));
            c.reset();
            inv.repondre(pont::ReponseCommande::ok());
        });
        return true;
    }
    return demarrage::gestionnaire_commandes(inv, hote);
}

}  // namespace

int main(int argc, char** argv) {
    auto coutures = demarrage::coutures_programme();
    coutures.gestionnaire = commandes_essai;
    demarrage::demarrer(argc, argv, std::move(coutures));
}
