#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "noyau/mise_a_jour/reglages.hpp"

namespace velmar::mise_a_jour {

// Starts a program with its command-line items. Its result is not examined by the
// installation: once the installer is asked to start, the host goes away in every case.
using LanceurProgramme = std::function<tl::expected<void, std::string>(
    const std::string& programme, const std::vector<std::string>& arguments)>;

// The real starter: the program started directly with its arguments, never through a shell.
tl::expected<void, std::string> lancer_programme(const std::string& programme,
                                                 const std::vector<std::string>& arguments);

struct ContexteInstallation {
    std::string nom_application = "Velmar";
    std::string version;  // the offered version, in normal semantic-version form
    ModeInstallation mode = ModeInstallation::Passive;
    std::vector<std::string> arguments_installateur;  // the settings' installerArgs
    std::vector<std::string> arguments_courants;      // the host's own, program path first
    LanceurProgramme lanceur = lancer_programme;
};

// Unpacks the verified package into a new temporary folder and starts its installer. On
// success the folder and the installer are left for the installer, and the caller ends the
// host. On failure the temporary folder is removed and the text says why: the package kind
// ("invalid updater binary format"), the zip texts, "binary for the current target not found in
// the archive", or the system's I/O text.
tl::expected<void, std::string> installer(std::span<const std::uint8_t> paquet,
                                          const ContexteInstallation& contexte);

}  // namespace velmar::mise_a_jour
