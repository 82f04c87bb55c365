#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "noyau/politique/carte_directives.hpp"
#include "noyau/politique/politique_securite.hpp"
#include "noyau/ressources/table_ressources.hpp"

namespace velmar::ressources {

struct RessourceServie {
    Octets octets;
    std::string typeContenu;
    std::optional<std::string> enTetePolitique;
};

struct EnTete {
    std::string nom;
    std::string valeur;
};

// What the web view is given for one request: the headers in the order they must be set.
struct ReponseRessource {
    std::uint16_t statut = 200;
    std::vector<EnTete> entetes;
    Octets corps;
};

// Answers one request of the asset scheme. Only the URL plays a part: the method, headers and
// body of the request never change the answer. Never fails: what cannot be found is a 500.
// `origine` is the asset origin of the requesting web view ("velmar://localhost").
// Runs on any thread; the table and the policy are only read.
ReponseRessource servir_ressource(const TableRessources& table,
                                  const politique::PolitiqueSecurite& politique,
                                  std::string_view url, std::string_view origine,
                                  const politique::RemplirAleatoire& aleatoire);

}  // namespace velmar::ressources
