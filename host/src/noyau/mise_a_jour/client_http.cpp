/*
 * Implements the header lookup of a response head and the two error texts whose wording
 * GenreErreurHttp documents.
 */
#include "noyau/mise_a_jour/client_http.hpp"

#include "noyau/mise_a_jour/entetes.hpp"

namespace velmar::mise_a_jour {

std::optional<std::string> TeteReponse::entete(std::string_view nom) const {
    // A linear scan that returns at the first match, so a repeated header yields only its first
    // value.
    for (const auto& [cle, valeur] : entetes)
        if (meme_nom_entete(cle, nom)) return valeur;
    return std::nullopt;
}

std::string texte_erreur_envoi(std::string_view adresse) {
    return "error sending request for url (" + std::string(adresse) + ")";
}

std::string texte_erreur_corps(std::string_view adresse) {
    return "request or response body error for url (" + std::string(adresse) + ")";
}

}  // namespace velmar::mise_a_jour
