/*
 * Decides whether the opener may open a URL or a path. URLs are matched directly against the URL
 * entries of the deny list and then the allow list, and each entry must also admit the requested
 * program. For paths, each pattern is first expanded into its written forms for the system
 * (formes_motif_posix or formes_motif_windows) and compiled into an EnsembleMotifs.
 * chemin_autorise then checks the resolved path against the deny set, the allow set and the allow
 * list's conditions, with deny checked first.
 */
#include "noyau/ouverture/decision.hpp"

#include <algorithm>

#include "noyau/chemins/chemin_posix.hpp"
#include "noyau/chemins/chemin_windows.hpp"

namespace velmar::ouverture {

namespace {

std::string texte_refus(std::string_view debut, std::string_view cible,
                        const std::optional<std::string>& avec) {
    std::string texte(debut);
    texte.append(cible);
    if (avec) texte.append(" with ").append(*avec);
    return texte;
}

bool une_url_correspond(std::string_view url, const std::optional<std::string>& avec,
                        const EntreesOuverture& entrees) {
    const auto options = OptionsMotif::url();
    for (const auto& e : entrees) {
        const auto* u = e.url();
        // An entry counts only when it is a URL entry, its condition admits avec and its pattern
        // matches; path entries are ignored here.
        if (u && u->condition.admet(avec) && u->motif.correspond(url, options)) return true;
    }
    return false;
}

void ajouter_distinct(std::vector<std::string>& formes, std::string forme) {
    // A linear search is enough, since a forms list holds at most three entries; the first
    // occurrence keeps its place.
    if (std::find(formes.begin(), formes.end(), forme) == formes.end())
        formes.push_back(std::move(forme));
}

// ASCII letters only, whatever the locale.
bool lettre(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::string texte_refus_url(std::string_view url, const std::optional<std::string>& avec) {
    return texte_refus("Not allowed to open url ", url, avec);
}

std::string texte_refus_chemin(std::string_view chemin, const std::optional<std::string>& avec) {
    return texte_refus("Not allowed to open path ", chemin, avec);
}

bool url_autorisee(std::string_view url, const std::optional<std::string>& avec,
                   const PorteeOuverture& portee) {
    if (une_url_correspond(url, avec, portee.refuses)) return false;
    return une_url_correspond(url, avec, portee.autorises);
}

std::vector<std::string> motifs_chemin(const EntreesOuverture& entrees) {
    std::vector<std::string> motifs;
    for (const auto& e : entrees) {
        const auto* c = e.chemin();
        if (c && c->motif) motifs.push_back(*c->motif);
    }
    return motifs;
}

std::vector<std::string> formes_motif_posix(std::string_view motif,
                                            const std::optional<std::string>& canonique) {
    std::vector<std::string> formes;
    formes.push_back(chemins::posix::recomposer(motif));
    if (canonique) ajouter_distinct(formes, *canonique);
    return formes;
}

std::vector<std::string> formes_motif_windows(std::string_view motif,
                                              const std::optional<std::string>& canonique) {
    std::vector<std::string> formes;
    auto ecrit = chemins::windows::recomposer(motif);
    // Example: "\\?\C:\a" also enters as "C:\a". "\\?\UNC\…" has no drive colon at index 5 and
    // stays single.
    if (ecrit.size() >= 6 && ecrit.starts_with("\\\\?\\") && lettre(ecrit[4]) && ecrit[5] == ':')
        formes.push_back(ecrit.substr(4));
    // The rebuilt form goes to the front only after the stripped form was taken from it, giving
    // the order rebuilt, stripped, canonical.
    formes.insert(formes.begin(), std::move(ecrit));
    if (canonique) ajouter_distinct(formes, *canonique);
    return formes;
}

tl::expected<EnsembleMotifs, std::string> EnsembleMotifs::compiler(
    const std::vector<std::string>& formes) {
    EnsembleMotifs ensemble;
    for (const auto& forme : formes) {
        if (!utf8_valide(forme)) continue;
        auto motif = MotifGlob::compiler(forme);
        // The first form that fails to compile fails the set, and the patterns already compiled
        // are dropped.
        if (!motif) return tl::unexpected(std::move(motif.error()));
        ensemble.motifs_.push_back(std::move(*motif));
    }
    return ensemble;
}

bool EnsembleMotifs::correspond(std::string_view texte, const OptionsMotif& options) const {
    // An empty set matches nothing, so an empty allow set refuses every path.
    return std::any_of(motifs_.begin(), motifs_.end(),
                       [&](const MotifGlob& m) { return m.correspond(texte, options); });
}

bool chemin_autorise(const std::optional<std::string>& chemin_resolu,
                     const std::optional<std::string>& avec, const EnsembleMotifs& autorises,
                     const EnsembleMotifs& refuses, const EntreesOuverture& entrees_autorisees,
                     const OptionsMotif& options) {
    // An unresolved path is refused before any pattern is tried.
    if (!chemin_resolu) return false;
    if (refuses.correspond(*chemin_resolu, options)) return false;
    if (!autorises.correspond(*chemin_resolu, options)) return false;
    // Allow entries are checked here only for their condition, since the allow set already covered
    // their patterns; any one admitting avec is enough.
    return std::any_of(entrees_autorisees.begin(), entrees_autorisees.end(),
                       [&](const EntreeOuverture& e) {
                           const auto* c = e.chemin();
                           return c && c->condition.admet(avec);
                       });
}

}  // namespace velmar::ouverture
