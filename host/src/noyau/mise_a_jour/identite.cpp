/*
 * Works out what the running build reports to the update server. The system and architecture come
 * from compiler macros. The installer kind comes from a marker string that the packaging step
 * patches into the binary. identite_courante joins these with the package's name and version, and
 * cles_plateforme turns that identity into the ordered platform keys looked up in a manifest.
 */
#include "noyau/mise_a_jour/identite.hpp"

#include <array>

namespace velmar::mise_a_jour {

// 24 characters agreed with the packaging step, then the three-letter kind it writes. An
// unpackaged build keeps "___": no installer kind.
extern "C" {
// 28 bytes hold the 27 characters and the terminating NUL; used keeps the symbol emitted so the
// packaging step can find the text and overwrite it.
__attribute__((used)) const char velmar_marqueur_paquetage[28] = "__VELMAR_GENRE_PAQUETAGE___";
}

namespace {

#if defined(__x86_64__)
constexpr const char* ARCHITECTURE = "x86_64";
#elif defined(__aarch64__)
constexpr const char* ARCHITECTURE = "aarch64";
#elif defined(__i386__)
constexpr const char* ARCHITECTURE = "i686";
#elif defined(__arm__)
constexpr const char* ARCHITECTURE = "armv7";
#else
#error "unknown architecture"
#endif

#if defined(__linux__)
constexpr const char* SYSTEME = "linux";
#else
#error "unknown operating system"
#endif

}  // namespace

std::optional<std::string> genre_depuis_marqueur(std::string_view marqueur) {
    // The size check guards substr(24), which takes the last three characters; the unpatched
    // marker ends in "___" and so gives no kind.
    if (marqueur.size() != 27) return std::nullopt;
    const auto fin = marqueur.substr(24);
    if (fin == "NSS") return "nsis";
    if (fin == "MSI") return "msi";
    if (fin == "DEB") return "deb";
    if (fin == "RPM") return "rpm";
    if (fin == "APP") return "appimage";
    return std::nullopt;
}

std::string marqueur_paquetage() {
    // Read through volatile so the compiler cannot fold the text it saw at build time.
    const volatile char* octets = velmar_marqueur_paquetage;
    std::string texte;
    // Reading stops at the first NUL or after the array's 28 bytes, whichever comes first, so a
    // patched marker without a terminator still gives at most 28 characters.
    for (std::size_t i = 0; i < sizeof velmar_marqueur_paquetage && octets[i] != '\0'; ++i)
        texte.push_back(octets[i]);
    return texte;
}

IdentiteExecution identite_courante(const configuration::InfosPaquet& paquet) {
    return {paquet.version, paquet.nom, SYSTEME, ARCHITECTURE,
            genre_depuis_marqueur(marqueur_paquetage())};
}

std::vector<std::string> cles_plateforme(const IdentiteExecution& identite,
                                         const std::optional<std::string>& cible) {
    // A target is returned alone, with no fallback to the plain system-architecture key.
    if (cible) return {*cible};
    std::vector<std::string> cles;
    const std::string base = identite.systeme + "-" + identite.architecture;
    // Example: linux, x86_64 and kind deb give "linux-x86_64-deb" and then "linux-x86_64"; with no
    // kind, the list is only "linux-x86_64".
    if (identite.genre_installateur) cles.push_back(base + "-" + *identite.genre_installateur);
    cles.push_back(base);
    return cles;
}

}  // namespace velmar::mise_a_jour
