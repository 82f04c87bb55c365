/*
 * Checks that `activer_saisie_auto` follows the chain controller → core → settings → autofill
 * interface, flips both switches only when every link exists, and releases every object it
 * touched. Each fake creates the next with `make_shared` and passes the four case flags down, so
 * one row decides where the chain breaks. Every fake also derives from `Compte`, which raises a
 * shared counter when built and lowers it when destroyed. A count of zero after the call therefore
 * shows that no reference was kept.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "noyau/saisie_auto/activer_saisie_auto.hpp"

namespace velmar::saisie_auto {
namespace {

// A web view whose objects count their live references and record the switches set.
struct Journal {
    // Switch names in call order; the test compares the whole vector, so order and duplicates both
    // matter.
    std::vector<std::string> appels;
    // Number of fakes alive right now; only `Compte`'s constructor and destructor change it.
    int vivants = 0;
};

// Holds a reference to the journal, so the journal must outlive every fake; the test declares it
// before the call in each iteration.
struct Compte {
    explicit Compte(Journal& j) : journal(j) { ++journal.vivants; }
    ~Compte() { --journal.vivants; }
    Journal& journal;
};

struct Saisie final : ReglagesSaisie, Compte {
    Saisie(Journal& j, bool premier_echoue) : Compte(j), premier_echoue(premier_echoue) {}
    // Fails when `premier_echoue` is set; the "premier interrupteur en echec" row still expects
    // the second switch to be called afterwards.
    bool activer_enregistrement_mots_de_passe(bool) override {
        journal.appels.push_back("mots_de_passe");
        return !premier_echoue;
    }
    bool activer_remplissage_general(bool) override {
        journal.appels.push_back("remplissage");
        return true;
    }
    bool premier_echoue;
};

struct Regl final : Reglages, Compte {
    Regl(Journal& j, bool present, bool premier_echoue)
        : Compte(j), present(present), premier_echoue(premier_echoue) {}
    // A null interface is the "interface absente" row, which expects no switch to be touched.
    std::shared_ptr<ReglagesSaisie> interface_saisie() override {
        return present ? std::make_shared<Saisie>(journal, premier_echoue) : nullptr;
    }
    bool present, premier_echoue;
};

struct Coeur final : CoeurVue, Compte {
    Coeur(Journal& j, bool reglages_ok, bool present, bool premier_echoue)
        : Compte(j), reglages_ok(reglages_ok), present(present), premier_echoue(premier_echoue) {}
    // Returns null for the "reglages en echec" row, so no settings object is created and counted.
    std::shared_ptr<Reglages> reglages() override {
        return reglages_ok ? std::make_shared<Regl>(journal, present, premier_echoue) : nullptr;
    }
    bool reglages_ok, present, premier_echoue;
};

struct Ctrl final : Controleur, Compte {
    Ctrl(Journal& j, bool coeur_ok, bool reglages_ok, bool present, bool premier_echoue)
        : Compte(j),
          coeur_ok(coeur_ok),
          reglages_ok(reglages_ok),
          present(present),
          premier_echoue(premier_echoue) {}
    // Returns null for the "coeur en echec" row; the flags that would reach the deeper links are
    // then unused and set false.
    std::shared_ptr<CoeurVue> coeur() override {
        return coeur_ok ? std::make_shared<Coeur>(journal, reglages_ok, present, premier_echoue)
                        : nullptr;
    }
    bool coeur_ok, reglages_ok, present, premier_echoue;
};

// Has no behaviour of its own; it is counted only so that the environment must be released too.
struct Env final : Environnement, Compte {
    using Compte::Compte;
};

// Both shared pointers are temporaries of the call, so once it returns only a reference held
// elsewhere could keep a fake alive; `vivants == 0` catches that for the controller, the
// environment and every intermediate object.
TEST(ActiverSaisieAuto, chaque_cas_libere_toutes_les_references_et_appelle_ce_qu_il_faut) {
    struct Cas {
        const char* nom;
        bool coeur_ok, reglages_ok, present, premier_echoue;
        std::vector<std::string> appels;
    };
    const Cas cas[] = {
        {"tout present", true, true, true, false, {"mots_de_passe", "remplissage"}},
        {"premier interrupteur en echec", true, true, true, true, {"mots_de_passe", "remplissage"}},
        {"interface absente", true, true, false, false, {}},
        {"reglages en echec", true, false, false, false, {}},
        {"coeur en echec", false, false, false, false, {}},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // A fresh journal per row keeps the call list and the live count from carrying over
        // between cases.
        Journal journal;
        activer_saisie_auto(
            std::make_shared<Ctrl>(journal, c.coeur_ok, c.reglages_ok, c.present, c.premier_echoue),
            std::make_shared<Env>(journal));
        EXPECT_EQ(journal.appels, c.appels);
        EXPECT_EQ(journal.vivants, 0);
    }
}

}  // namespace
}  // namespace velmar::saisie_auto
