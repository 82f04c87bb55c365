#include "noyau/ouverture/entree_ouverture.hpp"
#include "plateforme/posix/chemins/dossiers.hpp"

// The downloads folder is looked up once, when the scope is first read; the typed entries then
// keep it for the life of the process, even if the user moves the folder afterwards.
tl::expected<velmar::ouverture::EntreeOuverture, std::string> velmar::autorisations::LecturePortee<
    velmar::ouverture::EntreeOuverture>::lire(const nlohmann::json& valeur) {
    return ouverture::EntreeOuverture::lire(valeur, &chemins::dossier_telechargements, '/');
}
