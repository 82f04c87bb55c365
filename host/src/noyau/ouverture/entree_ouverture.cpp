/*
 * Turns one JSON entry of an opener scope into its typed form. ConditionProgramme::lire reads the
 * optional "app" into a condition that admet later checks against the program a request names.
 * EntreeOuverture::lire builds a URL or a path entry around that condition. URL entries are
 * compiled to a glob pattern at once. Path entries go through developper_chemin, which splits on
 * either slash, swaps a leading "$DOWNLOAD" for the escaped downloads folder and rejoins the rest
 * with the caller's separator.
 */
#include "noyau/ouverture/entree_ouverture.hpp"

#include <vector>

namespace velmar::ouverture {

tl::expected<ConditionProgramme, std::string> ConditionProgramme::lire(const nlohmann::json* app) {
    ConditionProgramme c;
    // An absent or null "app" keeps the default sans_programme, so the entry admits only requests
    // that name no program.
    if (app == nullptr || app->is_null()) return c;
    if (app->is_boolean()) {
        c.genre_ = app->get<bool>() ? Genre::toujours : Genre::jamais;
        return c;
    }
    if (app->is_string()) {
        c.genre_ = Genre::programme;
        c.programme_ = app->get<std::string>();
        return c;
    }
    // Numbers, arrays and objects are rejected rather than coerced.
    return tl::unexpected("invalid type: " + std::string(app->type_name()) +
                          " for \"app\", expected a boolean or a string");
}

bool ConditionProgramme::admet(const std::optional<std::string>& avec) const {
    switch (genre_) {
        case Genre::sans_programme:
            return !avec.has_value();
        case Genre::toujours:
            return true;
        case Genre::jamais:
            return false;
        case Genre::programme:
            return avec.has_value() && *avec == programme_;
    }
    return false;
}

std::optional<std::string> developper_chemin(std::string_view entree,
                                             const SourceTelechargements& telechargements,
                                             char separateur) {
    std::vector<std::string_view> morceaux;
    std::size_t debut = 0;
    while (true) {
        const auto fin = entree.find_first_of("\\/", debut);
        // Every separator yields a piece, so "/etc//x" splits into "", "etc", "", "x"; empty
        // pieces after the first are dropped below, and an empty first piece marks a rooted entry.
        morceaux.push_back(entree.substr(
            debut, fin == std::string_view::npos ? std::string_view::npos : fin - debut));
        if (fin == std::string_view::npos) break;
        debut = fin + 1;
    }

    std::string sortie;
    if (morceaux.front() == "$DOWNLOAD") {
        auto dossier = telechargements ? telechargements() : std::nullopt;
        // With no source, or an unknown folder, the whole entry expands to nothing.
        if (!dossier) return std::nullopt;
        // The folder is a name, not a pattern: a "*" or "[" in it must match only itself.
        sortie = echapper_motif(*dossier);
    } else if (morceaux.front().empty()) {
        // The entry began with a separator: it names the root.
        sortie = std::string(1, separateur);
    } else {
        sortie = std::string(morceaux.front());
    }
    for (std::size_t i = 1; i < morceaux.size(); ++i) {
        const auto m = morceaux[i];
        // ".." is dropped, not resolved: with the folder "/home/x" and '/', "$DOWNLOAD/a/../b"
        // gives "/home/x/a/b".
        if (m.empty() || m == "." || m == "..") continue;
        // No separator is added after one already at the end, so a root "/" or a folder ending in
        // a slash is not doubled.
        if (!sortie.empty() && sortie.back() != '/' && sortie.back() != '\\') sortie += separateur;
        sortie.append(m);
    }
    return sortie;
}

tl::expected<EntreeOuverture, std::string> EntreeOuverture::lire(
    const nlohmann::json& valeur, const SourceTelechargements& telechargements, char separateur) {
    if (!valeur.is_object())
        return tl::unexpected("invalid type: " + std::string(valeur.type_name()) +
                              ", expected an object with \"url\" or \"path\"");
    const auto app = valeur.find("app");
    // The condition is read before the target, so a bad "app" fails an otherwise valid entry.
    auto condition = ConditionProgramme::lire(app == valeur.end() ? nullptr : &*app);
    if (!condition) return tl::unexpected(std::move(condition.error()));

    // "url" is looked at first: an object holding both keys becomes a URL entry and its "path" is
    // ignored.
    if (const auto url = valeur.find("url"); url != valeur.end()) {
        if (!url->is_string())
            return tl::unexpected("invalid type: " + std::string(url->type_name()) +
                                  " for \"url\", expected a string");
        auto motif = MotifGlob::compiler(url->get_ref<const std::string&>());
        if (!motif) return tl::unexpected(std::move(motif.error()));
        return EntreeOuverture{EntreeUrl{std::move(*motif), std::move(*condition)}};
    }
    if (const auto chemin = valeur.find("path"); chemin != valeur.end()) {
        if (!chemin->is_string())
            return tl::unexpected("invalid type: " + std::string(chemin->type_name()) +
                                  " for \"path\", expected a string");
        // The expansion may be empty; the entry is still built and then admits nothing.
        return EntreeOuverture{EntreeChemin{
            developper_chemin(chemin->get_ref<const std::string&>(), telechargements, separateur),
            std::move(*condition)}};
    }
    return tl::unexpected(
        std::string("an opener scope entry needs a \"url\" or a \"path\" string"));
}

}  // namespace velmar::ouverture
