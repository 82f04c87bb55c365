// The update manifest as a server could send it: read, decided on, and answered to the page.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <cstdlib>

#include "noyau/mise_a_jour/manifeste.hpp"
#include "noyau/mise_a_jour/variables.hpp"
#include "noyau/mise_a_jour/verification.hpp"

namespace {

// The package address is kept in its normalised text: that text must read back as the same
// address, with nothing left to encode after its host.
void normalisee(const velmar::url::Url& adresse) {
    using velmar::mise_a_jour::texte_normalise;
    const auto texte = texte_normalise(adresse);
    const auto relue = velmar::url::Url::analyser(texte);
    if (!relue || texte_normalise(*relue) != texte) std::abort();
    for (const auto* partie : {&relue->chemin, relue->requete ? &*relue->requete : nullptr,
                               relue->fragment ? &*relue->fragment : nullptr})
        if (partie)
            for (unsigned char c : *partie)
                if (c <= 0x20 || c >= 0x7f) std::abort();
}

}  // namespace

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
    if (manifeste->platforms)
        for (const auto& [cle, p] : *manifeste->platforms) normalisee(p.url);
    if (manifeste->paquet_unique) normalisee(manifeste->paquet_unique->url);
    auto paquet = choisir_paquet(*manifeste, {"windows-x86_64-nsis", "windows-x86_64"}, false);
    if (!paquet) return 0;

    MiseAJourTrouvee trouvee;
    trouvee.version_courante = courante;
    trouvee.version = manifeste->version;
    trouvee.date = manifeste->pub_date;
    trouvee.notes = manifeste->notes;
    trouvee.brut = manifeste->brut;
    if (auto reponse = metadonnees(1, trouvee, trouvee.brut)) {
        // As the bridge would carry it.
        (void)nlohmann::json(*reponse).dump();
    }
    return 0;
}
