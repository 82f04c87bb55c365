// A window whose web view is served by the host's asset scheme handler, on a table of test pages
// (or, with --dist, on the program's own table). The page's console goes to standard output;
// once a page has loaded, its title and visible text are printed as "PAGE <title> | <text>".
//   vue_ressources [--dist] URL
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "noyau/configuration/configuration_hote.hpp"
#include "noyau/politique/politique_securite.hpp"
#include "noyau/ressources/table_ressources.hpp"
#include "plateforme/gtk/schema_ressources.hpp"
#include "plateforme/posix/execution/pool.hpp"

namespace velmar::ressources {
// Declared here rather than through a header; this table is used whenever --dist is absent.
const TableRessources& table_e2e_ressources();
}

namespace {

void page_chargee(WebKitWebView* vue, WebKitLoadEvent evenement, gpointer) {
    // load-changed also fires for started, redirected and committed loads; only a finished load is
    // printed.
    if (evenement != WEBKIT_LOAD_FINISHED) return;
    // The script folds every run of whitespace into one space, so a multi-line body prints on one
    // line, e.g. "Title | Hello world"; -1 marks the script as NUL-terminated.
    webkit_web_view_evaluate_javascript(
        vue, "document.title + ' | ' + document.body.innerText.replace(/\\s+/g, ' ').trim()", -1,
        nullptr, nullptr, nullptr,
        [](GObject* objet, GAsyncResult* resultat, gpointer) {
            JSCValue* valeur = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(objet),
                                                                          resultat, nullptr);
            // Errors are discarded (no GError is asked for) and nothing is printed for them.
            if (!valeur) return;
            char* texte = jsc_value_to_string(valeur);
            std::printf("PAGE %s\n", texte);
            // Flushed so that a process reading through a pipe sees each line at once.
            std::fflush(stdout);
            g_free(texte);
            g_object_unref(valeur);
        },
        nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) return 2;
    // --dist counts only as the first argument and only when a URL follows it; the URL is always
    // the last argument, so "vue_ressources --dist" alone loads "--dist" as the URL.
    const bool dist = argc > 2 && std::strcmp(argv[1], "--dist") == 0;
    const char* url = argv[argc - 1];

    // Static so the pool and configuration outlive the scheme handler registered below for the
    // whole of gtk_main.
    static velmar::execution::Pool pool(4);
    static velmar::configuration::ConfigurationHote configuration;
    const auto& table =
        dist ? velmar::ressources::table_embarquee() : velmar::ressources::table_e2e_ressources();
    // The no-op deleter keeps the shared_ptr from freeing a table it does not own.
    configuration.ressources = std::shared_ptr<const velmar::ressources::TableRessources>(
        &table, [](const velmar::ressources::TableRessources*) {});
    configuration.securite = std::make_shared<velmar::politique::PolitiqueSecurite>(
        velmar::politique::politique_securite_compilee());

    WebKitWebContext* contexte = webkit_web_context_new();
    // Registered before any view is created on this context, so the first load already goes
    // through the scheme.
    velmar::plateforme::gtk::enregistrer_schema_ressources(contexte, configuration, pool);
    GtkWidget* fenetre = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(fenetre), 1024, 700);
    GtkWidget* vue = webkit_web_view_new_with_context(contexte);
    webkit_settings_set_enable_write_console_messages_to_stdout(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(vue)), TRUE);
    g_signal_connect(vue, "load-changed", G_CALLBACK(page_chargee), nullptr);
    // Closing the window ends gtk_main, and main returns 0.
    g_signal_connect(fenetre, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_container_add(GTK_CONTAINER(fenetre), vue);
    gtk_widget_show_all(fenetre);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(vue), url);
    gtk_main();
    return 0;
}
