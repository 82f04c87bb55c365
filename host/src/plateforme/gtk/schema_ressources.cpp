#include "plateforme/gtk/schema_ressources.hpp"

#include <string>

namespace velmar::plateforme::gtk {
namespace {

void repondre_absent(WebKitURISchemeRequest* requete) {
    const std::string corps = std::string("asset not found: ") + webkit_uri_scheme_request_get_path(requete);
    GInputStream* flux = g_memory_input_stream_new_from_data(g_memdup2(corps.data(), corps.size()),
                                                             static_cast<gssize>(corps.size()), g_free);
    WebKitURISchemeResponse* reponse = webkit_uri_scheme_response_new(flux, static_cast<gint64>(corps.size()));
    webkit_uri_scheme_response_set_status(reponse, 500, nullptr);
    webkit_uri_scheme_response_set_content_type(reponse, "text/plain");
    SoupMessageHeaders* entetes = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(entetes, "Content-Type", "text/plain");
    webkit_uri_scheme_response_set_http_headers(reponse, entetes);
    webkit_uri_scheme_request_finish_with_response(requete, reponse);
    g_object_unref(reponse);
    g_object_unref(flux);
}

}  // namespace

void enregistrer_schema_ressources(WebKitWebContext* contexte, const configuration::ConfigurationHote&,
                                   execution::Executeur&) {
    webkit_web_context_register_uri_scheme(
        contexte, SCHEMA_RESSOURCES,
        [](WebKitURISchemeRequest* requete, gpointer) { repondre_absent(requete); }, nullptr, nullptr);
}

}  // namespace velmar::plateforme::gtk
