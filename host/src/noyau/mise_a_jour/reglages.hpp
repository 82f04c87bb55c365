#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "noyau/url/url.hpp"

namespace velmar::mise_a_jour {

// How the installer is started; each brings its own installer options.
enum class ModeInstallation { BasicUi, Quiet, Passive };

std::string_view texte_mode(ModeInstallation mode);

struct ReglagesWindows {
    std::vector<std::string> installer_args;                    // "installerArgs"
    ModeInstallation install_mode = ModeInstallation::Passive;  // "installMode"
};

// The "updater" section of the plugin settings, read once when the host is built.
struct ReglagesMiseAJour {
    std::vector<url::Url> endpoints;
    std::string pubkey;
    ReglagesWindows windows;
    bool dangerous_insecure_transport_protocol = false;
    bool dangerous_accept_invalid_certs = false;
    bool dangerous_accept_invalid_hostnames = false;
};

inline constexpr const char* TEXTE_POINT_NON_SECURISE =
    "The configured updater endpoint must use a secure protocol like `https`.";

// Reads the section and refuses endpoints that are not "https" unless insecure transport is
// allowed. The start-up ends the process with 101 on failure.
tl::expected<ReglagesMiseAJour, std::string> lire_reglages(const nlohmann::json& section);

}  // namespace velmar::mise_a_jour
