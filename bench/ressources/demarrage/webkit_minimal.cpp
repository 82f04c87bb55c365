// The least a WebKitGTK program does to show a page from memory: one window, one web view, a
// scheme answered synchronously from bytes read before the window opens. The start-up benchmark
// sets the host against it.
//   webkit_minimal DOSSIER
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

// Request path to file bytes. It is filled in main before the window opens and only read
// afterwards.
std::map<std::string, std::string> fichiers;

// Serves from the map synchronously. An empty path or "/" means /index.html, and any unknown path
// gets index.html's body.
void repondre(WebKitURISchemeRequest* requete, gpointer) {
    std::string chemin = webkit_uri_scheme_request_get_path(requete);
    if (chemin.empty() || chemin == "/") chemin = "/index.html";
    const auto trouve = fichiers.find(chemin);
    const std::string& corps = trouve != fichiers.end() ? trouve->second : fichiers["/index.html"];
    // The stream reads the string's bytes in place, with no free function. The map lives until
    // exit, so those bytes stay valid.
    GInputStream* flux = g_memory_input_stream_new_from_data(corps.data(), corps.size(), nullptr);
    // The type follows the requested path: ".js" gives text/javascript, and everything else,
    // fallbacks included, gives text/html.
    webkit_uri_scheme_request_finish(requete, flux, corps.size(),
                                     chemin.ends_with(".js") ? "text/javascript" : "text/html");
    g_object_unref(flux);
}

}  // namespace

int main(int argc, char** argv) {
    // Exit code 2 when no folder is given or GTK cannot start.
    if (argc < 2 || !gtk_init_check(&argc, &argv)) return 2;
    for (const auto& entree : std::filesystem::recursive_directory_iterator(argv[1])) {
        if (!entree.is_regular_file()) continue;
        std::ifstream flux(entree.path(), std::ios::binary);
        // For example, DOSSIER/js/app.js is stored under "/js/app.js", the same form repondre
        // receives.
        fichiers["/" + entree.path().lexically_relative(argv[1]).generic_string()] =
            std::string(std::istreambuf_iterator<char>(flux), {});
    }
    WebKitWebContext* contexte = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(contexte, "velmar", repondre, nullptr, nullptr);
    GtkWidget* fenetre = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(fenetre), "Velmar");
    gtk_window_set_default_size(GTK_WINDOW(fenetre), 1440, 900);
    GtkWidget* vue = webkit_web_view_new_with_context(contexte);
    webkit_settings_set_enable_write_console_messages_to_stdout(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(vue)), TRUE);
    gtk_container_add(GTK_CONTAINER(fenetre), vue);
    g_signal_connect(fenetre, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(fenetre);
    // The host name is localhost; repondre looks only at the path.
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(vue), "velmar://localhost/index.html");
    gtk_main();
    return 0;
}
