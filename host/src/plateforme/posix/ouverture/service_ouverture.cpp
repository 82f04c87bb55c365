/*
 * Carries out open_url and open_path. Arguments are read where the command arrives, and the rest
 * runs as a task on the host's executor. That task reads the "opener" scope from the access list
 * and the command's grants, decides, and opens. For paths it also compiles the allowed and refused
 * pattern sets from the disk as it stands, resolves the name and records its identity. It then
 * re-checks that identity just before opening the resolved path.
 */
#include "plateforme/posix/ouverture/service_ouverture.hpp"

#include "noyau/autorisations/autorisations.hpp"
#include "noyau/configuration/configuration_hote.hpp"
#include "noyau/ouverture/decision.hpp"
#include "noyau/pont/arguments.hpp"
#include "noyau/scripts/scripts.hpp"

namespace velmar::ouverture {

namespace {

tl::expected<PorteeOuverture, std::string> lire_portee(
    const autorisations::Autorisations* autorisations,
    const std::vector<autorisations::AccesCommande>& acces) {
    // Without an access list the scope is empty.
    if (!autorisations) return PorteeOuverture{};
    return autorisations->lire_portee<EntreeOuverture>(acces, "opener");
}

// Each path pattern contributes every form formes_motif_posix gives for it along with its form
// resolved on disk now; one failed compile fails the request.
tl::expected<EnsembleMotifs, std::string> ensemble_sur_disque(const EntreesOuverture& entrees) {
    std::vector<std::string> formes;
    for (const auto& motif : motifs_chemin(entrees))
        for (auto& forme : formes_motif_posix(motif, forme_canonique_motif(motif)))
            formes.push_back(std::move(forme));
    return EnsembleMotifs::compiler(formes);
}

}  // namespace

tl::expected<void, std::string> ouvrir_url_dans_portee(
    const autorisations::Autorisations* autorisations,
    const std::vector<autorisations::AccesCommande>& acces, const std::string& url,
    const std::optional<std::string>& avec, const Lanceur& lanceur,
    const GestionnaireDefaut& defaut) {
    auto portee = lire_portee(autorisations, acces);
    if (!portee) return tl::unexpected(std::move(portee.error()));
    if (!url_autorisee(url, avec, *portee)) return tl::unexpected(texte_refus_url(url, avec));
    return ouvrir_url(url, avec, lanceur, defaut);
}

tl::expected<void, std::string> ouvrir_chemin_dans_portee(
    const autorisations::Autorisations* autorisations,
    const std::vector<autorisations::AccesCommande>& acces, const std::string& chemin,
    const std::optional<std::string>& avec, const Lanceur& lanceur,
    const GestionnaireDefaut& defaut) {
    auto portee = lire_portee(autorisations, acces);
    if (!portee) return tl::unexpected(std::move(portee.error()));
    auto autorises = ensemble_sur_disque(portee->autorises);
    if (!autorises) return tl::unexpected(std::move(autorises.error()));
    auto refuses = ensemble_sur_disque(portee->refuses);
    if (!refuses) return tl::unexpected(std::move(refuses.error()));
    const auto resolu = resoudre_et_relever(chemin);
    // A path that cannot be resolved reaches the decision as no path at all.
    if (!chemin_autorise(resolu ? std::optional(resolu->chemin) : std::nullopt, avec, *autorises,
                         *refuses, portee->autorises, OptionsMotif::chemin_posix()))
        return tl::unexpected(texte_refus_chemin(chemin, avec));
    // From here on only the checked path is used: the name the page sent may lead elsewhere by
    // now, through a link swapped in after the check.
    if (auto inchange = verifier_inchange(*resolu); !inchange) {
        if (inchange.error() == EtatControle::change)
            return tl::unexpected(texte_refus_chemin(chemin, avec));
        // Otherwise the code is a system errno, turned into its message.
        return tl::unexpected(texte_erreur_systeme(static_cast<int>(inchange.error())));
    }
    return ouvrir_chemin(resolu->chemin, avec, lanceur, defaut);
}

ServiceOuverture::ServiceOuverture(pont::Hote& hote, Lanceur lanceur, GestionnaireDefaut defaut)
    : hote_(&hote), lanceur_(std::move(lanceur)), defaut_(std::move(defaut)) {}

ServiceOuverture::ServiceOuverture(Lanceur lanceur, GestionnaireDefaut defaut)
    : lanceur_(std::move(lanceur)), defaut_(std::move(defaut)) {}

std::optional<std::string> ServiceOuverture::script_initialisation() const {
    return std::string(scripts::texte("ouverture_liens.js"));
}

bool ServiceOuverture::traiter(const pont::Invocation& inv) {
    const bool url = inv.commande == "open_url";
    if (!url && inv.commande != "open_path") return false;

    auto cible = pont::argument<std::string>(inv, url ? "url" : "path");
    // The command belongs to this service, so argument errors are answered here and true is still
    // returned.
    if (!cible) {
        inv.erreur(std::move(cible.error()));
        return true;
    }
    auto avec = pont::argument_optionnel<std::string>(inv, "with");
    if (!avec) {
        inv.erreur(std::move(avec.error()));
        return true;
    }

    // Everything the task needs is captured by value: the access list's shared pointer, the
    // grants, the responder and copies of both handlers, so the task does not rely on the
    // invocation after this returns.
    hote_->executeur().poster([acl = hote_->configuration().autorisations, acces = inv.acces,
                               repondeur = inv.repondeur, lanceur = lanceur_, defaut = defaut_, url,
                               cible = std::move(*cible), avec = std::move(*avec)] {
        // A command with no grants is judged against an empty list.
        static const std::vector<autorisations::AccesCommande> aucun;
        const auto& grants = acces ? *acces : aucun;
        auto resultat =
            url ? ouvrir_url_dans_portee(acl.get(), grants, cible, avec, lanceur, defaut)
                : ouvrir_chemin_dans_portee(acl.get(), grants, cible, avec, lanceur, defaut);
        if (resultat)
            repondeur->repondre(pont::ReponseCommande::ok(nullptr));
        else
            repondeur->erreur(std::move(resultat.error()));
    });
    // True means handled; the answer comes later from the executor.
    return true;
}

}  // namespace velmar::ouverture
