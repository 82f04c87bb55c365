#include "noyau/chemins/nom_telechargement.hpp"

namespace velmar::chemins {

std::string nom_telechargement(std::string_view suggere) {
    const auto barre = suggere.find_last_of('/');
    if (barre != std::string_view::npos) suggere.remove_prefix(barre + 1);
    if (suggere.empty() || suggere == "." || suggere == "..") return "download";
    return std::string(suggere);
}

std::string variante_nom(std::string_view nom, unsigned n) {
    const std::string numero = " (" + std::to_string(n) + ")";
    const auto point = nom.rfind('.');
    if (point == std::string_view::npos || point == 0) return std::string(nom) + numero;
    return std::string(nom.substr(0, point)) + numero + std::string(nom.substr(point));
}

}  // namespace velmar::chemins
