/*
 * Defines argument types for the updater's commands and their DecodeurArgument specialisations.
 * Each decoder turns a JSON value into the type, or into an error text naming what was expected.
 * ListeEntetes accepts only an array of two-string arrays. NombreNonSigne accepts only a
 * non-negative JSON integer that fits in T.
 */
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "noyau/mise_a_jour/client_http.hpp"
#include "noyau/mise_a_jour/lecture_json.hpp"
#include "noyau/pont/arguments.hpp"

// Typed arguments of the updater's commands, read as strictly as the page's types are meant:
// a header is a pair of texts, a number is unsigned and within its range.
namespace velmar::mise_a_jour {

struct ListeEntetes {
    std::vector<EnteteHttp> paires;
};

template <class T>
struct NombreNonSigne {
    // Value-initialised, so a default NombreNonSigne holds zero.
    T valeur{};
};

using DelaiMs = NombreNonSigne<std::uint64_t>;
using IdRessource = NombreNonSigne<std::uint32_t>;

}  // namespace velmar::mise_a_jour

namespace velmar::pont {

template <>
struct DecodeurArgument<mise_a_jour::ListeEntetes> {
    static tl::expected<mise_a_jour::ListeEntetes, std::string> decoder(const Json& valeur) {
        namespace lu = mise_a_jour::json_lu;
        if (!valeur.is_array()) return tl::unexpected(lu::type_invalide(valeur, "a sequence"));
        mise_a_jour::ListeEntetes liste;
        // The first bad pair stops the decoding, and the pairs already read are discarded along
        // with the error.
        for (const auto& paire : valeur) {
            if (!paire.is_array())
                return tl::unexpected(lu::type_invalide(paire, "a tuple of size 2"));
            if (paire.size() != 2)
                return tl::unexpected("invalid length " + std::to_string(paire.size()) +
                                      ", expected a tuple of size 2");
            for (const auto& texte : paire)
                if (!texte.is_string()) return tl::unexpected(lu::type_invalide(texte, "a string"));
            liste.paires.emplace_back(paire[0].get<std::string>(), paire[1].get<std::string>());
        }
        return liste;
    }
};

template <class T>
struct DecodeurArgument<mise_a_jour::NombreNonSigne<T>> {
    static tl::expected<mise_a_jour::NombreNonSigne<T>, std::string> decoder(const Json& valeur) {
        // Only these two widths are named: any T that is not 8 bytes wide is reported as u32.
        const char* attendu = sizeof(T) == 8 ? "u64" : "u32";
        if (valeur.is_number_integer()) {  // unsigned ones included
            // A signed JSON integer is accepted only when not negative, so -1 is refused as a
            // value instead of being converted to a huge unsigned one.
            if (valeur.is_number_unsigned() || valeur.get<std::int64_t>() >= 0) {
                const auto n = valeur.get<std::uint64_t>();
                // For a u32, 4294967296 passes the integer test but fails here and gets the
                // "invalid value" error.
                if (n <= std::numeric_limits<T>::max())
                    return mise_a_jour::NombreNonSigne<T>{static_cast<T>(n)};
            }
            return tl::unexpected("invalid value: integer `" + valeur.dump() + "`, expected " +
                                  attendu);
        }
        // Floats, strings and other kinds get the type error instead, so 1.0 is refused even
        // though it is whole.
        return tl::unexpected(mise_a_jour::json_lu::type_invalide(valeur, attendu));
    }
};

}  // namespace velmar::pont
