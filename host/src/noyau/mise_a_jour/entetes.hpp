#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

namespace velmar::mise_a_jour {

// A header name must be an HTTP token; a value may hold no control character but tab, so no
// page-given pair can split a request line or add headers of its own.
tl::expected<void, std::string> valider_entete(std::string_view nom, std::string_view valeur);

tl::expected<std::vector<std::pair<std::string, std::string>>, std::string> valider_entetes(
    std::vector<std::pair<std::string, std::string>> paires);

bool meme_nom_entete(std::string_view a, std::string_view b);

// Adds "Accept: <type>" unless the headers already carry an Accept header.
void accepter_par_defaut(std::vector<std::pair<std::string, std::string>>& entetes,
                         std::string_view type);

}  // namespace velmar::mise_a_jour
