#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "noyau/pont/invocation.hpp"
#include "plateforme/gtk/hote_gtk.hpp"

namespace velmar::services {

using Resultat = tl::expected<pont::Json, std::string>;

// Sizes and positions reach the page in physical pixels, as integers.
inline pont::Json taille_json(std::int64_t largeur, std::int64_t hauteur) {
    return {{"width", largeur}, {"height", hauteur}};
}
inline pont::Json position_json(std::int64_t x, std::int64_t y) { return {{"x", x}, {"y", y}}; }

inline void repondre(const pont::Invocation& inv, Resultat resultat) {
    if (resultat)
        inv.repondre(pont::ReponseCommande::ok(std::move(*resultat)));
    else
        inv.erreur(std::move(resultat.error()));
}

// The window named by the command's optional `label`, the calling one when it is absent. A web
// view carries the label of its window, so the web-view commands look it up the same way; `genre`
// ("window", "webview") names it in the failure text "<genre> <label> not found".
tl::expected<plateforme::gtk::FenetreGtk, std::string> fenetre_nommee(
    plateforme::gtk::HoteGtk& hote, const pont::Invocation& inv, const std::string& par_defaut,
    std::string_view genre);

}  // namespace velmar::services
