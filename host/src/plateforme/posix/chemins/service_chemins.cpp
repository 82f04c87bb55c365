/*
 * Answers the path service. traiter picks a helper by command name; the helper reads that
 * command's arguments and computes a Json result. traiter then replies with the result or with the
 * error text. Argument errors, an unknown base folder and an unreadable current folder all arrive
 * as tl::unexpected strings, so each handled command gets exactly one reply.
 */
#include "plateforme/posix/chemins/service_chemins.hpp"

#include <vector>

#include "noyau/chemins/chemin_posix.hpp"
#include "noyau/chemins/dossier_base.hpp"
#include "noyau/pont/arguments.hpp"
#include "noyau/scripts/scripts.hpp"
#include "plateforme/posix/chemins/dossiers.hpp"

namespace velmar::chemins {

namespace {

using pont::Invocation;
using pont::Json;
using pont::ReponseCommande;

// Looks up only the downloads number. Any other valid number, or a downloads folder that can be
// neither found nor made, gives texte_chemin_inconnu. When `path` is given, it is joined onto the
// folder found.
tl::expected<Json, std::string> dossier(const Invocation& inv) {
    auto base = pont::argument<DossierBase>(inv, "directory");
    if (!base) return tl::unexpected(std::move(base.error()));
    auto sous_chemin = pont::argument_optionnel<std::string>(inv, "path");
    if (!sous_chemin) return tl::unexpected(std::move(sous_chemin.error()));
    // Only the downloads folder has a meaning on this host; the page asks for no other.
    std::optional<std::string> trouve;
    if (base->numero == DossierBase::telechargements) trouve = dossier_telechargements();
    if (!trouve) return tl::unexpected(std::string(texte_chemin_inconnu));
    if (*sous_chemin) return posix::joindre({*trouve, **sous_chemin});
    return *trouve;
}

// Reads the required string `path` and wraps f's plain result in Json; a bad argument's error
// passes through unchanged.
template <class Fonction>
tl::expected<Json, std::string> avec_chemin(const Invocation& inv, Fonction f) {
    auto chemin = pont::argument<std::string>(inv, "path");
    if (!chemin) return tl::unexpected(std::move(chemin.error()));
    return Json(f(*chemin));
}

// Reads the required `paths` list. Here f returns the expected itself, so it can fail, as resolve
// does.
template <class Fonction>
tl::expected<Json, std::string> avec_chemins(const Invocation& inv, Fonction f) {
    auto chemins = pont::argument<std::vector<std::string>>(inv, "paths");
    if (!chemins) return tl::unexpected(std::move(chemins.error()));
    return f(*chemins);
}

}  // namespace

std::optional<std::string> ServiceChemins::script_initialisation() const {
    return std::string(scripts::texte("chemins_plugin.js"));
}

bool ServiceChemins::traiter(const Invocation& inv) {
    tl::expected<Json, std::string> resultat;
    const auto& c = inv.commande;
    if (c == "resolve_directory") {
        resultat = dossier(inv);
    } else if (c == "join") {
        resultat = avec_chemins(inv, [](const auto& p) { return Json(posix::joindre(p)); });
    } else if (c == "resolve") {
        resultat = avec_chemins(inv, [](const auto& p) -> tl::expected<Json, std::string> {
            // Relative paths resolve against the process's current folder, which is read afresh at
            // each call.
            const auto courant = dossier_courant();
            if (!courant) return tl::unexpected(std::string(texte_chemin_inconnu));
            return Json(posix::resoudre(p, *courant));
        });
    } else if (c == "normalize") {
        resultat = avec_chemin(inv, [](const std::string& p) { return posix::normaliser(p); });
    } else if (c == "is_absolute") {
        resultat = avec_chemin(inv, [](const std::string& p) { return posix::est_absolu(p); });
    } else if (c == "dirname") {
        resultat = avec_chemin(inv, [](const std::string& p) { return posix::nom_dossier(p); });
    } else if (c == "extname") {
        resultat = avec_chemin(inv, [](const std::string& p) { return posix::extension(p); });
    } else if (c == "basename") {
        // `ext` is optional; when it is absent, an empty suffix is passed.
        auto suffixe = pont::argument_optionnel<std::string>(inv, "ext");
        if (!suffixe)
            resultat = tl::unexpected(std::move(suffixe.error()));
        else
            resultat = avec_chemin(inv, [&](const std::string& p) {
                return posix::nom_base(p, suffixe->value_or(""));
            });
    } else {
        // Unknown commands are left to the other services.
        return false;
    }
    if (resultat)
        inv.repondre(ReponseCommande::ok(std::move(*resultat)));
    else
        inv.erreur(std::move(resultat.error()));
    return true;
}

}  // namespace velmar::chemins
