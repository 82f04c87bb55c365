#include "plateforme/gtk/gobjet.hpp"

#include <glib.h>

namespace velmar::plateforme::gtk {

void sur_fil_ui(std::function<void()> travail) {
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
