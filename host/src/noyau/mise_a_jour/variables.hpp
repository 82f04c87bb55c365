#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "noyau/mise_a_jour/identite.hpp"
#include "noyau/url/url.hpp"

namespace velmar::mise_a_jour {

// The URL in its normalised text form: default port left out, path, query and fragment
// percent-encoded as a browser would (so "{{" in a path reads "%7B%7B").
std::string texte_normalise(const url::Url& adresse);

// "{{current_version}}" takes the running version with bytes 0–31, "+" and 127 and above
// percent-encoded.
std::string encoder_version(std::string_view version);

// Replaces the endpoint variables, the four encoded forms first, then the four plain ones.
std::string remplacer_variables(std::string adresse, const IdentiteExecution& identite,
                                const std::optional<std::string>& cible);

}  // namespace velmar::mise_a_jour
