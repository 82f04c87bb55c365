#include "plateforme/gtk/reprise_vue.hpp"

#include <chrono>
#include <cstdio>
#include <string>

#include "noyau/processus/pannes_rapprochees.hpp"

namespace velmar::plateforme::gtk {
namespace {

// A page that brings its web process down every time it loads would otherwise be loaded forever.
constexpr std::size_t PANNES_MAX = 3;
constexpr std::chrono::minutes PERIODE_PANNES{1};

struct Reprise {
    std::string label;
    std::function<bool()> en_service;
    std::function<void()> abandonner;
    processus::PannesRapprochees pannes{PANNES_MAX, PERIODE_PANNES};
};

const char* raison(WebKitWebProcessTerminationReason r) {
    switch (r) {
        case WEBKIT_WEB_PROCESS_CRASHED:
            return "s'est arrêté brutalement";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            return "a dépassé sa limite de mémoire";
        default:
            return "a été arrêté";
    }
}

void processus_termine(WebKitWebView* vue, WebKitWebProcessTerminationReason r, gpointer donnees) {
    auto* reprise = static_cast<Reprise*>(donnees);
    if (!reprise->en_service()) return;
    if (reprise->pannes.noter(processus::PannesRapprochees::Horloge::now())) {
        std::fprintf(stderr,
                     "le processus web de la fenêtre %s %s, %zu fois en moins d'une minute: "
                     "fin du programme\n",
                     reprise->label.c_str(), raison(r), PANNES_MAX);
        reprise->abandonner();
        return;
    }
    std::fprintf(stderr, "le processus web de la fenêtre %s %s: la page est chargée à nouveau\n",
                 reprise->label.c_str(), raison(r));
    // The page starts afresh, as after a reload; the bridge dropped the lost documents' listeners
    // when the process ended. A page lost before its first load committed has no history entry to
    // reload: its address is loaded.
    auto* historique = webkit_web_view_get_back_forward_list(vue);
    if (webkit_back_forward_list_get_current_item(historique)) {
        webkit_web_view_reload(vue);
    } else if (const char* adresse = webkit_web_view_get_uri(vue)) {
        webkit_web_view_load_uri(vue, std::string(adresse).c_str());
    }
}

}  // namespace

void reprendre_apres_panne(WebKitWebView* vue, std::string label, std::function<bool()> en_service,
                           std::function<void()> abandonner) {
    g_signal_connect_data(
        vue, "web-process-terminated", G_CALLBACK(processus_termine),
        new Reprise{std::move(label), std::move(en_service), std::move(abandonner)},
        [](gpointer d, GClosure*) { delete static_cast<Reprise*>(d); }, GConnectFlags{});
}

}  // namespace velmar::plateforme::gtk
