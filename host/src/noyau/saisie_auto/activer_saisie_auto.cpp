#include "noyau/saisie_auto/activer_saisie_auto.hpp"

namespace velmar::saisie_auto {

void activer_saisie_auto(std::shared_ptr<Controleur> controleur,
                         std::shared_ptr<Environnement> environnement) {
    std::shared_ptr<CoeurVue> coeur;
    {
        auto reference = controleur;  // the further reference, released whatever happens
        coeur = reference->coeur();
    }
    if (coeur) {
        if (auto reglages = coeur->reglages()) {
            if (auto saisie = reglages->interface_saisie()) {
                // Each switch is tried on its own: a failing first one does not stop the second.
                saisie->activer_enregistrement_mots_de_passe(true);
                saisie->activer_remplissage_general(true);
            }
        }
    }
    coeur.reset();
    controleur.reset();
    environnement.reset();
}

}  // namespace velmar::saisie_auto
