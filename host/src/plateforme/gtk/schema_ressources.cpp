#include "plateforme/gtk/schema_ressources.hpp"

#include <memory>
#include <string>
#include <utility>

#include "noyau/politique/politique_securite.hpp"
#include "noyau/ressources/servir.hpp"
#include "noyau/ressources/table_ressources.hpp"
#include "plateforme/gtk/gobjet.hpp"
#include "plateforme/posix/aleatoire.hpp"

namespace velmar::plateforme::gtk {
namespace {

using ressources::ReponseRessource;

struct EtatSchema {
    const configuration::ConfigurationHote* configuration;
    execution::Executeur* executeur;
};

GInputStream* flux_du_corps(ressources::Octets corps) {
    if (corps.empty()) return g_memory_input_stream_new();
    auto* garde = new ressources::Octets(std::move(corps));
    GBytes* octets = g_bytes_new_with_free_func(
        garde->data(), garde->size(),
        [](gpointer donnees) { delete static_cast<ressources::Octets*>(donnees); }, garde);
    GInputStream* flux = g_memory_input_stream_new_from_bytes(octets);
    g_bytes_unref(octets);
    return flux;
}

// Must be called on the UI thread: hands the finished answer to the web view.
void terminer(WebKitURISchemeRequest* requete, ReponseRessource reponse) {
    const auto longueur = static_cast<gint64>(reponse.corps.size());
    GObjet<GInputStream> flux(flux_du_corps(std::move(reponse.corps)));
    GObjet<WebKitURISchemeResponse> objet(webkit_uri_scheme_response_new(flux.get(), longueur));
    if (!objet) {
        GObjet<GInputStream> vide(g_memory_input_stream_new());
        objet.reset(webkit_uri_scheme_response_new(vide.get(), 0));
        if (!objet) return;
        webkit_uri_scheme_response_set_status(objet.get(), 400, "Bad Request");
        webkit_uri_scheme_request_finish_with_response(requete, objet.get());
        return;
    }
    // A null reason gives the standard phrase ("OK", "Internal Server Error").
    webkit_uri_scheme_response_set_status(objet.get(), reponse.statut, nullptr);
    SoupMessageHeaders* entetes = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& entete : reponse.entetes) {
        // The page sees Content-Type only through the header list; WebKit's own loader reads
        // the type set here.
        if (entete.nom == "Content-Type")
            webkit_uri_scheme_response_set_content_type(objet.get(), entete.valeur.c_str());
        soup_message_headers_append(entetes, entete.nom.c_str(), entete.valeur.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(objet.get(), entetes);
    webkit_uri_scheme_request_finish_with_response(requete, objet.get());
}

// A task of the host's pool: all the look-up, decompression and policy work happens here.
ReponseRessource servir(const std::shared_ptr<const ressources::TableRessources>& table,
                        const std::shared_ptr<const politique::PolitiqueSecurite>& politique,
                        const std::string& url) {
    static const ressources::TableRessources TABLE_VIDE{};
    static const politique::PolitiqueSecurite SANS_POLITIQUE{};
    try {
        return ressources::servir_ressource(table ? *table : TABLE_VIDE,
                                            politique ? *politique : SANS_POLITIQUE, url,
                                            ORIGINE_RESSOURCES, aleatoire::remplir);
    } catch (...) {
        // Out of memory while decompressing: still an answer, and the host goes on.
        return ReponseRessource{.statut = 500,
                                .entetes = {{"Content-Type", "text/plain"},
                                            {"Access-Control-Allow-Origin", ORIGINE_RESSOURCES}},
                                .corps = {}};
    }
}

// Called by WebKit on the UI thread for every request of the asset scheme; returns at once.
void recevoir(WebKitURISchemeRequest* requete, gpointer donnees) {
    const auto* etat = static_cast<const EtatSchema*>(donnees);
    // Only the URL is read: method, headers and body never change the answer.
    std::string url = webkit_uri_scheme_request_get_uri(requete);
    // The request stays referenced until its answer is handed over, and is released on the UI
    // thread, as every WebKit object must be.
    WebKitURISchemeRequest* gardee = referencer(requete).release();
    // Shared, not borrowed: the table and the policy live as long as any task that reads them.
    auto table = etat->configuration->ressources;
    auto politique = etat->configuration->securite;
    try {
        etat->executeur->poster([gardee, url = std::move(url), table = std::move(table),
                                 politique = std::move(politique)] {
            auto reponse = std::make_shared<ReponseRessource>(servir(table, politique, url));
            sur_fil_ui([gardee, reponse] {
                terminer(gardee, std::move(*reponse));
                g_object_unref(gardee);
            });
        });
    } catch (...) {
        terminer(gardee,
                 ReponseRessource{.statut = 500,
                                  .entetes = {{"Content-Type", "text/plain"},
                                              {"Access-Control-Allow-Origin", ORIGINE_RESSOURCES}},
                                  .corps = {}});
        g_object_unref(gardee);
    }
}

}  // namespace

void enregistrer_schema_ressources(WebKitWebContext* contexte,
                                   const configuration::ConfigurationHote& configuration,
                                   execution::Executeur& executeur) {
    webkit_web_context_register_uri_scheme(
        contexte, SCHEMA_RESSOURCES, &recevoir, new EtatSchema{&configuration, &executeur},
        [](gpointer donnees) { delete static_cast<EtatSchema*>(donnees); });
}

}  // namespace velmar::plateforme::gtk
