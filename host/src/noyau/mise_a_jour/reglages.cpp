/*
 * Reads the updater settings from a JSON object into ReglagesMiseAJour, checking each field's type
 * and returning the first failure as text. lire_reglages reads the fields in order: endpoints,
 * pubkey, windows, then the three dangerous flags. It hands the windows object to lire_windows,
 * which passes the mode text to lire_mode, and it reads each flag with booleen. The https check on
 * endpoints comes last because it depends on the insecure-transport flag read just before it.
 */
#include "noyau/mise_a_jour/reglages.hpp"

#include "noyau/mise_a_jour/lecture_json.hpp"

namespace velmar::mise_a_jour {
namespace {

using Json = nlohmann::json;

// An absent key and an explicit null both read as false; any other value that is not a boolean is
// an error.
tl::expected<bool, std::string> booleen(const Json& objet, const char* cle) {
    const auto trouve = objet.find(cle);
    if (trouve == objet.end() || trouve->is_null()) return false;
    if (!trouve->is_boolean()) return tl::unexpected(json_lu::type_invalide(*trouve, "a boolean"));
    return trouve->get<bool>();
}

// Matching is exact and case-sensitive: "Quiet" or "BASICUI" is refused with the list of the three
// accepted names.
tl::expected<ModeInstallation, std::string> lire_mode(const Json& valeur) {
    if (!valeur.is_string()) return tl::unexpected(json_lu::type_invalide(valeur, "a string"));
    const auto& texte = valeur.get_ref<const std::string&>();
    if (texte == "basicUi") return ModeInstallation::BasicUi;
    if (texte == "quiet") return ModeInstallation::Quiet;
    if (texte == "passive") return ModeInstallation::Passive;
    return tl::make_unexpected("unknown variant `" + texte +
                               "`, expected one of `basicUi`, `quiet`, `passive`");
}

tl::expected<ReglagesWindows, std::string> lire_windows(const Json& valeur) {
    ReglagesWindows windows;
    // A null "windows" gives the defaults: no installer arguments and Passive mode.
    if (valeur.is_null()) return windows;
    if (!valeur.is_object()) return tl::unexpected(json_lu::type_invalide(valeur, "a map"));
    if (const auto args = valeur.find("installerArgs"); args != valeur.end() && !args->is_null()) {
        if (!args->is_array()) return tl::unexpected(json_lu::type_invalide(*args, "a sequence"));
        // One element that is not a string fails the whole section, and the arguments already
        // pushed are dropped with `windows`.
        for (const auto& arg : *args) {
            if (!arg.is_string()) return tl::unexpected(json_lu::type_invalide(arg, "a string"));
            windows.installer_args.push_back(arg.get<std::string>());
        }
    }
    if (const auto mode = valeur.find("installMode"); mode != valeur.end() && !mode->is_null()) {
        auto lu = lire_mode(*mode);
        if (!lu) return tl::unexpected(lu.error());
        windows.install_mode = *lu;
    }
    return windows;
}

}  // namespace

// Passive breaks out to the final return, which also answers for any value outside the three
// enumerators.
std::string_view texte_mode(ModeInstallation mode) {
    switch (mode) {
        case ModeInstallation::BasicUi:
            return "basicUi";
        case ModeInstallation::Quiet:
            return "quiet";
        case ModeInstallation::Passive:
            break;
    }
    return "passive";
}

tl::expected<ReglagesMiseAJour, std::string> lire_reglages(const Json& section) {
    if (!section.is_object()) return tl::unexpected(json_lu::type_invalide(section, "a map"));
    ReglagesMiseAJour reglages;

    // Optional field, and null counts as absent; each entry must parse as a Url, and the parser's
    // own error text is returned for the first that does not.
    if (const auto points = section.find("endpoints");
        points != section.end() && !points->is_null()) {
        if (!points->is_array())
            return tl::unexpected(json_lu::type_invalide(*points, "a sequence"));
        for (const auto& point : *points) {
            if (!point.is_string())
                return tl::unexpected(json_lu::type_invalide(point, "a string"));
            auto adresse = url::Url::analyser(point.get_ref<const std::string&>());
            if (!adresse) return tl::unexpected(adresse.error());
            reglages.endpoints.push_back(std::move(*adresse));
        }
    }

    // pubkey is the only required field: a missing key fails with champ_manquant, while a null
    // value is not treated as absent and fails as "a string".
    const auto cle = section.find("pubkey");
    if (cle == section.end()) return tl::unexpected(json_lu::champ_manquant("pubkey"));
    if (!cle->is_string()) return tl::unexpected(json_lu::type_invalide(*cle, "a string"));
    reglages.pubkey = cle->get<std::string>();

    // Unlike the other optional fields, a present null is passed on, and lire_windows turns it
    // into the defaults.
    if (const auto windows = section.find("windows"); windows != section.end()) {
        auto lu = lire_windows(*windows);
        if (!lu) return tl::unexpected(lu.error());
        reglages.windows = std::move(*lu);
    }

    auto transport = booleen(section, "dangerousInsecureTransportProtocol");
    if (!transport) return tl::unexpected(transport.error());
    auto certificats = booleen(section, "dangerousAcceptInvalidCerts");
    if (!certificats) return tl::unexpected(certificats.error());
    auto noms = booleen(section, "dangerousAcceptInvalidHostnames");
    if (!noms) return tl::unexpected(noms.error());
    reglages.dangerous_insecure_transport_protocol = *transport;
    reglages.dangerous_accept_invalid_certs = *certificats;
    reglages.dangerous_accept_invalid_hostnames = *noms;

    if (!reglages.dangerous_insecure_transport_protocol) {
        for (const auto& point : reglages.endpoints)
            if (point.schema != "https") return tl::unexpected(TEXTE_POINT_NON_SECURISE);
    }
    return reglages;
}

}  // namespace velmar::mise_a_jour
