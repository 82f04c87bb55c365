/*
 * Implements the GTK host. Events and channels go through the attached PontGtk, so brancher must
 * run before emettre or canal. Window restoring and quitting are posted to the UI thread.
 */
#include "plateforme/gtk/hote_gtk.hpp"

#include "plateforme/gtk/gobjet.hpp"
#include "plateforme/gtk/pont_gtk.hpp"
#include "plateforme/posix/aleatoire.hpp"

namespace velmar::plateforme::gtk {

// objets_ is given a generator of random 32-bit values.
HoteGtk::HoteGtk(configuration::ConfigurationHote configuration)
    : configuration_(std::move(configuration)),
      pool_(4),
      objets_([] { return aleatoire::tirer<std::uint32_t>(); }) {}

HoteGtk::~HoteGtk() = default;

tl::expected<void, std::string> HoteGtk::emettre(std::string_view evenement,
                                                 const pont::Json& charge) {
    return pont_->emettre(evenement, charge);
}

std::shared_ptr<pont::Canal> HoteGtk::canal(pont::IdCanal id, const std::string& webview) {
    return pont_->canal(id, webview);
}

void HoteGtk::sur_fil_ui(std::function<void()> travail) { gtk::sur_fil_ui(std::move(travail)); }

void HoteGtk::restaurer_fenetre(std::string_view label) {
    // The label is copied because the caller's view may be gone by the time the UI thread runs
    // this. fenetres_ is read only there, and an unknown label does nothing.
    sur_fil_ui([this, label = std::string(label)] {
        const auto trouvee = fenetres_.find(label);
        if (trouvee == fenetres_.end()) return;
        gtk_window_deiconify(trouvee->second.fenetre);
        gtk_window_present(trouvee->second.fenetre);
    });
}

void HoteGtk::quitter() {
    // A request that arrives while the host is already ending has nothing left to end.
    sur_fil_ui([] {
        // gtk_main_level() is 0 once the main loop has returned or before it starts, and
        // gtk_main_quit is called only while it runs.
        if (gtk_main_level() > 0) gtk_main_quit();
    });
}

void HoteGtk::redemarrer() {
    // This is set before quitting, so code_sortie() already reports the restart code when the loop
    // ends.
    code_sortie_ = CODE_REDEMARRAGE;
    quitter();
}

}  // namespace velmar::plateforme::gtk
