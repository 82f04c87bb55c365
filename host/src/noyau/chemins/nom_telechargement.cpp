#include "noyau/chemins/nom_telechargement.hpp"

#include <algorithm>

#include "noyau/ressources/texte_utf8.hpp"

namespace velmar::chemins {

namespace {

constexpr std::size_t limite_min = 64;

std::size_t borner(std::size_t limite) { return std::max(limite, limite_min); }

bool suite_utf8(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The longest start of `texte` of at most `octets` bytes that ends between two characters.
std::string_view debut_entier(std::string_view texte, std::size_t octets) {
    if (texte.size() <= octets) return texte;
    std::size_t fin = octets;
    while (fin > 0 && suite_utf8(texte[fin])) --fin;
    return texte.substr(0, fin);
}

// Valid UTF-8 in, the same with C0, DEL and C1 controls as "_": the web engine and the file
// managers lose or mangle such names.
std::string sans_controles(std::string_view texte) {
    std::string sortie;
    sortie.reserve(texte.size());
    for (std::size_t i = 0; i < texte.size(); ++i) {
        const auto c = static_cast<unsigned char>(texte[i]);
        if (c < 0x20 || c == 0x7F) {
            sortie += '_';
        } else if (c == 0xC2 && i + 1 < texte.size() &&
                   static_cast<unsigned char>(texte[i + 1]) <= 0x9F) {
            sortie += '_';
            ++i;
        } else {
            sortie += static_cast<char>(c);
        }
    }
    return sortie;
}

// `nom` with `insertion` put before its extension, the part before the extension cut so that
// the whole fits in `limite` bytes. When the name must be cut, an "extension" longer than half
// the limit is no extension: the whole name is cut instead.
std::string inserer(std::string_view nom, std::string_view insertion, std::size_t limite) {
    auto point = nom.rfind('.');
    if (point == 0) point = std::string_view::npos;
    const bool cut = nom.size() + insertion.size() > limite;
    if (cut && point != std::string_view::npos && nom.size() - point > limite / 2)
        point = std::string_view::npos;
    const std::string_view extension =
        point == std::string_view::npos ? std::string_view{} : nom.substr(point);
    std::string_view tige = nom.substr(0, nom.size() - extension.size());
    if (cut) tige = debut_entier(tige, limite - insertion.size() - extension.size());
    std::string resultat(tige);
    resultat.append(insertion).append(extension);
    return resultat;
}

}  // namespace

std::string nom_telechargement(std::string_view suggere, std::size_t limite) {
    limite = borner(limite);
    const auto barre = suggere.find_last_of('/');
    if (barre != std::string_view::npos) suggere.remove_prefix(barre + 1);
    std::string nom = sans_controles(ressources::utf8_avec_remplacement(suggere));
    if (nom.size() > limite) nom = inserer(nom, "", limite);
    if (nom.empty() || nom == "." || nom == "..") return "download";
    return nom;
}

std::string variante_nom(std::string_view nom, unsigned n, std::size_t limite) {
    return inserer(nom, " (" + std::to_string(n) + ")", borner(limite));
}

}  // namespace velmar::chemins
