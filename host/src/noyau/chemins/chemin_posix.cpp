/*
 * Lexical POSIX path operations built on one split: decomposer cuts a path at "/" into views over
 * the caller's text, and the other operations rebuild it, fold "..", join pieces or pick the last
 * component from that split, never touching the disk. The names in Composants point into the
 * input, so the input must outlive them.
 */
#include "noyau/chemins/chemin_posix.hpp"
#include "noyau/chemins/remontees.hpp"

namespace velmar::chemins::posix {

Composants decomposer(std::string_view chemin) {
    Composants c;
    // The leading "/" is kept apart because splitting loses it; "//a" also counts as rooted and
    // rebuilds as "/a".
    c.racine = chemin.starts_with('/');
    std::size_t debut = 0;
    while (debut < chemin.size()) {
        std::size_t fin = chemin.find('/', debut);
        if (fin == std::string_view::npos) fin = chemin.size();
        const auto nom = chemin.substr(debut, fin - debut);
        // Empty names come from repeated or trailing slashes, so "a//b/" splits into "a" and "b".
        if (!nom.empty() && nom != ".") c.noms.push_back(nom);
        debut = fin + 1;
    }
    return c;
}

namespace {

std::string assembler(bool racine, const std::vector<std::string_view>& noms) {
    std::string sortie = racine ? "/" : "";
    for (std::size_t i = 0; i < noms.size(); ++i) {
        if (i > 0) sortie += '/';
        sortie.append(noms[i]);
    }
    return sortie;
}

}  // namespace

std::string recomposer(std::string_view chemin) {
    const auto c = decomposer(chemin);
    return assembler(c.racine, c.noms);
}

std::string normaliser(std::string_view chemin) {
    const auto c = decomposer(chemin);
    // The ".." folding is shared with the Windows rules through resoudre_remontees, given whether
    // the path is rooted.
    const auto pile = resoudre_remontees(c.noms, c.racine);
    auto sortie = assembler(c.racine, pile);
    // An empty input has no names and no root, so it gives "." rather than "".
    return sortie.empty() ? "." : sortie;
}

std::string joindre(const std::vector<std::string>& elements) {
    std::string tout;
    for (const auto& e : elements) {
        if (e.empty()) continue;
        tout += e;
        // The "/" after each element keeps "a","b" from fusing into "ab"; a later absolute element
        // does not reset the path: "a","/x" becomes "a//x", then "a/x".
        if (!e.ends_with('/')) tout += '/';
    }
    return normaliser(tout);
}

std::string resoudre(const std::vector<std::string>& elements, std::string_view dossier_courant) {
    std::string tout;
    bool absolu = false;
    // Walking from the right and stopping at the first absolute element discards everything before
    // it: {"/a","/b","c"} gives "/b/c".
    for (auto it = elements.rbegin(); it != elements.rend() && !absolu; ++it) {
        if (it->empty()) continue;
        tout = *it + "/" + tout;
        absolu = est_absolu(*it);
    }
    if (!absolu) tout = std::string(dossier_courant) + "/" + tout;
    auto sortie = normaliser(tout);
    // A relative current folder cannot make the result absolute; the root is the least wrong.
    if (!est_absolu(sortie)) sortie = normaliser("/" + sortie);
    return sortie;
}

bool est_absolu(std::string_view chemin) { return chemin.starts_with('/'); }

namespace {

// A lone "/" is kept so the root is not trimmed to "".
std::string_view sans_separateurs_finaux(std::string_view chemin) {
    while (chemin.size() > 1 && chemin.ends_with('/')) chemin.remove_suffix(1);
    return chemin;
}

std::string_view dernier_composant(std::string_view chemin) {
    chemin = sans_separateurs_finaux(chemin);
    if (chemin == "/") return {};
    const auto barre = chemin.rfind('/');
    return barre == std::string_view::npos ? chemin : chemin.substr(barre + 1);
}

}  // namespace

// The suffix is cut only when shorter than the name: ("a.txt", ".txt") gives "a", but ("a.txt",
// "a.txt") stays "a.txt".
std::string nom_base(std::string_view chemin, std::string_view suffixe) {
    auto nom = dernier_composant(chemin);
    if (!suffixe.empty() && nom.size() > suffixe.size() && nom.ends_with(suffixe))
        nom.remove_suffix(suffixe.size());
    return std::string(nom);
}

std::string nom_dossier(std::string_view chemin) {
    chemin = sans_separateurs_finaux(chemin);
    if (chemin.empty()) return ".";
    if (chemin == "/") return "/";
    const auto barre = chemin.rfind('/');
    if (barre == std::string_view::npos) return ".";
    // A slash at index 0 keeps "/" as the parent, so "/a" gives "/"; "a//b" gives "a" once the
    // doubled slash is trimmed.
    return std::string(sans_separateurs_finaux(chemin.substr(0, barre == 0 ? 1 : barre)));
}

std::string extension(std::string_view chemin) {
    const auto nom = dernier_composant(chemin);
    // ".." has no extension; a dot at index 0 as in ".bashrc" is part of the name, and "a.tar.gz"
    // gives ".gz".
    if (nom == "..") return {};
    const auto point = nom.rfind('.');
    if (point == std::string_view::npos || point == 0) return {};
    return std::string(nom.substr(point));
}

}  // namespace velmar::chemins::posix
