// The update manifest as a server could send it: read, decided on, and answered to the page.
// The reader and the package choice are held to their rules, restated plainly below.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "noyau/mise_a_jour/manifeste.hpp"
#include "noyau/mise_a_jour/variables.hpp"
#include "noyau/mise_a_jour/verification.hpp"
#include "propriete.hpp"

namespace {

using velmar::fuzz::verifier;
using Json = nlohmann::ordered_json;
using namespace velmar::mise_a_jour;

// An optional text field: absent or null is nothing, a string is itself, anything else fails.
struct Champ {
    bool valide = true;
    std::optional<std::string> texte;
};

Champ champ(const Json& objet, const char* cle) {
    const auto t = objet.find(cle);
    if (t == objet.end() || t->is_null()) return {};
    if (!t->is_string()) return {false, std::nullopt};
    return {true, t->get<std::string>()};
}

// A URL field is a text field that must also read as an address.
Champ champ_url(const Json& objet, const char* cle) {
    auto c = champ(objet, cle);
    if (c.texte && !velmar::url::Url::analyser(*c.texte)) c.valide = false;
    return c;
}

bool meme_adresse(const velmar::url::Url& lue, const std::string& texte) {
    const auto attendue = velmar::url::Url::analyser(texte);
    return attendue && texte_normalise(*attendue) == texte_normalise(lue);
}

// The manifest read from its rules: an object, no repeated field, a version (under "version",
// else "name") that is a semantic version once its leading "v"s are gone, optional notes and
// date, then either platforms (each entry a map with both an address and a signature) or a
// top-level address and signature. The top-level fields are read, and must be well typed, either
// way.
void verifier_lecture(const CorpsJson& corps,
                      const tl::expected<ManifesteMiseAJour, std::string>& lu) {
    const Json& json = corps.valeur;
    if (!json.is_object() || corps.champ_double) {
        verifier(!lu, "a manifest is one object without a repeated field");
        return;
    }
    const auto version = json.contains("version") ? json.find("version") : json.find("name");
    std::optional<velmar::version::VersionSemantique> attendue;
    if (version != json.end() && version->is_string()) {
        std::string_view t = version->get_ref<const std::string&>();
        while (t.starts_with('v')) t.remove_prefix(1);
        if (auto v = velmar::version::VersionSemantique::analyser(t)) attendue = *v;
    }
    const auto notes = champ(json, "notes");
    const auto date = champ(json, "pub_date");
    const bool date_valide = !date.texte || DateRfc3339::analyser(*date.texte).has_value();
    bool plateformes_valides = true;
    const auto plateformes = json.find("platforms");
    const bool avec_plateformes = plateformes != json.end() && !plateformes->is_null();
    if (avec_plateformes) {
        plateformes_valides = plateformes->is_object();
        if (plateformes_valides)
            for (const auto& [cle, entree] : plateformes->items()) {
                const bool carte = entree.is_object();
                const auto u = carte ? champ_url(entree, "url") : Champ{false, {}};
                const auto s = carte ? champ(entree, "signature") : Champ{false, {}};
                plateformes_valides =
                    plateformes_valides && u.valide && s.valide && u.texte && s.texte;
            }
    }
    const auto url = champ_url(json, "url");
    const auto signature = champ(json, "signature");
    const bool attendu = attendue && notes.valide && date.valide && date_valide &&
                         plateformes_valides && url.valide && signature.valide &&
                         (avec_plateformes || (url.texte && signature.texte));
    verifier(lu.has_value() == attendu, "the manifest is read exactly when its rules hold");
    if (!lu) {
        verifier(!lu.error().empty(), "a refused manifest says why");
        return;
    }

    verifier(lu->version == *attendue, "the version as written, less its leading v");
    verifier(lu->notes == notes.texte, "the notes as written");
    verifier(lu->pub_date.has_value() == date.texte.has_value() &&
                 (!date.texte || *lu->pub_date == *DateRfc3339::analyser(*date.texte)),
             "the date as written");
    verifier(lu->brut == json, "the manifest's value is kept whole");
    verifier(lu->platforms.has_value() == avec_plateformes &&
                 lu->paquet_unique.has_value() == !avec_plateformes,
             "platforms, or else one package for all");
    if (avec_plateformes) {
        verifier(lu->platforms->size() == plateformes->size(), "every platform is kept");
        for (const auto& [cle, entree] : plateformes->items()) {
            const auto p = lu->platforms->find(cle);
            verifier(p != lu->platforms->end(), "every platform key is kept");
            verifier(meme_adresse(p->second.url, entree["url"].get<std::string>()) &&
                         p->second.signature == entree["signature"].get<std::string>(),
                     "a platform's address and signature as written");
        }
    } else {
        verifier(meme_adresse(lu->paquet_unique->url, *url.texte) &&
                     lu->paquet_unique->signature == *signature.texte,
                 "the top-level address and signature as written");
    }
}

// The first platform key of the list that the manifest holds wins; a top-level package serves
// every key; a given target that is missing is named in the refusal.
void verifier_choix(const ManifesteMiseAJour& m) {
    const std::vector<std::string> cles = {"windows-x86_64-nsis", "windows-x86_64"};
    const auto choisi = choisir_paquet(m, cles, false);
    const PaquetPlateforme* attendu = nullptr;
    if (m.platforms) {
        for (const auto& cle : cles)
            if (const auto p = m.platforms->find(cle); p != m.platforms->end()) {
                attendu = &p->second;
                break;
            }
    } else {
        attendu = &*m.paquet_unique;
    }
    verifier(choisi.has_value() == (attendu != nullptr), "a package exactly when a key has one");
    if (choisi)
        verifier(texte_normalise(choisi->url) == texte_normalise(attendu->url) &&
                     choisi->signature == attendu->signature,
                 "the package of the first key present");
    else
        verifier(choisi.error() ==
                     "None of the fallback platforms `[\"windows-x86_64-nsis\", "
                     "\"windows-x86_64\"]` were found in the response `platforms` object",
                 "the refusal names the keys tried");

    if (!m.platforms) return;
    for (const auto& [cle, p] : *m.platforms) {
        const auto cible = choisir_paquet(m, {cle}, true);
        verifier(cible && cible->signature == p.signature, "a given target present is chosen");
    }
    const std::string absente = "cible-absente";
    if (!m.platforms->contains(absente)) {
        const auto cible = choisir_paquet(m, {absente}, true);
        verifier(!cible && cible.error() == "the platform `" + absente +
                                                "` was not found in the response `platforms` "
                                                "object",
                 "a given target missing is named");
    }
}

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
    verifier_lecture(*json, manifeste);
    if (!manifeste) return 0;
    verifier_choix(*manifeste);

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
