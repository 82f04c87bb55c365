#pragma once

#include <memory>

#include <nlohmann/json.hpp>

#include "noyau/configuration/configuration_hote.hpp"
#include "noyau/configuration/projet_cloud.hpp"

// The compiled values of the configuration.
namespace velmar::configuration {

inline constexpr const char* NOM_PRODUIT = "Velmar";
inline constexpr const char* VERSION = "1.5.27";
inline constexpr const char* IDENTIFIANT = "com.velmar.app";
inline constexpr const char* AUTEUR = "Velmar SAS";
inline constexpr const char* DESCRIPTION = "Velmar \u2014 coquille bureau";
inline constexpr const char* NOM_PAQUET = "velmar-desktop";
inline constexpr const char* ADRESSE_DEVELOPPEMENT = "http://localhost:8081/";
inline constexpr const char* DOSSIER_FRONTAL = "../dist";

// The update manifest: object maj/latest.json of the product's storage bucket, fetched as content.
inline constexpr const char* POINT_MISE_A_JOUR =
    "https://firebasestorage.googleapis.com/v0/b/" VELMAR_PROJET_CLOUD
    ".firebasestorage.app/o/maj%2Flatest.json?alt=media";
// Public half of the update signing key (minisign public-key file, base64). The secret half is
// kept by whoever signs releases, never in this repository.
inline constexpr const char* CLE_PUBLIQUE_MISE_A_JOUR =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IEQ0NDZFODEyODk1ODU2NzEKUldSeFZsaUpFdWhHMU"
    "pkSy9vWFhJYlR4UGxvTjVwTnl2dWFjVklBbWV0aWxSaWs4R1RjaDBSZjgK";

nlohmann::ordered_json reglages_mise_a_jour();
std::shared_ptr<const politique::PolitiqueSecurite> politique_securite();
std::shared_ptr<autorisations::Autorisations> autorisations();

}  // namespace velmar::configuration
