#pragma once

#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "noyau/ressources/table_ressources.hpp"

namespace velmar::ressources {

// The URL less its query and fragment and less the asset origin in front of it; empty when
// the URL does not begin with that origin.
std::string chemin_demande(std::string_view url, std::string_view origine);

// The table key of a path: segments split at "/" and "\", empty and "." segments dropped,
// ".." kept as it is (no key holds one, so it can only miss), joined behind one "/".
std::string cle_ressource(std::string_view chemin);

// "%" and two hex digits become that byte; anything else, "+" included, stays as it is.
std::string decoder_pourcent(std::string_view texte);

struct RessourceTrouvee {
    std::string cleServie;
    std::string cheminDecode;
    Octets octets;
};

// Looks the raw path up as asked, then with ".html", then with "/index.html", then falls back
// to "index.html", so every route of the page loads the page. The error holds the decoded path.
tl::expected<RessourceTrouvee, std::string> trouver_ressource(const TableRessources& table,
                                                              std::string_view cheminBrut);

}  // namespace velmar::ressources
