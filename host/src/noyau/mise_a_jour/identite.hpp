#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "noyau/configuration/configuration_hote.hpp"
#include "noyau/version/version_semantique.hpp"

namespace velmar::mise_a_jour {

// What the running program says about itself to the update server. Fixed for the process;
// tests build their own to act as another system.
struct IdentiteExecution {
    version::VersionSemantique version;
    std::string nom_application;
    std::string systeme;                            // "linux" here, "windows" for the Windows build
    std::string architecture;                       // "x86_64"
    std::optional<std::string> genre_installateur;  // "nsis", "msi", "deb", "rpm", "appimage"

    // The installer kind, or "unknown" where a text is needed.
    std::string texte_genre() const { return genre_installateur.value_or("unknown"); }
};

// The packaging step writes the last three letters of a 27-byte marker (NSS, MSI, DEB, RPM,
// APP); any other length or ending gives no kind.
std::optional<std::string> genre_depuis_marqueur(std::string_view marqueur);

// The marker as compiled into this program (read so the packaging step's patch is seen).
std::string marqueur_paquetage();

IdentiteExecution identite_courante(const configuration::InfosPaquet& paquet);

// Platform keys in the order they are tried: system-architecture-kind (only with a kind), then
// system-architecture; a `target` replaces the whole list.
std::vector<std::string> cles_plateforme(const IdentiteExecution& identite,
                                         const std::optional<std::string>& cible);

}  // namespace velmar::mise_a_jour
