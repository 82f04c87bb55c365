#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "noyau/mise_a_jour/date_rfc3339.hpp"
#include "noyau/url/url.hpp"
#include "noyau/version/version_semantique.hpp"

namespace velmar::mise_a_jour {

inline constexpr const char* TEXTE_CORPS_NON_JSON = "error decoding response body";
// Deeper documents are refused as undecodable: every later walk of the value stays shallow.
inline constexpr std::size_t PROFONDEUR_JSON_MAX = 128;

// A response body read as JSON, with the first repeated key of a manifest field noted (the
// value itself keeps the last one).
struct CorpsJson {
    nlohmann::ordered_json valeur;
    std::optional<std::string> champ_double;
};

tl::expected<CorpsJson, std::string> lire_json(std::string_view corps);

struct PaquetPlateforme {
    url::Url url;
    std::string signature;
};

struct ManifesteMiseAJour {
    version::VersionSemantique version;
    std::optional<std::string> notes;
    std::optional<DateRfc3339> pub_date;
    // Platform key → package. Absent when the manifest gives one package for every platform.
    std::optional<std::map<std::string, PaquetPlateforme>> platforms;
    std::optional<PaquetPlateforme> paquet_unique;  // top-level `url` and `signature`
    nlohmann::ordered_json brut;
};

tl::expected<ManifesteMiseAJour, std::string> lire_manifeste(const CorpsJson& corps);

}  // namespace velmar::mise_a_jour
