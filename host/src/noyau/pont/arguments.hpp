#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "noyau/pont/invocation.hpp"

namespace velmar::pont {

// The frame every argument failure is answered in:
//   invalid args `<cle>` for command `<commande>`: <message of the decoder>
std::string texte_arguments_invalides(std::string_view cle, std::string_view commande,
                                      std::string_view message);

// What a value is, for decoder messages: "integer `-1`", "string \"x\"", "map"...
std::string description_json(const Json& valeur);
// The JSON library's message without its "[json.exception.…] " tag.
std::string message_json(const Json::exception& e);

// Decoding of one JSON argument into T. Specialise `DecodeurArgument<T>` for types of your own:
//   static tl::expected<T, std::string> decoder(const Json&);   // message of the decoder
template <class T, class = void>
struct DecodeurArgument {
    static tl::expected<T, std::string> decoder(const Json& valeur) {
        try {
            return valeur.get<T>();
        } catch (const Json::exception& e) {
            return tl::unexpected(message_json(e));
        }
    }
};

// Integers are taken only when the value is an integer within the type's range: no wrapping of
// negative numbers, no truncation of fractions, no out-of-range floating-point conversion.
template <class T>
struct DecodeurArgument<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static tl::expected<T, std::string> decoder(const Json& valeur) {
        const auto attendu = std::string(std::is_signed_v<T> ? "i" : "u") + std::to_string(sizeof(T) * 8);
        if (valeur.is_number_unsigned()) {
            const auto n = valeur.get<std::uint64_t>();
            if (n <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(n);
        } else if (valeur.is_number_integer()) {
            const auto n = valeur.get<std::int64_t>();
            if (n >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
                (n < 0 || static_cast<std::uint64_t>(n) <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
                return static_cast<T>(n);
        } else {
            return tl::unexpected("invalid type: " + description_json(valeur) + ", expected " + attendu);
        }
        return tl::unexpected("invalid value: " + description_json(valeur) + ", expected " + attendu);
    }
};

template <>
struct DecodeurArgument<std::string> {
    static tl::expected<std::string, std::string> decoder(const Json& valeur) {
        if (valeur.is_string()) return valeur.get<std::string>();
        return tl::unexpected("invalid type: " + description_json(valeur) + ", expected a string");
    }
};

// A required argument: missing → "command <commande> missing required key <cle>".
template <class T>
tl::expected<T, std::string> argument(const Invocation& inv, std::string_view cle) {
    const std::string k(cle);
    if (!inv.arguments.is_object() || !inv.arguments.contains(k))
        return tl::unexpected(texte_arguments_invalides(
            cle, inv.commande, "command " + inv.commande + " missing required key " + k));
    auto valeur = DecodeurArgument<T>::decoder(inv.arguments.at(k));
    if (!valeur)
        return tl::unexpected(texte_arguments_invalides(cle, inv.commande, valeur.error()));
    return valeur;
}

// An optional argument: absent or null → std::nullopt.
template <class T>
tl::expected<std::optional<T>, std::string> argument_optionnel(const Invocation& inv,
                                                               std::string_view cle) {
    const std::string k(cle);
    if (!inv.arguments.is_object() || !inv.arguments.contains(k) || inv.arguments.at(k).is_null())
        return std::optional<T>{};
    auto valeur = DecodeurArgument<T>::decoder(inv.arguments.at(k));
    if (!valeur)
        return tl::unexpected(texte_arguments_invalides(cle, inv.commande, valeur.error()));
    return std::optional<T>(std::move(*valeur));
}

}  // namespace velmar::pont
