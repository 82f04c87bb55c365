#pragma once

#include <memory>

namespace velmar::saisie_auto {

// The web view's settings interfaces as the start-up step sees them. Each object handed out is
// one reference, released when its shared_ptr goes.

// The settings interface that carries the two autofill switches. Web views that predate it
// (and WebKitGTK, which has neither switch) do not offer it.
class ReglagesSaisie {
  public:
    virtual ~ReglagesSaisie() = default;
    virtual bool activer_enregistrement_mots_de_passe(bool actif) = 0;  // false on failure
    virtual bool activer_remplissage_general(bool actif) = 0;
};

class Reglages {
  public:
    virtual ~Reglages() = default;
    // Asks the settings for the autofill interface; null when absent.
    virtual std::shared_ptr<ReglagesSaisie> interface_saisie() = 0;
};

class CoeurVue {
  public:
    virtual ~CoeurVue() = default;
    virtual std::shared_ptr<Reglages> reglages() = 0;  // null on failure
};

class Controleur {
  public:
    virtual ~Controleur() = default;
    virtual std::shared_ptr<CoeurVue> coeur() = 0;  // null on failure
};

class Environnement {
  public:
    virtual ~Environnement() = default;
};

// Turns password autosave and general autofill on. Reports nothing: a missing interface or a
// failing switch leaves the web view's defaults. Owns and releases both references it is given.
void activer_saisie_auto(std::shared_ptr<Controleur> controleur,
                         std::shared_ptr<Environnement> environnement);

}  // namespace velmar::saisie_auto
