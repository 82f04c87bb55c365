#include "plateforme/gtk/dialogue_runtime.hpp"

#include <gtk/gtk.h>

namespace velmar::plateforme::gtk {

// Where this platform's web-view runtime comes from.
constexpr const char* ADRESSE_RUNTIME = "https://packages.debian.org/bookworm/libwebkit2gtk-4.1-0";

void afficher_dialogue_runtime_absent() {
    GtkWidget* dialogue =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK,
                               "Could not find the WebView2 Runtime.");
    gtk_window_set_title(GTK_WINDOW(dialogue), "Error");
    gchar* lien =
        g_markup_printf_escaped("<a href=\"%s\">%s</a>", ADRESSE_RUNTIME, ADRESSE_RUNTIME);
    gtk_message_dialog_format_secondary_markup(
        GTK_MESSAGE_DIALOG(dialogue),
        "Make sure it is installed or download it from %s\n\nYou may have it installed on another "
        "user account, but it is not available for this one.",
        lien);
    g_free(lien);
    // The label's own link handler opens the address with the system's default handler.
    gtk_dialog_run(GTK_DIALOG(dialogue));
    gtk_widget_destroy(dialogue);
}

}  // namespace velmar::plateforme::gtk
