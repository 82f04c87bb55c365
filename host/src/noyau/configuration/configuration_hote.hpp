/*
 * Gathers the host's whole configuration into one value: identity, package data, window records,
 * security policy, build and packaging settings, plugin sections, window icon, assets and
 * permissions. The policy, asset table and permissions are held through shared pointers. Their
 * types are therefore only declared here, and a copy of the configuration shares those objects
 * instead of holding its own.
 */
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "noyau/url/url.hpp"
#include "noyau/version/version_semantique.hpp"

namespace velmar::ressources {
struct TableRessources;
}
namespace velmar::autorisations {
class Autorisations;
}
namespace velmar::politique {
struct PolitiqueSecurite;
}

namespace velmar::configuration {

struct Identite {
    std::string nom_produit;
    std::string version;
    std::string identifiant;
};

struct InfosPaquet {
    std::string nom;
    version::VersionSemantique version;
    std::vector<std::string> auteurs;
    std::string description;
    std::string nom_paquet;
};

// The window record. Switches carry the record's own names.
struct FenetrePrincipale {
    std::string label;
    std::string url;
    std::string title;
    double width = 800, height = 600;
    std::optional<double> minWidth, minHeight, maxWidth, maxHeight, x, y;

    bool create = true, center = false, resizable = true, maximizable = true, minimizable = true,
         closable = true, focus = true, focusable = true, visible = true, decorations = true,
         shadow = true, dragDropEnabled = true, allowLinkPreview = true,
         generalAutofillEnabled = true;
    bool fullscreen = false, maximized = false, transparent = false, alwaysOnTop = false,
         alwaysOnBottom = false, visibleOnAllWorkspaces = false, contentProtected = false,
         skipTaskbar = false, hiddenTitle = false, acceptFirstMouse = false, incognito = false,
         zoomHotkeysEnabled = false, browserExtensionsEnabled = false, useHttpsScheme = false,
         javascriptDisabled = false, disableInputAccessoryView = false;

    // Settings that stay absent in this host: user agent, background colour, theme (follow the
    // system), proxy, data directory, parent window, effects, dev tools...
    std::optional<std::string> userAgent, backgroundColor, theme, proxyUrl, dataDirectory;
};

struct ReglagesConstruction {
    url::Url adresse_developpement;
    std::string dossier_frontal;
};

// Only one mode exists, so mode_runtime can hold no other value.
enum class ModeInstallationRuntime { BootstrapperTelecharge };

struct ReglagesPaquet {
    std::vector<std::string> icones;
    ModeInstallationRuntime mode_runtime = ModeInstallationRuntime::BootstrapperTelecharge;
    bool runtime_silencieux = true;
    std::string version_minimale_macos;
    std::string version_minimale_ios;
};

// A 16 × 16 image, 4 bytes a pixel (red, green, blue, straight alpha), rows top to bottom.
struct IconeFenetre {
    // By the layout below, rgba holds largeur × hauteur × 4 bytes, which is 1024 for the default
    // 16 × 16.
    std::uint32_t largeur = 16;
    std::uint32_t hauteur = 16;
    std::vector<std::uint8_t> rgba;
};

struct ConfigurationHote {
    Identite identite;
    InfosPaquet paquet;
    std::vector<FenetrePrincipale> fenetres;
    // The policy is shared read-only through a const pointer, while autorisations below is shared
    // mutable.
    std::shared_ptr<const politique::PolitiqueSecurite> securite;
    bool api_globale = false;  // no __HOTE_BUREAU_API__ object
    ReglagesConstruction construction;
    ReglagesPaquet paquetage;
    // Plugin name → its JSON section. Only "updater" is present.
    std::map<std::string, nlohmann::ordered_json> plugins;
    IconeFenetre icone;
    std::shared_ptr<const ressources::TableRessources> ressources;
    std::shared_ptr<autorisations::Autorisations> autorisations;

    // Returns a pointer into the map, or nullptr when the plugin has no section. The pointer stays
    // valid while this configuration lives and that entry is not erased, since std::map does not
    // move its elements.
    const nlohmann::ordered_json* reglages_plugin(const std::string& nom) const {
        const auto trouve = plugins.find(nom);
        return trouve == plugins.end() ? nullptr : &trouve->second;
    }
};

}  // namespace velmar::configuration
