#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "noyau/mise_a_jour/reglages.hpp"

// The parts of an installation that need no operating system: what the package is, the names
// of the folder and file it is unpacked to, which archive entries are acceptable, and the
// installer's command line on Windows.
namespace velmar::mise_a_jour {

inline constexpr const char* TEXTE_FORMAT_INVALIDE = "invalid updater binary format";
inline constexpr const char* TEXTE_BINAIRE_ABSENT =
    "binary for the current target not found in the archive";
inline constexpr const char* TEXTE_CHEMIN_ZIP_INVALIDE = "invalid Zip archive: Invalid file path";
inline constexpr const char* TEXTE_LIEN_ZIP =
    "unsupported Zip archive: symbolic links are not extracted";

enum class FormePaquet { Zip, Nsis, Msi };
enum class GenreInstallateur { Nsis, Msi };

// By the first bytes: a zip archive (local header, empty archive, spanned marker, or the
// "PK00" split prefix), an NSIS installer program ("MZ"), or an MSI package (compound file).
tl::expected<FormePaquet, std::string> classer_paquet(std::span<const std::uint8_t> octets);

using SourceAleatoire = std::function<void(std::span<std::uint8_t>)>;

// "<application>-<version>-updater-" followed by 6 random letters or digits.
std::string nom_dossier_temporaire(std::string_view nom_application, std::string_view version,
                                   const SourceAleatoire& aleatoire);

// "<application>-<version>-installer.exe" or ".msi".
std::string nom_fichier_installateur(std::string_view nom_application, std::string_view version,
                                     GenreInstallateur genre);

// The installer kind an extracted file names by its extension, exactly "exe" or "msi" in lower
// case. The extension is what follows the last dot, a leading dot alone not counting (".exe"
// has none).
std::optional<GenreInstallateur> genre_par_extension(std::string_view nom_fichier);

// A zip entry's name as the relative components to create under the extraction folder. Both
// "/" and "\" separate; "." and empty components vanish. Absolute names, drive prefixes,
// ".." components and NUL bytes are refused, since the entry could land outside the folder.
tl::expected<std::vector<std::string>, std::string> composants_entree_zip(std::string_view nom);

// Quoting of one of the host's own arguments for the NSIS installer, which hands them back to
// the relaunched program: quoted when empty or holding a space, tab or "/" (NSIS would take a
// bare "/x" as its own option); double quotes escaped by the usual backslash rule.
std::string echapper_argument_nsis(std::string_view argument);

// Quoting of one of the host's own arguments inside the LAUNCHAPPARGS property of msiexec.
std::string echapper_argument_msi(std::string_view argument);

std::vector<std::string> options_nsis(ModeInstallation mode);
std::string options_msi(ModeInstallation mode);

// The program to start and its command-line items, joined by one space on Windows.
struct LancementInstallateur {
    std::string programme;
    std::vector<std::string> arguments;

    std::string ligne_commande() const;
};

// `arguments_courants` are the host's own start-up arguments, the program path first (it is
// left out of the command line). `systemroot` is the SYSTEMROOT variable, absent when unset
// or not valid text.
LancementInstallateur preparer_lancement(GenreInstallateur genre,
                                         const std::string& chemin_installateur,
                                         ModeInstallation mode,
                                         const std::vector<std::string>& arguments_courants,
                                         const std::vector<std::string>& arguments_installateur,
                                         const std::optional<std::string>& systemroot);

// SYSTEMROOT + "\System32\msiexec.exe", or bare "msiexec.exe" without a usable variable.
std::string programme_msiexec(const std::optional<std::string>& systemroot);

}  // namespace velmar::mise_a_jour
