#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "noyau/autorisations/portee.hpp"
#include "noyau/ouverture/motif_glob.hpp"

namespace velmar::ouverture {

// What a scope entry asks of the program a request names (`with`), from the entry's "app".
class ConditionProgramme {
  public:
    enum class Genre {
        sans_programme,  // "app" absent: only requests that name no program
        toujours,        // true
        jamais,          // false
        programme,       // a string: `with` present and equal to it, byte for byte
    };

    // `app` is null when the entry has no "app" (a JSON null counts as absent).
    static tl::expected<ConditionProgramme, std::string> lire(const nlohmann::json* app);

    bool admet(const std::optional<std::string>& avec) const;

    Genre genre() const { return genre_; }
    const std::string& programme() const { return programme_; }

  private:
    Genre genre_ = Genre::sans_programme;
    std::string programme_;
};

// A URL entry: its compiled pattern.
struct EntreeUrl {
    MotifGlob motif;
    ConditionProgramme condition;
};

// A path entry: its pattern after folder-variable expansion, absent when the folder it names
// cannot be found (the entry then admits nothing). Compiled only when a request is checked, since
// its on-disk forms are looked up afresh each time.
struct EntreeChemin {
    std::optional<std::string> motif;
    ConditionProgramme condition;
};

// Where the downloads folder is right now, or nothing when it cannot be determined.
using SourceTelechargements = std::function<std::optional<std::string>()>;

// One entry of an opener scope in its typed form.
struct EntreeOuverture {
    std::variant<EntreeUrl, EntreeChemin> contenu;

    const EntreeUrl* url() const { return std::get_if<EntreeUrl>(&contenu); }
    const EntreeChemin* chemin() const { return std::get_if<EntreeChemin>(&contenu); }

    // Reads {"url": string} or {"path": string}, each with an optional "app". A "url" that is
    // not a valid pattern fails the read; "path" is expanded with `separateur` between components.
    static tl::expected<EntreeOuverture, std::string> lire(
        const nlohmann::json& valeur, const SourceTelechargements& telechargements,
        char separateur);
};

// Folder-variable expansion of a path entry: a first component exactly "$DOWNLOAD" becomes the
// downloads folder, escaped so that it matches only itself (nothing at all when it is unknown), any
// other first component stays as it is; the following components come after it, ".." and "." left
// out, joined with `separateur`.
// "\" and "/" both split the entry.
std::optional<std::string> developper_chemin(std::string_view entree,
                                             const SourceTelechargements& telechargements,
                                             char separateur);

}  // namespace velmar::ouverture

// The opener's scopes as the access list reads them. Defined by the platform layer, which knows
// where this system keeps the downloads folder and which separator it uses.
template <>
struct velmar::autorisations::LecturePortee<velmar::ouverture::EntreeOuverture> {
    static tl::expected<velmar::ouverture::EntreeOuverture, std::string> lire(
        const nlohmann::json& valeur);
};
