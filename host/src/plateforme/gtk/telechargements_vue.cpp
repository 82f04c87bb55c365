#include "plateforme/gtk/telechargements_vue.hpp"

#include <sys/stat.h>

#include <string>

#include "noyau/chemins/nom_telechargement.hpp"
#include "plateforme/posix/chemins/dossiers.hpp"

namespace velmar::plateforme::gtk {

namespace {

// Beyond this many numbered names the folder is not worth searching further.
constexpr unsigned variantes_max = 1000;

bool pris(const std::string& chemin) {
    struct stat st;
    return ::lstat(chemin.c_str(), &st) == 0;
}

gboolean decider_destination(WebKitDownload* telechargement, gchar* suggere, gpointer) {
    const auto dossier = chemins::dossier_telechargements();
    if (!dossier) {
        webkit_download_cancel(telechargement);
        return TRUE;
    }
    const auto nom = chemins::nom_telechargement(suggere ? suggere : "");
    const std::string base = *dossier + (dossier->ends_with('/') ? "" : "/");
    std::string destination = base + nom;
    for (unsigned n = 1; pris(destination); ++n) {
        if (n > variantes_max) {
            webkit_download_cancel(telechargement);
            return TRUE;
        }
        destination = base + chemins::variante_nom(nom, n);
    }
    // A file made there in the meantime makes the download fail rather than be replaced.
    webkit_download_set_allow_overwrite(telechargement, FALSE);
    webkit_download_set_destination(telechargement, destination.c_str());
    return TRUE;
}

void telechargement_commence(WebKitWebContext*, WebKitDownload* telechargement, gpointer) {
    g_signal_connect(telechargement, "decide-destination", G_CALLBACK(decider_destination),
                     nullptr);
}

}  // namespace

void diriger_telechargements(WebKitWebContext* contexte) {
    g_signal_connect(contexte, "download-started", G_CALLBACK(telechargement_commence), nullptr);
}

}  // namespace velmar::plateforme::gtk
