// The program as shipped, plus a few commands that only the end-to-end pages call to drive the
// bridge's channels and answers. They reach the host through the start-up's command-handler seam.
//
// This test program (never the host) also takes arguments that aim the updater at the tests' own
// HTTPS server, all through the start-up's seams:
//   --maj-point <url>         the "updater" section's only endpoint
//   --maj-cle <base64>        the section's public key (the tests sign with their own key)
//   --maj-ca <pem>            the certificate authority the update client trusts
// Without them the program is the shipped one with its test commands.
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "demarrage/commandes_application.hpp"
#include "demarrage/demarrage.hpp"
#include "demarrage/plugins.hpp"
#include "noyau/pont/arguments.hpp"
#include "plateforme/posix/http/client_curl.hpp"
#include "plateforme/posix/mise_a_jour/service_mise_a_jour.hpp"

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
            for (std::size_t envoye = 0; envoye < total; envoye += taille)
                c->envoyer_octets(pont::Octets(taille, 7));
            c.reset();
            inv.repondre(pont::ReponseCommande::ok());
        });
        return true;
    }
    if (inv.commande == "essai_attendre") {
        auto ms = pont::argument<unsigned>(inv, "ms");
        if (!ms) return inv.erreur(ms.error()), true;
        hote.executeur().poster([inv, ms = *ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            inv.repondre(pont::ReponseCommande::ok());
        });
        return true;
    }
    if (inv.commande == "essai_nombre_objets")
        return inv.repondre(pont::ReponseCommande::ok(hote.objets().taille())), true;
    return demarrage::gestionnaire_commandes(inv, hote);
}

struct OptionsMiseAJour {
    std::optional<std::string> point, cle, autorite;
};

OptionsMiseAJour lire_options(int argc, char** argv) {
    OptionsMiseAJour options;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::pair<const char*, std::optional<std::string>*> noms[] = {
            {"--maj-point", &options.point},
            {"--maj-cle", &options.cle},
            {"--maj-ca", &options.autorite}};
        for (const auto& [nom, valeur] : noms) {
            if (std::strcmp(argv[i], nom) == 0) *valeur = argv[++i];
        }
    }
    return options;
}

void viser_serveur_essai(demarrage::Coutures& coutures, const OptionsMiseAJour& options) {
    coutures.contexte = [contexte = coutures.contexte, options](auto table) {
        auto configuration = contexte(std::move(table));
        auto& section = configuration.plugins["updater"];
        if (options.point) section["endpoints"] = pont::Json::array({*options.point});
        if (options.cle) section["pubkey"] = *options.cle;
        return configuration;
    };
    coutures.plugins = [options] {
        mise_a_jour::DependancesMiseAJour dependances;
        http::OptionsClientCurl client;
        client.fichier_autorite_test = options.autorite.value_or("");
        dependances.client = std::make_shared<http::ClientCurl>(client);
        auto plugins = demarrage::plugins_application();
        for (auto& plugin : plugins) {
            if (plugin->nom() == "updater")
                plugin = std::make_unique<mise_a_jour::ServiceMiseAJour>(std::move(dependances));
        }
        return plugins;
    };
}

}  // namespace

int main(int argc, char** argv) {
    auto coutures = demarrage::coutures_programme();
    coutures.gestionnaire = commandes_essai;
    const auto options = lire_options(argc, argv);
    if (options.point || options.cle || options.autorite) viser_serveur_essai(coutures, options);
    demarrage::demarrer(argc, argv, std::move(coutures));
}
