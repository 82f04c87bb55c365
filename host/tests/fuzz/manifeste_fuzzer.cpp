// The update manifest as a server could send it: read, decided on, and answered to the page.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "noyau/mise_a_jour/manifeste.hpp"
#include "noyau/mise_a_jour/verification.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    using namespace velmar::mise_a_jour;
    const std::string_view texte(reinterpret_cast<const char*>(donnees), taille);
    auto json = lire_json(texte);
    if (!json) return 0;
    auto manifeste = lire_manifeste(*json);
    if (!manifeste) return 0;

    static const auto courante = *velmar::version::VersionSemantique::analyser("1.5.27");
    (void)est_mise_a_jour(courante, manifeste->version, false);
    (void)est_mise_a_jour(courante, manifeste->version, true);
    auto paquet = choisir_paquet(*manifeste, {"windows-x86_64-nsis", "windows-x86_64"}, false);
    if (!paquet) return 0;

    MiseAJourTrouvee trouvee;
    trouvee.version_courante = courante;
    trouvee.version = manifeste->version;
    trouvee.date = manifeste->pub_date;
    trouvee.notes = manifeste->notes;
    trouvee.brut = manifeste->brut;
    if (auto reponse = metadonnees(1, trouvee)) {
        // As the bridge would carry it.
        (void)nlohmann::json(*reponse).dump();
    }
    return 0;
}
