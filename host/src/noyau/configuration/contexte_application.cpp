/*
 * Fills a ConfigurationHote from the compiled constants of valeurs.hpp, the default icon and the
 * given asset table. Each value that has to be parsed goes through ou_faute, so any parse failure
 * surfaces as an exception.
 */
#include "noyau/configuration/contexte_application.hpp"

#include <stdexcept>

#include "noyau/configuration/icone_defaut.hpp"
#include "noyau/configuration/valeurs.hpp"

namespace velmar::configuration {
namespace {

template <class T>
T ou_faute(tl::expected<T, std::string> valeur, const char* quoi) {
    if (!valeur) throw std::runtime_error(std::string(quoi) + ": " + valeur.error());
    return std::move(*valeur);
}

FenetrePrincipale fenetre_principale() {
    // Fields not set here keep FenetrePrincipale's defaults, so the window stays resizable,
    // decorated and visible.
    FenetrePrincipale f;
    f.label = "main";
    f.url = "index.html";
    f.title = NOM_PRODUIT;
    f.width = 1440;
    f.height = 900;
    f.minWidth = 1024;
    f.minHeight = 700;
    f.center = true;
    return f;
}

}  // namespace

ConfigurationHote contexte_application(std::shared_ptr<const ressources::TableRessources> table) {
    ConfigurationHote c;
    c.identite = {NOM_PRODUIT, VERSION, IDENTIFIANT};
    c.fenetres.push_back(fenetre_principale());
    c.securite = politique_securite();
    c.construction.adresse_developpement =
        ou_faute(url::Url::analyser(ADRESSE_DEVELOPPEMENT), "development address");
    c.construction.dossier_frontal = DOSSIER_FRONTAL;
    c.paquetage.icones = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                          "icons/icon.ico"};
    c.paquetage.version_minimale_macos = "10.13";
    c.paquetage.version_minimale_ios = "14.0";
    c.plugins.emplace("updater", reglages_mise_a_jour());
    c.paquet = {NOM_PRODUIT,
                ou_faute(version::VersionSemantique::analyser(VERSION), "package version"),
                {AUTEUR},
                DESCRIPTION,
                NOM_PAQUET};
    c.autorisations = autorisations();
    const auto& pixels = icone_defaut_rgba();
    // icone keeps its 16 × 16 size defaults, and the 1024 compiled bytes are exactly 16 × 16 × 4.
    c.icone.rgba.assign(pixels.begin(), pixels.end());
    // The table is moved in last, which leaves the caller's pointer empty.
    c.ressources = std::move(table);
    return c;
}

}  // namespace velmar::configuration
