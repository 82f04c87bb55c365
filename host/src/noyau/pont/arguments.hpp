#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "noyau/pont/invocation.hpp"

namespace velmar::pont {

// The frame every argument failure is answered in:
//   invalid args `<cle>` for command `<commande>`: <message of the decoder>
std::string texte_arguments_invalides(std::string_view cle, std::string_view commande,
                                      std::string_view message);

// Decoding of one JSON argument into T. Specialise `DecodeurArgument<T>` for types of your own:
//   static tl::expected<T, std::string> decoder(const Json&);   // message of the decoder
template <class T, class = void>
struct DecodeurArgument {
    static tl::expected<T, std::string> decoder(const Json& valeur) {
        try {
            return valeur.get<T>();
        } catch (const Json::exception& e) {
            return tl::unexpected(std::string(e.what()));
        }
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
