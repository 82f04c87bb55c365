#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace velmar::ouverture {

// The system's message for an errno value, then " (os error <code>)".
std::string texte_erreur_systeme(int code);

// The on-disk form of a path pattern: the longest leading part of it that exists, made canonical
// (absolute, every link resolved), with the remaining components appended. Nothing when no part
// exists or the existing part cannot be made canonical.
std::optional<std::string> forme_canonique_motif(std::string_view motif);

// The requested path as the scope sees it: a symbolic link is replaced by its target (one level,
// a relative target read from the link's folder), the result made canonical when it exists, then
// rebuilt from its components. Nothing when the link or the canonical form cannot be read, or
// when the path holds a NUL byte (the system would read a shorter path than the one checked).
std::optional<std::string> resoudre_chemin_demande(std::string_view chemin);

// What a resolved path named when the scope looked at it.
struct Identite {
    dev_t peripherique;
    ino_t noeud;
};
struct CheminResolu {
    std::string chemin;                // as resoudre_chemin_demande gives it
    std::optional<Identite> identite;  // nothing when nothing was there
};

// resoudre_chemin_demande, and the identity of what the result names right then.
std::optional<CheminResolu> resoudre_et_relever(std::string_view demande);

// Why a checked path may no longer be opened: it changed since the check (`change`), or the
// system's error code when there is nothing there and there was nothing at the check either.
enum class EtatControle : int { change = -1 };

// Called right before the path is handed on: the same file or folder is still there under the
// same canonical path, and it is not a link. What the handler does with the path later is out of
// reach; this only closes the window between the check and the launch.
tl::expected<void, EtatControle> verifier_inchange(const CheminResolu& resolu);

// The one seam of opening: starts arguments[0] (looked up in PATH when it holds no "/") with the
// arguments as they are, never through a shell, and returns without waiting for it.
using Lanceur = std::function<tl::expected<void, std::string>(const std::vector<std::string>&)>;

// posix_spawnp, then a detached thread that reaps the child when it ends, so none is left as a
// zombie. A spawn failure gives texte_erreur_systeme of its code.
tl::expected<void, std::string> lancer_detache(const std::vector<std::string>& arguments);

// The other seam: hands a URL (`url` true) or an existing path to the program the desktop
// associates with it, and fails at once when there is none.
using GestionnaireDefaut =
    std::function<tl::expected<void, std::string>(const std::string& cible, bool url)>;

// Hands a URL to its handler (`defaut`), or to `avec` as its single argument. The text goes as
// it was received; the URL scope only admits texts that begin with a scheme, so it is never read
// as an option.
tl::expected<void, std::string> ouvrir_url(const std::string& url,
                                           const std::optional<std::string>& avec,
                                           const Lanceur& lanceur,
                                           const GestionnaireDefaut& defaut);

// Hands a file or folder to the desktop's handler (`defaut`: a folder opens in the file manager),
// or to `avec` as its single argument. The path goes in absolute form, so one that begins with
// "-" cannot be read as an option. Without `avec` a path that does not exist fails at once with
// the system's message ("No such file or directory (os error 2)").
tl::expected<void, std::string> ouvrir_chemin(const std::string& chemin,
                                              const std::optional<std::string>& avec,
                                              const Lanceur& lanceur,
                                              const GestionnaireDefaut& defaut);

}  // namespace velmar::ouverture
