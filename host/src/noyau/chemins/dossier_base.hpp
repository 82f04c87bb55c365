#pragma once

#include <cstdint>
#include <string>

#include <tl/expected.hpp>

#include "noyau/pont/arguments.hpp"

namespace velmar::chemins {

// One of the well-known folders the page may ask for by number (1 to 23).
struct DossierBase {
    static constexpr std::int64_t premier = 1;
    static constexpr std::int64_t dernier = 23;
    static constexpr std::int64_t telechargements = 7;

    std::int64_t numero = telechargements;
};

// The text answered when the asked folder cannot be determined.
inline constexpr const char* texte_chemin_inconnu = "unknown path";

}  // namespace velmar::chemins

namespace velmar::pont {

// Only a JSON integer naming one of the well-known folders is accepted.
template <>
struct DecodeurArgument<chemins::DossierBase> {
    static tl::expected<chemins::DossierBase, std::string> decoder(const Json& valeur);
};

}  // namespace velmar::pont
