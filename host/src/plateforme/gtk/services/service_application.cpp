/*
 * Answers the page's "app" commands from the host's configuration, the packaging marker and the
 * linked WebKitGTK version. traiter checks the command against each known name in turn, builds a
 * single JSON value and sends it as a successful response. An unrecognised command returns false
 * without any response.
 */
#include "plateforme/gtk/services/service_application.hpp"

#include <webkit2/webkit2.h>

#include "noyau/configuration/configuration_hote.hpp"
#include "noyau/mise_a_jour/identite.hpp"

namespace velmar::services {

std::string version_webkit() {
    return std::to_string(webkit_get_major_version()) + "." +
           std::to_string(webkit_get_minor_version()) + "." +
           std::to_string(webkit_get_micro_version());
}

bool ServiceApplication::traiter(const pont::Invocation& inv) {
    const auto& configuration = hote_.configuration();
    const auto& c = inv.commande;
    pont::Json valeur;
    if (c == "version") {
        valeur = configuration.paquet.version.texte();
    } else if (c == "name") {
        valeur = configuration.identite.nom_produit;
    } else if (c == "identifier") {
        valeur = configuration.identite.identifiant;
    } else if (c == "bundle_type") {
        const auto genre = mise_a_jour::genre_depuis_marqueur(mise_a_jour::marqueur_paquetage());
        // When genre_depuis_marqueur gives no kind, the answer is JSON null rather than an error.
        valeur = genre ? pont::Json(*genre) : pont::Json(nullptr);
    } else if (c == "supports_multiple_windows") {
        valeur = true;
    } else if (c == "register_listener" || c == "remove_listener") {
        // Both listener commands succeed with null, and nothing is registered.
        valeur = nullptr;
    } else if (c == "version_coquille") {
        valeur = version_webkit();
    } else {
        return false;
    }
    inv.repondre(pont::ReponseCommande::ok(std::move(valeur)));
    return true;
}

}  // namespace velmar::services
