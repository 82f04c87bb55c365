#include "noyau/pont/arguments.hpp"

namespace velmar::pont {

std::string texte_arguments_invalides(std::string_view cle, std::string_view commande,
                                      std::string_view message) {
    std::string texte = "invalid args `";
    texte.append(cle).append("` for command `").append(commande).append("`: ").append(message);
    return texte;
}

}  // namespace velmar::pont
