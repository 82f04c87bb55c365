/*
 * Assembles and launches the host. demarrer hands the seams' plugins, start-up hook and command
 * handler to an application builder. It then computes the host configuration on a separate thread,
 * builds the application from that configuration and the program arguments, and runs its event
 * loop. Any failure along the way prints a message to stderr and exits with status 101.
 * coutures_programme supplies the seams the program itself uses.
 */
#include "demarrage/demarrage.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "demarrage/commandes_application.hpp"
#include "demarrage/plugins.hpp"
#include "noyau/configuration/contexte_application.hpp"
#include "noyau/ressources/table_ressources.hpp"
#include "noyau/saisie_auto/activer_saisie_auto.hpp"
#include "plateforme/posix/processus/fil.hpp"

namespace velmar::demarrage {
namespace {

// 8 * 1024 * 1024 = 8,388,608 bytes, the "8MiB" named in the thread-creation failure message.
constexpr std::size_t PILE_CONFIGURATION = 8 * 1024 * 1024;

[[noreturn]] void echouer(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(101);
}

// The no-op deleter lets consumers share ownership of the embedded table without anything ever
// deleting it.
std::shared_ptr<const ressources::TableRessources> table_embarquee() {
    // Part of the program image: never freed.
    return {&ressources::table_embarquee(), [](const ressources::TableRessources*) {}};
}

}  // namespace

tl::expected<void, std::string> initialiser_fenetre(plateforme::Application& application) {
    auto* fenetre = application.fenetre_webview("main");
    // A missing "main" window is not an error: the hook succeeds having done nothing.
    if (!fenetre) return {};
    // A step that cannot be delivered changes nothing: the result is ignored.
    (void)fenetre->avec_webview_native(saisie_auto::activer_saisie_auto);
    return {};
}

Coutures coutures_programme() {
    Coutures c;
    c.fil_configuration = [](std::function<void()> travail) {
        return processus::executer_sur_fil(PILE_CONFIGURATION, "config-generee",
                                           std::move(travail));
    };
    c.contexte = configuration::contexte_application;
    c.plugins = plugins_application;
    c.crochet = initialiser_fenetre;
    c.gestionnaire = gestionnaire_commandes;
    return c;
}

void demarrer(int argc, char** argv, Coutures coutures) {
    auto constructeur = plateforme::ConstructeurApplication::creer(coutures.coquille);
    for (auto& plugin : coutures.plugins()) constructeur->ajouter_plugin(std::move(plugin));
    constructeur->definir_crochet(coutures.crochet);
    constructeur->definir_gestionnaire(coutures.gestionnaire);

    std::optional<configuration::ConfigurationHote> configuration;
    bool echec_configuration = false;
    // The lambda captures configuration and echec_configuration by reference. They are read right
    // after, which relies on fil_configuration waiting for the work to finish. The exception is
    // caught inside the work, so it reaches this thread as a flag.
    auto fil = coutures.fil_configuration([&] {
        try {
            configuration = coutures.contexte(table_embarquee());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "thread 'config-generee' failed: %s\n", e.what());
            echec_configuration = true;
        }
    });
    if (!fil) echouer("unable to create thread with 8MiB stack: " + fil.error());
    // Both checks are needed: the flag covers a thrown exception, and the empty optional covers
    // work that never assigned a result.
    if (echec_configuration || !configuration)
        echouer("la configuration générée a échoué pendant sa création");

    // Dereferencing is valid because the check above guarantees a value.
    auto application = constructeur->construire(std::move(*configuration), argc, argv);
    if (!application) echouer("le lancement de la fenêtre Velmar a échoué: " + application.error());
    (*application)->executer();
    std::abort();  // the loop never returns
}

}  // namespace velmar::demarrage
