#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "noyau/autorisations/portee.hpp"
#include "noyau/ouverture/entree_ouverture.hpp"
#include "noyau/ouverture/motif_glob.hpp"

namespace velmar::ouverture {

using EntreesOuverture = autorisations::ListeEntrees<EntreeOuverture>;
using PorteeOuverture = autorisations::PorteeCommande<EntreeOuverture>;

// "Not allowed to open url <url>[ with <programme>]"
std::string texte_refus_url(std::string_view url, const std::optional<std::string>& avec);
// "Not allowed to open path <chemin>[ with <programme>]"
std::string texte_refus_chemin(std::string_view chemin, const std::optional<std::string>& avec);

// A URL is refused when a URL entry of the deny list matches it and admits `avec`; otherwise it
// is allowed when a URL entry of the allow list does. The text is matched exactly as received.
bool url_autorisee(std::string_view url, const std::optional<std::string>& avec,
                   const PorteeOuverture& portee);

// The patterns of the path entries that have one, in order.
std::vector<std::string> motifs_chemin(const EntreesOuverture& entrees);

// The forms under which one path pattern enters a pattern set on a POSIX system: the pattern
// rebuilt from its components, then its on-disk form (`canonique`, the longest existing leading
// part made canonical with the rest appended) when one was found and differs.
std::vector<std::string> formes_motif_posix(std::string_view motif,
                                            const std::optional<std::string>& canonique);

// The same on Windows: the pattern rebuilt with "\", the same without "\\?\" when it starts with
// that prefix and a drive, then the canonical form (which Windows gives in the "\\?\" form).
std::vector<std::string> formes_motif_windows(std::string_view motif,
                                              const std::optional<std::string>& canonique);

// The compiled patterns of one pattern set, built afresh for every request.
class EnsembleMotifs {
  public:
    // A form that is not UTF-8 could only meet a text that is not UTF-8 either, and such a text
    // matches nothing: it is left out rather than failing the request. Any other form that does
    // not compile fails the whole set.
    static tl::expected<EnsembleMotifs, std::string> compiler(
        const std::vector<std::string>& formes);

    bool correspond(std::string_view texte, const OptionsMotif& options) const;
    const std::vector<MotifGlob>& motifs() const { return motifs_; }

  private:
    std::vector<MotifGlob> motifs_;
};

// The decision on a requested path once it has been resolved (`chemin_resolu` empty when its link
// or canonical form could not be read): refused when the deny set matches, else allowed when the
// allow set matches and some path entry of the allow list admits `avec`. `options` are those of
// the file system the path lives on.
bool chemin_autorise(const std::optional<std::string>& chemin_resolu,
                     const std::optional<std::string>& avec, const EnsembleMotifs& autorises,
                     const EnsembleMotifs& refuses, const EntreesOuverture& entrees_autorisees,
                     const OptionsMotif& options = OptionsMotif::chemin());

}  // namespace velmar::ouverture
