#include "plateforme/gtk/glisser_deposer.hpp"

#include <cstdio>
#include <optional>
#include <string>

#include "noyau/ouverture/motif_glob.hpp"

namespace velmar::plateforme::gtk {

CheminsDeposes lire_chemins_deposes(const gchar* const* uris) {
    CheminsDeposes deposes{pont::Json::array(), {}};
    for (const gchar* const* uri = uris; uri && *uri; ++uri) {
        gchar* chemin = g_filename_from_uri(*uri, nullptr, nullptr);
        if (!chemin) continue;
        // JSON would carry it with replacement characters: a path that names no file.
        if (ouverture::utf8_valide(chemin))
            deposes.chemins.push_back(chemin);
        else
            deposes.ecartes.emplace_back(*uri);
        g_free(chemin);
    }
    return deposes;
}

namespace {

struct SuiviGlisser {
    HoteGtk* hote;
    bool dedans = false;
    guint sortie = 0;                   // a "drag-leave" not yet sent
    std::optional<pont::Json> chemins;  // once the drag's data has come
    std::optional<pont::Json> depot;    // the drop's position, until its data has come
};

pont::Json position(gint x, gint y) { return {{"x", x}, {"y", y}}; }

void emettre_depot(SuiviGlisser& s) {
    (void)s.hote->emettre("hote-bureau://drag-drop",
                          {{"paths", std::move(*s.chemins)}, {"position", std::move(*s.depot)}});
    s.chemins.reset();
    s.depot.reset();
    s.dedans = false;
}

void annuler_sortie(SuiviGlisser& s) {
    if (s.sortie) g_source_remove(s.sortie);
    s.sortie = 0;
}

gboolean mouvement(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer d) {
    auto& s = *static_cast<SuiviGlisser*>(d);
    annuler_sortie(s);
    const bool entree = !s.dedans;
    s.dedans = true;
    if (entree) s.chemins.reset();
    (void)s.hote->emettre(entree ? "hote-bureau://drag-enter" : "hote-bureau://drag-over",
                          {{"position", position(x, y)}});
    return FALSE;
}

// GTK signals a leave just before every drop too: the leave waits for the loop's next pass,
// which a drop reaches first.
void sortie(GtkWidget*, GdkDragContext*, guint, gpointer d) {
    auto& s = *static_cast<SuiviGlisser*>(d);
    annuler_sortie(s);
    s.sortie = g_idle_add(
        [](gpointer d) -> gboolean {
            auto& s = *static_cast<SuiviGlisser*>(d);
            s.sortie = 0;
            s.dedans = false;
            (void)s.hote->emettre("hote-bureau://drag-leave", nullptr);
            return G_SOURCE_REMOVE;
        },
        d);
}

gboolean depot(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer d) {
    auto& s = *static_cast<SuiviGlisser*>(d);
    annuler_sortie(s);
    s.depot = position(x, y);
    if (s.chemins) emettre_depot(s);
    return FALSE;
}

// The web view asks for the drag's data once, while the pointer moves over it, and drops with
// what it got; a drop made before the data came waits for it.
void donnees_recues(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* donnees, guint,
                    guint, gpointer d) {
    auto& s = *static_cast<SuiviGlisser*>(d);
    // It asks once for each kind the source offers: only a list of addresses names files.
    if (gchar** uris = gtk_selection_data_get_uris(donnees)) {
        auto deposes = lire_chemins_deposes(uris);
        g_strfreev(uris);
        for (const auto& uri : deposes.ecartes)
            std::fprintf(stderr, "a dropped file is left out, its path is not UTF-8: %s\n",
                         uri.c_str());
        s.chemins = std::move(deposes.chemins);
    } else if (!s.chemins) {
        s.chemins = pont::Json::array();
    }
    if (s.depot) emettre_depot(s);
}

}  // namespace

void suivre_glisser_deposer(WebKitWebView* vue, HoteGtk& hote) {
    auto* suivi = new SuiviGlisser{};
    suivi->hote = &hote;
    g_signal_connect(vue, "drag-motion", G_CALLBACK(mouvement), suivi);
    g_signal_connect(vue, "drag-leave", G_CALLBACK(sortie), suivi);
    g_signal_connect(vue, "drag-drop", G_CALLBACK(depot), suivi);
    g_signal_connect(vue, "drag-data-received", G_CALLBACK(donnees_recues), suivi);
    // Freed with the view; a leave still pending must not outlive it.
    g_object_set_data_full(G_OBJECT(vue), "velmar-suivi-glisser", suivi, [](gpointer d) {
        auto* s = static_cast<SuiviGlisser*>(d);
        annuler_sortie(*s);
        delete s;
    });
}

}  // namespace velmar::plateforme::gtk
