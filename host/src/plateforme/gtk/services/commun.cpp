/*
 * Resolves the window a command names in its optional `label` argument, falling back to
 * `par_defaut`, and fails with a text when no window matches.
 */
#include "plateforme/gtk/services/commun.hpp"

#include "noyau/pont/arguments.hpp"

namespace velmar::services {

tl::expected<plateforme::gtk::FenetreGtk, std::string> fenetre_nommee(
    plateforme::gtk::HoteGtk& hote, const pont::Invocation& inv, const std::string& par_defaut,
    std::string_view genre) {
    auto label = pont::argument_optionnel<std::string>(inv, "label");
    // A malformed `label` argument fails with the argument reader's own text.
    if (!label) return tl::unexpected(std::move(label.error()));
    const std::string& nom = label->has_value() ? **label : par_defaut;
    const auto trouvee = hote.fenetres().find(nom);
    if (trouvee == hote.fenetres().end())
        return tl::unexpected(std::string(genre) + " " + nom + " not found");
    return trouvee->second;
}

}  // namespace velmar::services
