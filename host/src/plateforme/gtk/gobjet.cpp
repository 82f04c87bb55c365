/*
 * Moves GObject releases and posted work onto the thread that owns the default main context, using
 * idle sources that each run once.
 */
#include "plateforme/gtk/gobjet.hpp"

#include <glib-object.h>

namespace velmar::plateforme::gtk {

void LibererSurFilUi::operator()(gpointer objet) const {
    if (!objet) return;
    // Already on that thread, so the reference drops at once.
    if (g_main_context_is_owner(g_main_context_default())) return g_object_unref(objet);
    g_idle_add(
        [](gpointer objet) -> gboolean {
            g_object_unref(objet);
            return G_SOURCE_REMOVE;
        },
        objet);
}

void sur_fil_ui(std::function<void()> travail) {
    // The heap copy outlives this call, and the destroy notify deletes it after its single run.
    auto* tache = new std::function<void()>(std::move(travail));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer donnees) -> gboolean {
            (*static_cast<std::function<void()>*>(donnees))();
            return G_SOURCE_REMOVE;
        },
        tache, [](gpointer donnees) { delete static_cast<std::function<void()>*>(donnees); });
}

}  // namespace velmar::plateforme::gtk
