/*
 * Serves the page's four update commands (check, download, download_and_install, install) on top
 * of the host. Each command's arguments are read on the calling thread. A valid command becomes
 * work posted to an executor, with a cap on how many run at once. check registers a found update
 * as a host resource. download turns it into downloaded bytes kept as another resource. install,
 * or download_and_install, hands the bytes to the installer and ends the host. The posted work
 * reads the host, settings and identity that initialiser sets.
 */
#include "plateforme/posix/mise_a_jour/service_mise_a_jour.hpp"

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "noyau/configuration/configuration_hote.hpp"
#include "noyau/mise_a_jour/arguments_mise_a_jour.hpp"
#include "noyau/mise_a_jour/signature.hpp"
#include "noyau/mise_a_jour/verification.hpp"
#include "plateforme/posix/execution/fils_independants.hpp"
#include "plateforme/posix/http/client_curl.hpp"
#include "plateforme/posix/mise_a_jour/pages_tampon.hpp"

namespace velmar::mise_a_jour {
namespace {

// Reads as the system's message followed by "(os error N)" with the code's value.
std::string texte_systeme(const std::error_code& code) {
    return code.message() + " (os error " + std::to_string(code.value()) + ")";
}

// The folder of the running program is where an update would be unpacked beside it; without
// one the check cannot go on.
tl::expected<void, std::string> controler_executable_courant() {
    std::error_code code;
    // The link is read only to see that it gives a path with a parent; the path is not kept.
    const auto chemin = std::filesystem::read_symlink("/proc/self/exe", code);
    if (code) return tl::unexpected(texte_systeme(code));
    if (!chemin.has_parent_path())
        return tl::make_unexpected("Failed to determine updater package extract path.");
    return {};
}

// Items are NUL-separated with a NUL after the last: "a\0b\0" gives "a" and "b". A last item
// without its NUL is still taken, and an unreadable file gives an empty list.
std::vector<std::string> arguments_processus() {
    std::ifstream flux("/proc/self/cmdline", std::ios::binary);
    const std::string brut((std::istreambuf_iterator<char>(flux)), {});
    std::vector<std::string> arguments;
    std::size_t debut = 0;
    while (debut < brut.size()) {
        const auto fin = brut.find('\0', debut);
        arguments.push_back(brut.substr(debut, fin == std::string::npos ? fin : fin - debut));
        if (fin == std::string::npos) break;
        debut = fin + 1;
    }
    return arguments;
}

template <class T>
std::optional<T> valeur_ou_rien(std::optional<NombreNonSigne<T>> n) {
    return n ? std::optional<T>(n->valeur) : std::nullopt;
}

std::optional<std::vector<EnteteHttp>> paires_ou_rien(std::optional<ListeEntetes> liste) {
    return liste ? std::optional(std::move(liste->paires)) : std::nullopt;
}

// Runs a command, or the rest of it, so that nothing it throws escapes the thread it runs on.
void executer_protege(const pont::Invocation& inv, const std::function<void()>& travail) {
    try {
        travail();
    } catch (const std::exception& e) {
        inv.erreur(e.what());
    } catch (...) {
        inv.erreur("internal error");
    }
}

}  // namespace

// Missing dependencies get the real ones. installer has no default, so without it the install
// commands answer TEXTE_INSTALLATION_INDISPONIBLE.
ServiceMiseAJour::ServiceMiseAJour(DependancesMiseAJour dependances)
    : dependances_(std::move(dependances)) {
    if (!dependances_.executeur)
        dependances_.executeur = std::make_shared<execution::FilsIndependants>();
    if (!dependances_.client) dependances_.client = std::make_shared<http::ClientCurl>();
    if (!dependances_.verifier) dependances_.verifier = verifier_signature;
    if (!dependances_.empreinte) dependances_.empreinte = EmpreinteProgressive::preparer;
    if (!dependances_.preparer_tampon) dependances_.preparer_tampon = projeter_pages;
    if (!dependances_.lanceur) dependances_.lanceur = lancer_programme;
    if (!dependances_.controler_executable)
        dependances_.controler_executable = controler_executable_courant;
    if (!dependances_.arguments_demarrage) dependances_.arguments_demarrage = arguments_processus;
}

ServiceMiseAJour::~ServiceMiseAJour() {
    // Exchanges under way are interrupted first, so work waiting on a request is not left waiting
    // while the executor is let go.
    arreter();
    dependances_.executeur.reset();
}

tl::expected<void, std::string> ServiceMiseAJour::initialiser(pont::Hote& hote,
                                                              const pont::Json* reglages) {
    // Missing settings are read as an empty object. On a settings failure nothing is stored, hote_
    // included.
    auto lus = lire_reglages(reglages ? *reglages : pont::Json::object());
    if (!lus) return tl::unexpected(lus.error());
    hote_ = &hote;
    reglages_ = std::make_shared<const ReglagesMiseAJour>(std::move(*lus));
    // A supplied identity wins over the one drawn from the host's package configuration. The
    // startup arguments are read once here and shared by every check.
    identite_ = dependances_.identite ? *dependances_.identite
                                      : identite_courante(hote.configuration().paquet);
    arguments_demarrage_ = dependances_.arguments_demarrage();
    return {};
}

bool ServiceMiseAJour::traiter(const pont::Invocation& invocation) {
    const auto& commande = invocation.commande;
    // Any other command is left to other handlers by returning false. A known one returns true
    // even when its arguments were refused and already answered.
    if (commande != "check" && commande != "download" && commande != "download_and_install" &&
        commande != "install")
        return false;
    executer_protege(invocation, [&] {
        Travail travail;
        if (commande == "check")
            travail = verifier(invocation);
        else if (commande == "install")
            travail = installer_commande(invocation);
        else
            travail = telecharger_commande(invocation, commande == "download_and_install");
        // A null work means the command has already answered with its error.
        if (travail) lancer(invocation, std::move(travail));
    });
    return true;
}

void ServiceMiseAJour::arreter() { dependances_.client->interrompre(); }

void ServiceMiseAJour::lancer(const pont::Invocation& inv, Travail travail) {
    // fetch_add returns the count before this command. With COMMANDES_MISE_A_JOUR_MAX at M and M
    // already under way, it returns M, the count is stepped back and the command is refused.
    if (en_cours_.fetch_add(1) >= COMMANDES_MISE_A_JOUR_MAX) {
        --en_cours_;
        return inv.erreur(TEXTE_TROP_DE_COMMANDES);
    }
    // The place is given back once the work has gone, whether it ran or could not start.
    std::shared_ptr<void> place(nullptr, [this](void*) { --en_cours_; });
    try {
        dependances_.executeur->poster(
            [inv, travail = std::move(travail), place = std::move(place)] {
                executer_protege(inv, travail);
            });
    } catch (const std::system_error& e) {
        inv.erreur(texte_systeme(e.code()));
    }
}

ServiceMiseAJour::Travail ServiceMiseAJour::verifier(const pont::Invocation& inv) {
    // The arguments are read in turn; the first bad one, or a refusal from construire_options, is
    // answered and no work is given.
    auto headers = pont::argument_optionnel<ListeEntetes>(inv, "headers");
    if (!headers) return inv.erreur(headers.error()), nullptr;
    auto timeout = pont::argument_optionnel<DelaiMs>(inv, "timeout");
    if (!timeout) return inv.erreur(timeout.error()), nullptr;
    auto proxy = pont::argument_optionnel<std::string>(inv, "proxy");
    if (!proxy) return inv.erreur(proxy.error()), nullptr;
    auto target = pont::argument_optionnel<std::string>(inv, "target");
    if (!target) return inv.erreur(target.error()), nullptr;
    auto retrograder = pont::argument_optionnel<bool>(inv, "allowDowngrades");
    if (!retrograder) return inv.erreur(retrograder.error()), nullptr;

    auto options = construire_options(paires_ou_rien(std::move(*headers)), valeur_ou_rien(*timeout),
                                      std::move(*proxy), std::move(*target), *retrograder);
    if (!options) return inv.erreur(options.error()), nullptr;

    return [this, inv, options = std::move(*options)] {
        ContexteVerification contexte;
        contexte.reglages = reglages_;
        contexte.identite = identite_;
        contexte.arguments_demarrage = arguments_demarrage_;
        contexte.client = dependances_.client.get();
        contexte.controler_executable = dependances_.controler_executable;
        // The work depends on reglages_, identite_ and arguments_demarrage_ from initialiser; the
        // client stays owned by the service.
        auto trouvee = verifier_mise_a_jour(contexte, options);
        if (!trouvee) return inv.erreur(trouvee.error());
        // When no update is on offer, the answer is ok with null.
        if (!*trouvee) return inv.repondre(pont::ReponseCommande::ok(nullptr));

        // The page gets the manifest once, in this answer; the found update keeps none of it.
        auto brut = std::exchange((*trouvee)->brut, nullptr);
        auto partagee = std::make_shared<MiseAJourTrouvee>(std::move(**trouvee));
        // The found update becomes a host resource whose id goes into the answer. If the answer
        // cannot be built, the resource is closed again so none is left over.
        const auto rid = hote_->objets().ajouter(partagee);
        auto reponse = metadonnees(rid, *partagee, std::move(brut));
        if (!reponse) {
            (void)hote_->objets().fermer(rid);
            return inv.erreur(reponse.error());
        }
        inv.repondre(pont::ReponseCommande::ok(pont::Json(std::move(*reponse))));
    };
}

ServiceMiseAJour::Travail ServiceMiseAJour::telecharger_commande(const pont::Invocation& inv,
                                                                 bool installer_ensuite) {
    auto rid = pont::argument<IdRessource>(inv, "rid");
    if (!rid) return inv.erreur(rid.error()), nullptr;
    auto canal_id = pont::argument<pont::IdCanal>(inv, "onEvent");
    if (!canal_id) return inv.erreur(canal_id.error()), nullptr;
    auto headers = pont::argument_optionnel<ListeEntetes>(inv, "headers");
    if (!headers) return inv.erreur(headers.error()), nullptr;
    auto timeout = pont::argument_optionnel<DelaiMs>(inv, "timeout");
    if (!timeout) return inv.erreur(timeout.error()), nullptr;

    // The found update is looked up before posting, so a rid that does not resolve fails at once.
    auto trouvee = hote_->objets().obtenir<MiseAJourTrouvee>(rid->valeur);
    if (!trouvee) return inv.erreur(trouvee.error()), nullptr;
    auto options = construire_options_telechargement(paires_ou_rien(std::move(*headers)),
                                                     valeur_ou_rien(*timeout));
    if (!options) return inv.erreur(options.error()), nullptr;

    return [this, inv, installer_ensuite, canal_id = *canal_id, trouvee = std::move(*trouvee),
            options = std::move(*options)] {
        // Without a channel for this webview, progress messages are dropped and the download still
        // runs.
        const auto canal = hote_->canal(canal_id, inv.webview);
        const EmetteurProgres emettre = [&canal](const nlohmann::ordered_json& message) {
            if (canal) canal->envoyer(message);
        };
        auto octets =
            telecharger(*trouvee, options, *dependances_.client, emettre, dependances_.verifier,
                        dependances_.empreinte, dependances_.preparer_tampon);
        if (!octets) return inv.erreur(octets.error());

        if (!installer_ensuite) {
            // For a download alone, the bytes are kept as a new resource and its id is the answer,
            // ready for a later install.
            auto garde = std::make_shared<OctetsTelecharges>(OctetsTelecharges{std::move(*octets)});
            return inv.repondre(pont::ReponseCommande::ok(hote_->objets().ajouter(garde)));
        }
        if (auto installe = installer_paquet(*trouvee, *octets); !installe)
            return inv.erreur(installe.error());
        // The installer has been started: the host goes away and the page gets no answer.
        hote_->quitter();
    };
}

ServiceMiseAJour::Travail ServiceMiseAJour::installer_commande(const pont::Invocation& inv) {
    auto update_rid = pont::argument<IdRessource>(inv, "updateRid");
    if (!update_rid) return inv.erreur(update_rid.error()), nullptr;
    auto bytes_rid = pont::argument<IdRessource>(inv, "bytesRid");
    if (!bytes_rid) return inv.erreur(bytes_rid.error()), nullptr;
    auto trouvee = hote_->objets().obtenir<MiseAJourTrouvee>(update_rid->valeur);
    if (!trouvee) return inv.erreur(trouvee.error()), nullptr;
    auto octets = hote_->objets().obtenir<OctetsTelecharges>(bytes_rid->valeur);
    if (!octets) return inv.erreur(octets.error()), nullptr;
    // Checked before posting, so a missing installer answers at once rather than from the work.
    if (!dependances_.installer) return inv.erreur(TEXTE_INSTALLATION_INDISPONIBLE), nullptr;
    return [this, inv, trouvee = std::move(*trouvee), octets = std::move(*octets)] {
        if (auto installe = installer_paquet(*trouvee, octets->octets); !installe)
            return inv.erreur(installe.error());
        hote_->quitter();
    };
}

tl::expected<void, std::string> ServiceMiseAJour::installer_paquet(
    const MiseAJourTrouvee& trouvee, std::span<const std::uint8_t> octets) {
    if (!dependances_.installer) return tl::make_unexpected(TEXTE_INSTALLATION_INDISPONIBLE);
    // The context is built from the found update: the install mode comes from its Windows settings
    // and the starter from the service's dependencies.
    ContexteInstallation contexte;
    contexte.nom_application = trouvee.nom_application;
    contexte.version = trouvee.version.texte();
    contexte.mode = trouvee.reglages->windows.install_mode;
    contexte.arguments_installateur = trouvee.arguments_installateur;
    contexte.arguments_courants = trouvee.arguments_demarrage;
    contexte.lanceur = dependances_.lanceur;
    return dependances_.installer(octets, contexte);
}

}  // namespace velmar::mise_a_jour
