/*
 * Answers the page's "window" queries by reading GTK and GDK state for a window the host finds.
 * Each plain query is a row of REQUETES that pairs a command name with a function from the window
 * to JSON. traiter looks the command up, resolves the target with fenetre_nommee and replies with
 * that row's result. cursor_position and monitor_from_point, which can fail or need arguments, are
 * handled beside the table. Sizes and positions are multiplied by an integer scale factor to give
 * physical pixels. Before GDK realises the window, its state flags read as unset and outer
 * geometry falls back to inner geometry.
 */
#include "plateforme/gtk/services/service_fenetre.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <gtk/gtk.h>

#include "noyau/pont/arguments.hpp"
#include "noyau/scripts/scripts.hpp"
#include "plateforme/gtk/services/commun.hpp"

namespace velmar::services {

namespace {

using plateforme::gtk::FenetreGtk;
using pont::Invocation;
using pont::Json;

// This is the widget's integer scale factor, and window sizes and positions are multiplied by it:
// an 800×600 window at scale 2 reports 1600×1200.
std::int64_t echelle(const FenetreGtk& f) {
    return gtk_widget_get_scale_factor(GTK_WIDGET(f.fenetre));
}

// The window's own GDK window, once GTK has realised it; before that only GTK's record of the
// window answers.
GdkWindow* fenetre_gdk(const FenetreGtk& f) { return gtk_widget_get_window(GTK_WIDGET(f.fenetre)); }

// With no GdkWindow yet, every flag reads as unset, so is_minimized, is_fullscreen and
// is_always_on_top all answer false.
GdkWindowState etat(const FenetreGtk& f) {
    GdkWindow* gdk = fenetre_gdk(f);
    return gdk ? gdk_window_get_state(gdk) : GdkWindowState{};
}

// gtk_window_get_size gives the client area in logical pixels without the frame, and the result is
// scaled here.
Json taille_interieure(const FenetreGtk& f) {
    gint largeur = 0, hauteur = 0;
    gtk_window_get_size(f.fenetre, &largeur, &hauteur);
    const auto s = echelle(f);
    return taille_json(largeur * s, hauteur * s);
}

// The frame extents include the window manager's decorations, so this is at least the inner size
// once the window is realised.
Json taille_exterieure(const FenetreGtk& f) {
    GdkWindow* gdk = fenetre_gdk(f);
    if (!gdk) return taille_interieure(f);
    GdkRectangle cadre{};
    gdk_window_get_frame_extents(gdk, &cadre);
    const auto s = echelle(f);
    return taille_json(std::int64_t{cadre.width} * s, std::int64_t{cadre.height} * s);
}

// With a GdkWindow, the origin is the client area's top-left on screen; otherwise
// gtk_window_get_position gives GTK's recorded position.
Json position_interieure(const FenetreGtk& f) {
    gint x = 0, y = 0;
    if (GdkWindow* gdk = fenetre_gdk(f))
        gdk_window_get_origin(gdk, &x, &y);
    else
        gtk_window_get_position(f.fenetre, &x, &y);
    const auto s = echelle(f);
    return position_json(std::int64_t{x} * s, std::int64_t{y} * s);
}

Json position_exterieure(const FenetreGtk& f) {
    GdkWindow* gdk = fenetre_gdk(f);
    if (!gdk) return position_interieure(f);
    GdkRectangle cadre{};
    gdk_window_get_frame_extents(gdk, &cadre);
    const auto s = echelle(f);
    return position_json(std::int64_t{cadre.x} * s, std::int64_t{cadre.y} * s);
}

// The origin and the size are scaled by the same s: a 1920×1080 monitor at (1920, 0) with s = 2
// becomes 3840×2160 at (3840, 0).
Json rectangle_physique(const GdkRectangle& r, std::int64_t s) {
    return {{"position", position_json(r.x * s, r.y * s)},
            {"size", taille_json(r.width * s, r.height * s)}};
}

Json moniteur_json(GdkMonitor* moniteur) {
    if (!moniteur) return nullptr;
    // The monitor's own factor is used, not the window's, so each monitor's figures are in its own
    // physical pixels.
    const std::int64_t s = gdk_monitor_get_scale_factor(moniteur);
    GdkRectangle geometrie{}, travail{};
    gdk_monitor_get_geometry(moniteur, &geometrie);
    gdk_monitor_get_workarea(moniteur, &travail);
    // The X11 backend gives the output's name (such as "HDMI-1") as the monitor's model.
    const char* modele = gdk_monitor_get_model(moniteur);
    // size and position are taken from one scaled rectangle, so they always agree.
    const auto cadre = rectangle_physique(geometrie, s);
    return {{"name", modele ? Json(modele) : Json(nullptr)},
            {"size", cadre["size"]},
            {"position", cadre["position"]},
            {"workArea", rectangle_physique(travail, s)},
            {"scaleFactor", static_cast<double>(s)}};
}

GdkDisplay* affichage(const FenetreGtk& f) { return gtk_widget_get_display(GTK_WIDGET(f.fenetre)); }

Json moniteurs(const FenetreGtk& f) {
    GdkDisplay* d = affichage(f);
    Json liste = Json::array();
    for (int i = 0, n = gdk_display_get_n_monitors(d); i < n; ++i)
        liste.push_back(moniteur_json(gdk_display_get_monitor(d, i)));
    return liste;
}

// A window that is not yet realised answers null.
Json moniteur_courant(const FenetreGtk& f) {
    GdkWindow* gdk = fenetre_gdk(f);
    if (!gdk) return nullptr;
    return moniteur_json(gdk_display_get_monitor_at_window(affichage(f), gdk));
}

Json moniteur_principal(const FenetreGtk& f) {
    return moniteur_json(gdk_display_get_primary_monitor(affichage(f)));
}

// The monitor whose physical area holds the physical point, or null.
Json moniteur_au_point(const FenetreGtk& f, double x, double y) {
    // Each monitor's geometry is scaled by that monitor's factor before the point is compared.
    // Right and bottom edges are excluded, so with a 1920-wide monitor at x 0 and scale 1, x =
    // 1920 does not match it. The first match in GDK's order wins.
    GdkDisplay* d = affichage(f);
    for (int i = 0, n = gdk_display_get_n_monitors(d); i < n; ++i) {
        GdkMonitor* m = gdk_display_get_monitor(d, i);
        const double s = gdk_monitor_get_scale_factor(m);
        GdkRectangle r{};
        gdk_monitor_get_geometry(m, &r);
        if (x >= r.x * s && x < (r.x + r.width) * s && y >= r.y * s && y < (r.y + r.height) * s)
            return moniteur_json(m);
    }
    return nullptr;
}

// Fails only when the display has no default seat or the seat has no pointer.
Resultat position_curseur(const FenetreGtk& f) {
    GdkSeat* siege = gdk_display_get_default_seat(affichage(f));
    GdkDevice* pointeur = siege ? gdk_seat_get_pointer(siege) : nullptr;
    if (!pointeur) return tl::unexpected(std::string("no pointer device is available"));
    double x = 0, y = 0;
    gdk_device_get_position_double(pointeur, nullptr, &x, &y);
    // The pointer's screen position is scaled by the window's factor, not by the factor of the
    // monitor under the pointer.
    const double s = static_cast<double>(echelle(f));
    return Json{{"x", x * s}, {"y", y * s}};
}

// Reads the dark-variant flag and the theme name from the settings of the window's screen, then
// lets theme_depuis_gtk classify them.
Json theme(const FenetreGtk& f) {
    GtkSettings* reglages =
        gtk_settings_get_for_screen(gtk_widget_get_screen(GTK_WIDGET(f.fenetre)));
    if (!reglages) return nullptr;
    gboolean sombre = FALSE;
    gchar* nom = nullptr;
    g_object_get(reglages, "gtk-application-prefer-dark-theme", &sombre, "gtk-theme-name", &nom,
                 nullptr);
    // GTK_THEME overrides the configured theme for this process, as GTK itself reads it.
    const char* environnement = g_getenv("GTK_THEME");
    // An empty GTK_THEME counts as unset and falls back to the configured name. With neither, the
    // name is empty and the answer is light unless the dark flag is set.
    const std::string theme_nom =
        environnement && *environnement ? environnement : (nom ? nom : "");
    // g_object_get returns a newly allocated string, so it is freed once it has been copied into
    // theme_nom.
    g_free(nom);
    return std::string(theme_depuis_gtk(theme_nom, sombre));
}

Json titre(const FenetreGtk& f) {
    const char* t = gtk_window_get_title(f.fenetre);
    return t ? t : "";
}

// GTK keeps a window that cannot be resized from being maximised, so the two go together; it has
// no switch that takes minimising away from an ordinary window.
bool maximisable(const FenetreGtk& f) { return gtk_window_get_resizable(f.fenetre); }
// Only a window hinted as normal counts as minimisable; dialog, utility and other hints do not.
bool minimisable(const FenetreGtk& f) {
    return gtk_window_get_type_hint(f.fenetre) == GDK_WINDOW_TYPE_HINT_NORMAL;
}

// Does nothing on a fixed-size window, consistent with maximisable. Otherwise it switches between
// maximised and restored.
void basculer_maximisation(const FenetreGtk& f) {
    if (!gtk_window_get_resizable(f.fenetre)) return;
    if (gtk_window_is_maximized(f.fenetre))
        gtk_window_unmaximize(f.fenetre);
    else
        gtk_window_maximize(f.fenetre);
}

using Requete = Json (*)(const FenetreGtk&);

// One row of REQUETES: a command name and the function that answers it from the window alone.
struct EntreeRequete {
    std::string_view commande;
    Requete requete;
};

// traiter searches this table linearly. Captureless lambdas convert to the Requete function
// pointer, which keeps the table constexpr.
constexpr EntreeRequete REQUETES[] = {
    {"title", titre},
    {"inner_size", taille_interieure},
    {"outer_size", taille_exterieure},
    {"inner_position", position_interieure},
    {"outer_position", position_exterieure},
    {"scale_factor", [](const FenetreGtk& f) { return Json(static_cast<double>(echelle(f))); }},
    {"theme", theme},
    {"is_maximized",
     [](const FenetreGtk& f) { return Json(bool(gtk_window_is_maximized(f.fenetre))); }},
    {"is_minimized",
     [](const FenetreGtk& f) { return Json((etat(f) & GDK_WINDOW_STATE_ICONIFIED) != 0); }},
    {"is_fullscreen",
     [](const FenetreGtk& f) { return Json((etat(f) & GDK_WINDOW_STATE_FULLSCREEN) != 0); }},
    {"is_focused", [](const FenetreGtk& f) { return Json(bool(gtk_window_is_active(f.fenetre))); }},
    {"is_visible",
     [](const FenetreGtk& f) { return Json(bool(gtk_widget_get_visible(GTK_WIDGET(f.fenetre)))); }},
    {"is_decorated",
     [](const FenetreGtk& f) { return Json(bool(gtk_window_get_decorated(f.fenetre))); }},
    {"is_resizable",
     [](const FenetreGtk& f) { return Json(bool(gtk_window_get_resizable(f.fenetre))); }},
    {"is_maximizable", [](const FenetreGtk& f) { return Json(maximisable(f)); }},
    {"is_minimizable", [](const FenetreGtk& f) { return Json(minimisable(f)); }},
    {"is_closable",
     [](const FenetreGtk& f) { return Json(bool(gtk_window_get_deletable(f.fenetre))); }},
    {"is_always_on_top",
     [](const FenetreGtk& f) { return Json((etat(f) & GDK_WINDOW_STATE_ABOVE) != 0); }},
    {"is_enabled",
     [](const FenetreGtk& f) {
         return Json(bool(gtk_widget_get_sensitive(GTK_WIDGET(f.fenetre))));
     }},
    {"available_monitors", moniteurs},
    {"current_monitor", moniteur_courant},
    {"primary_monitor", moniteur_principal},
    {"internal_toggle_maximize",
     [](const FenetreGtk& f) {
         // The only row that changes the window; it answers null after the toggle.
         basculer_maximisation(f);
         return Json(nullptr);
     }},
};

}  // namespace

// The name is lower-cased first, so "Adwaita:Dark" gives dark. Text after the first colon, if it
// is not "dark", is cut before the "-dark" search. So "foo-dark:light" still gives dark from
// "foo-dark", while "foo:darker" gives light.
std::string_view theme_depuis_gtk(std::string_view nom_theme, bool variante_sombre) {
    if (variante_sombre) return "dark";
    std::string nom(nom_theme);
    std::transform(nom.begin(), nom.end(), nom.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // "<theme>:<variant>" as GTK_THEME writes it, or a theme whose name says it is dark.
    const auto deux_points = nom.find(':');
    if (deux_points != std::string::npos) {
        if (nom.substr(deux_points + 1) == "dark") return "dark";
        nom.resize(deux_points);
    }
    return nom.find("-dark") != std::string::npos ? "dark" : "light";
}

// The script text is looked up by file name among the bundled scripts and returned as a new string
// on each call.
std::optional<std::string> ServiceFenetre::script_initialisation() const {
    return std::string(scripts::texte("fenetre_glisser.js"));
}

bool ServiceFenetre::traiter(const Invocation& inv) {
    const auto& c = inv.commande;
    // These commands are recognised but meaningless here, so they are answered with an error and
    // count as handled.
    if (c == "activity_name" || c == "scene_identifier") {
        inv.erreur(c + " is not available on this platform");
        return true;
    }
    // Lists the label of every window the host holds. No target window is needed, so this is
    // answered before any lookup.
    if (c == "get_all_windows") {
        Json labels = Json::array();
        for (const auto& [label, fenetre] : hote_.fenetres()) labels.push_back(label);
        inv.repondre(pont::ReponseCommande::ok(std::move(labels)));
        return true;
    }

    const auto requete = std::find_if(std::begin(REQUETES), std::end(REQUETES),
                                      [&](const EntreeRequete& e) { return e.commande == c; });
    // These commands sit outside the table but still need a window. Any other command returns
    // false before a window is looked up.
    const bool autre = c == "cursor_position" || c == "monitor_from_point";
    if (requete == std::end(REQUETES) && !autre) return false;

    // A failed lookup is answered with its message and still counts as handled.
    auto fenetre = fenetre_nommee(hote_, inv, inv.fenetre, "window");
    if (!fenetre) {
        inv.erreur(std::move(fenetre.error()));
        return true;
    }
    if (requete != std::end(REQUETES)) {
        repondre(inv, requete->requete(*fenetre));
    } else if (c == "cursor_position") {
        repondre(inv, position_curseur(*fenetre));
    } else {
        auto x = pont::argument<double>(inv, "x");
        // y is read only when x succeeded, so a call missing both gets only the error for x.
        auto y = x ? pont::argument<double>(inv, "y") : tl::expected<double, std::string>(0.0);
        if (!x)
            inv.erreur(std::move(x.error()));
        else if (!y)
            inv.erreur(std::move(y.error()));
        else
            repondre(inv, moniteur_au_point(*fenetre, *x, *y));
    }
    return true;
}

}  // namespace velmar::services
