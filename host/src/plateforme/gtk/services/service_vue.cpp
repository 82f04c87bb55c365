/*
 * Answers the webview service from the windows the GTK host keeps. It lists the views by window
 * label, gives a view's offset inside its window and its allocated size, and replies null to
 * internal_toggle_devtools. Position and size are turned from GTK's logical units into physical
 * pixels by the widget's scale factor. Any other command returns false.
 */
#include "plateforme/gtk/services/service_vue.hpp"

#include <gtk/gtk.h>

#include "plateforme/gtk/services/commun.hpp"

namespace velmar::services {

namespace {

using plateforme::gtk::FenetreGtk;
using pont::Json;

// An integer factor per widget: 1 on an ordinary display, 2 on a doubled one.
std::int64_t echelle(const FenetreGtk& f) { return gtk_widget_get_scale_factor(GTK_WIDGET(f.vue)); }

Json position(const FenetreGtk& f) {
    gint x = 0, y = 0;
    // Fails, leaving the origin, while the web view is not placed in its window yet.
    if (!gtk_widget_translate_coordinates(GTK_WIDGET(f.vue), GTK_WIDGET(f.fenetre), 0, 0, &x, &y))
        x = y = 0;
    const auto s = echelle(f);
    return position_json(x * s, y * s);
}

// For example, a view allocated 400 by 300 at scale 2 answers width 800, height 600.
Json taille(const FenetreGtk& f) {
    const auto s = echelle(f);
    return taille_json(gtk_widget_get_allocated_width(GTK_WIDGET(f.vue)) * s,
                       gtk_widget_get_allocated_height(GTK_WIDGET(f.vue)) * s);
}

}  // namespace

bool ServiceVue::traiter(const pont::Invocation& inv) {
    const auto& c = inv.commande;
    if (c == "get_all_webviews") {
        // Each window holds one web view, which bears the window's label.
        Json vues = Json::array();
        for (const auto& [label, fenetre] : hote_.fenetres())
            vues.push_back({{"label", label}, {"windowLabel", label}});
        inv.repondre(pont::ReponseCommande::ok(std::move(vues)));
        return true;
    }
    if (c == "internal_toggle_devtools") {
        inv.repondre(pont::ReponseCommande::ok());
        return true;
    }
    if (c != "webview_position" && c != "webview_size") return false;
    // Picks the calling view's window or the one named by `label`; when none is found, its error
    // text becomes the reply.
    auto fenetre = fenetre_nommee(hote_, inv, inv.webview, "webview");
    if (!fenetre)
        inv.erreur(std::move(fenetre.error()));
    else
        inv.repondre(
            pont::ReponseCommande::ok(c == "webview_size" ? taille(*fenetre) : position(*fenetre)));
    return true;
}

}  // namespace velmar::services
