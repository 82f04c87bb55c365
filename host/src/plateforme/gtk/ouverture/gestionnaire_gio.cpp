/*
 * Opens a URL or a local path with the desktop's default application through GIO. A URL picks its
 * application by scheme; a path picks it by the file's content type. Each failed lookup or launch
 * becomes an error string. GObjet and unique_ptr guards release the GIO objects and strings on
 * every return path.
 */
#include "plateforme/gtk/ouverture/gestionnaire_gio.hpp"

#include <gio/gio.h>

#include <memory>

#include "plateforme/gtk/gobjet.hpp"

namespace velmar::plateforme::gtk {

namespace {

struct LibererErreur {
    void operator()(GError* e) const { g_error_free(e); }
};

std::string message(GError* erreur) {
    // Takes ownership of the error and frees it on return. A null error, or one without a message,
    // yields the generic text.
    std::unique_ptr<GError, LibererErreur> garde(erreur);
    return erreur && erreur->message ? erreur->message : "the application could not be started";
}

tl::expected<void, std::string> ouvrir_url(const std::string& url) {
    std::unique_ptr<char, decltype(&g_free)> schema(g_uri_parse_scheme(url.c_str()), &g_free);
    if (!schema) return tl::unexpected("not a URL: " + url);
    GObjet<GAppInfo> application(g_app_info_get_default_for_uri_scheme(schema.get()));
    if (!application)
        return tl::unexpected(std::string("no application is associated with ") + schema.get() +
                              " addresses");
    // This single-node list lives on the stack and borrows url's buffer, which stays alive through
    // the launch.
    GList liste{const_cast<char*>(url.c_str()), nullptr, nullptr};
    GError* erreur = nullptr;
    if (!g_app_info_launch_uris(application.get(), &liste, nullptr, &erreur))
        return tl::unexpected(message(erreur));
    return {};
}

tl::expected<void, std::string> ouvrir_chemin(const std::string& chemin) {
    GObjet<GFile> fichier(g_file_new_for_path(chemin.c_str()));
    GError* erreur = nullptr;
    // Folders read as inode/directory; files by their name, then their first bytes.
    GObjet<GFileInfo> infos(g_file_query_info(fichier.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                              G_FILE_QUERY_INFO_NONE, nullptr, &erreur));
    if (!infos) return tl::unexpected(message(erreur));
    const char* type = g_file_info_get_content_type(infos.get());
    // An unknown content type skips the lookup and reaches the error below.
    GObjet<GAppInfo> application(type ? g_app_info_get_default_for_type(type, FALSE) : nullptr);
    if (!application) {
        std::unique_ptr<char, decltype(&g_free)> nom(g_file_get_basename(fichier.get()), &g_free);
        // For example: "no application is associated with a.xyz (application/octet-stream)".
        return tl::unexpected(std::string("no application is associated with ") +
                              (nom ? nom.get() : chemin.c_str()) + " (" +
                              (type ? type : "unknown type") + ")");
    }
    // This list borrows fichier, whose guard still holds it until the function returns.
    GList liste{fichier.get(), nullptr, nullptr};
    if (!g_app_info_launch(application.get(), &liste, nullptr, &erreur))
        return tl::unexpected(message(erreur));
    return {};
}

}  // namespace

tl::expected<void, std::string> ouvrir_avec_application_par_defaut(const std::string& cible,
                                                                   bool url) {
    // Only the url flag chooses the branch; cible itself is not examined to tell a URL from a
    // path.
    return url ? ouvrir_url(cible) : ouvrir_chemin(cible);
}

}  // namespace velmar::plateforme::gtk
