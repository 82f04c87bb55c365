#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "noyau/mise_a_jour/client_http.hpp"
#include "noyau/mise_a_jour/date_rfc3339.hpp"
#include "noyau/mise_a_jour/identite.hpp"
#include "noyau/mise_a_jour/manifeste.hpp"
#include "noyau/mise_a_jour/reglages.hpp"
#include "noyau/version/version_semantique.hpp"

namespace velmar::mise_a_jour {

inline constexpr const char* TEXTE_AUCUN_POINT = "Updater does not have any endpoints set.";
inline constexpr const char* TEXTE_AUCUN_MANIFESTE =
    "Could not fetch a valid release JSON from the remote";
// A manifest is a few kilobytes; a body past this bound is no manifest, and holding all of it
// would let a server fill the host's memory.
inline constexpr std::size_t TAILLE_MANIFESTE_MAX = std::size_t{4} << 20;
inline constexpr const char* TEXTE_MANIFESTE_TROP_GRAND =
    "error decoding response body: the update manifest is larger than 4 MiB";

// The options of one check, built from its arguments in their order.
struct OptionsVerification {
    std::vector<EnteteHttp> entetes;
    std::optional<std::chrono::milliseconds> delai;
    std::optional<std::string> proxy;
    std::optional<std::string> cible;
    bool autoriser_retrogradation = false;
};

tl::expected<OptionsVerification, std::string> construire_options(
    std::optional<std::vector<EnteteHttp>> headers, std::optional<std::uint64_t> timeout,
    std::optional<std::string> proxy, std::optional<std::string> target,
    std::optional<bool> allow_downgrades);

// What a check that found an update keeps for the page, under a resource id. Downloads work on
// a copy, so a failed one leaves it usable for another try.
struct MiseAJourTrouvee {
    version::VersionSemantique version_courante;
    version::VersionSemantique version;
    std::optional<DateRfc3339> date;
    std::optional<std::string> notes;
    nlohmann::ordered_json brut;  // the manifest as read, until the answer carries it away
    std::string url_paquet;
    std::string signature;
    std::string nom_application;
    std::shared_ptr<const ReglagesMiseAJour> reglages;
    std::vector<EnteteHttp> entetes;   // of the check
    std::optional<std::string> proxy;  // of the check
    std::vector<std::string> arguments_demarrage;
    std::vector<std::string> arguments_installateur;
};

struct ContexteVerification {
    std::shared_ptr<const ReglagesMiseAJour> reglages;
    IdentiteExecution identite;
    std::vector<std::string> arguments_demarrage;
    ClientHttp* client = nullptr;
    // Fails when the running program's folder cannot be found (the system's text, or
    // "Failed to determine updater package extract path."). None: nothing to check.
    std::function<tl::expected<void, std::string>()> controler_executable;
};

// Whether the offered version counts as an update.
bool est_mise_a_jour(const version::VersionSemantique& courante,
                     const version::VersionSemantique& offerte, bool autoriser_retrogradation);

// The package of the first platform key present (or the top-level one).
tl::expected<PaquetPlateforme, std::string> choisir_paquet(const ManifesteMiseAJour& manifeste,
                                                           const std::vector<std::string>& cles,
                                                           bool cible_donnee);

// Fetches the manifest from the endpoints in order and decides. nullopt: no update.
tl::expected<std::optional<MiseAJourTrouvee>, std::string> verifier_mise_a_jour(
    const ContexteVerification& contexte, const OptionsVerification& options);

// The check's answer: rid, currentVersion, version, date, body, rawJson, in that order. The
// manifest (`brut`) is handed apart, so the found update kept for the page need not hold it.
tl::expected<nlohmann::ordered_json, std::string> metadonnees(std::uint32_t rid,
                                                              const MiseAJourTrouvee& trouvee,
                                                              nlohmann::ordered_json brut);

}  // namespace velmar::mise_a_jour
