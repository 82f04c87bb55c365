/*
 * Decodes a page argument into a DossierBase: it must be a JSON integer from DossierBase::premier
 * to DossierBase::dernier inclusive, otherwise the error text names the wrong type or value along
 * with the accepted range.
 */
#include "noyau/chemins/dossier_base.hpp"

namespace velmar::pont {

tl::expected<chemins::DossierBase, std::string> DecodeurArgument<chemins::DossierBase>::decoder(
    const Json& valeur) {
    using chemins::DossierBase;
    const std::string attendu = "expected a directory number from " +
                                std::to_string(DossierBase::premier) + " to " +
                                std::to_string(DossierBase::dernier);
    // Floats such as 3.0, strings and other kinds are refused here, before any range check.
    if (!valeur.is_number_integer())
        return tl::unexpected("invalid type: " + std::string(valeur.type_name()) + ", " + attendu);
    // Unsigned values above the signed range are out of range as well; compare without a cast.
    const bool dans_plage =
        valeur.is_number_unsigned()
            ? valeur.get<std::uint64_t>() >= static_cast<std::uint64_t>(DossierBase::premier) &&
                  valeur.get<std::uint64_t>() <= static_cast<std::uint64_t>(DossierBase::dernier)
            : valeur.get<std::int64_t>() >= DossierBase::premier &&
                  valeur.get<std::int64_t>() <= DossierBase::dernier;
    if (!dans_plage)
        return tl::unexpected("invalid value: integer `" + valeur.dump() + "`, " + attendu);
    // The range check has passed, so the value fits the signed read.
    return DossierBase{valeur.get<std::int64_t>()};
}

}  // namespace velmar::pont
