#include "plateforme/gtk/telechargements_vue.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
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

// The folder's own limit on a name's length, when it is stricter than the usual one.
std::size_t longueur_max(const std::string& dossier) {
    const long n = ::pathconf(dossier.c_str(), _PC_NAME_MAX);
    return n > 0 ? std::min(static_cast<std::size_t>(n), chemins::longueur_max_nom)
                 : chemins::longueur_max_nom;
}

// Nothing else tells the user that a file the page saved never arrived.
void dire_echec(const std::string& quoi, const std::string& raison) {
    std::fprintf(stderr, "the download of \"%s\" failed: %s\n", quoi.c_str(), raison.c_str());
}

void abandonner(WebKitDownload* telechargement, const char* suggere, const std::string& raison) {
    // The name as it would have been written: the suggested one may hold line breaks.
    dire_echec(chemins::nom_telechargement(suggere ? suggere : ""), raison);
    // Said already: the failure this cancel brings is not said again.
    g_object_set_data(G_OBJECT(telechargement), "velmar-abandon", GINT_TO_POINTER(1));
    webkit_download_cancel(telechargement);
}

void echec(WebKitDownload* telechargement, GError* erreur, gpointer) {
    if (g_object_get_data(G_OBJECT(telechargement), "velmar-abandon")) return;
    // Before a destination is chosen, the address is all there is to name it by.
    const gchar* destination = webkit_download_get_destination(telechargement);
    WebKitURIRequest* requete = webkit_download_get_request(telechargement);
    const gchar* adresse = requete ? webkit_uri_request_get_uri(requete) : nullptr;
    dire_echec(destination ? destination : (adresse ? adresse : ""),
               erreur && erreur->message ? erreur->message : "unknown error");
}

gboolean decider_destination(WebKitDownload* telechargement, gchar* suggere, gpointer) {
    const auto dossier = chemins::dossier_telechargements();
    if (!dossier) {
        abandonner(telechargement, suggere, "no downloads folder");
        return TRUE;
    }
    const auto limite = longueur_max(*dossier);
    const auto nom = chemins::nom_telechargement(suggere ? suggere : "", limite);
    const std::string base = *dossier + (dossier->ends_with('/') ? "" : "/");
    std::string destination = base + nom;
    for (unsigned n = 1; pris(destination); ++n) {
        if (n > variantes_max) {
            abandonner(telechargement, suggere, "every numbered name is taken in " + *dossier);
            return TRUE;
        }
        destination = base + chemins::variante_nom(nom, n, limite);
    }
    // A file made there in the meantime makes the download fail rather than be replaced.
    webkit_download_set_allow_overwrite(telechargement, FALSE);
    webkit_download_set_destination(telechargement, destination.c_str());
    return TRUE;
}

void telechargement_commence(WebKitWebContext*, WebKitDownload* telechargement, gpointer) {
    g_signal_connect(telechargement, "decide-destination", G_CALLBACK(decider_destination),
                     nullptr);
    g_signal_connect(telechargement, "failed", G_CALLBACK(echec), nullptr);
}

}  // namespace

void diriger_telechargements(WebKitWebContext* contexte) {
    g_signal_connect(contexte, "download-started", G_CALLBACK(telechargement_commence), nullptr);
}

}  // namespace velmar::plateforme::gtk
