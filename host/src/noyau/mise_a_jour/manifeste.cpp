/*
 * Reads an update server's JSON reply in two steps. lire_json first refuses text that is nested
 * too deeply, using a plain character scan. It then parses the text with a callback that feeds
 * SuiviDoublons, which records the first repeated key among the fields the manifest reads.
 * lire_manifeste checks that result and builds a ManifesteMiseAJour holding the parsed version,
 * the optional notes and date, and either a per-platform table or a single url and signature.
 */
#include "noyau/mise_a_jour/manifeste.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "noyau/mise_a_jour/lecture_json.hpp"

namespace velmar::mise_a_jour {
namespace {

using Json = nlohmann::ordered_json;

// The top-level names watched for duplicates; "name" is counted as "version" because it is read as
// that field's alias.
constexpr std::array<std::string_view, 6> CHAMPS = {"version",   "notes", "pub_date",
                                                    "platforms", "url",   "signature"};

// Nesting depth of a JSON text, strings skipped; stops counting once past the limit.
bool trop_profond(std::string_view texte) {
    std::size_t profondeur = 0;
    bool dans_chaine = false;
    for (std::size_t i = 0; i < texte.size(); ++i) {
        const char c = texte[i];
        if (dans_chaine) {
            // A backslash skips the next character, so an escaped quote does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                dans_chaine = false;
        } else if (c == '"') {
            dans_chaine = true;
        } else if (c == '[' || c == '{') {
            if (++profondeur > PROFONDEUR_JSON_MAX) return true;
        } else if ((c == ']' || c == '}') && profondeur > 0) {
            --profondeur;
        }
    }
    return false;
}

// Follows the parser through the document to see repeated keys, which the value alone hides.
struct SuiviDoublons {
    // One open container: whether it is an object, the key it sits under in its parent, the key
    // read most recently inside it, and the watched keys seen so far.
    struct Cadre {
        bool objet = false;
        std::string nom;  // key under which this container sits in its parent
        std::string cle_courante;
        std::vector<std::string> vues;
    };
    std::vector<Cadre> pile;
    std::optional<std::string> doublon;

    void noter(Cadre& cadre, std::string cle) {
        if (std::find(cadre.vues.begin(), cadre.vues.end(), cle) != cadre.vues.end()) {
            // Only the first duplicate is kept; later ones do not replace it.
            if (!doublon) doublon = std::move(cle);
        } else {
            cadre.vues.push_back(std::move(cle));
        }
    }

    void cle(const std::string& cle) {
        if (pile.empty()) return;
        auto& haut = pile.back();
        haut.cle_courante = cle;
        if (!haut.objet) return;
        // Depth 1 is the top-level object, where only the CHAMPS names are tracked. Example:
        // {"version":"1","name":"2"} notes "version" twice and reports it as a duplicate.
        if (pile.size() == 1) {
            const std::string canonique = cle == "name" ? "version" : cle;
            if (std::find(CHAMPS.begin(), CHAMPS.end(), canonique) != CHAMPS.end())
                noter(haut, canonique);
        } else if (pile.size() == 3 && pile[0].objet && pile[1].objet &&
                   pile[1].nom == "platforms" && (cle == "url" || cle == "signature")) {
            noter(haut, cle);
        }
    }

    void ouvrir(bool objet) {
        Cadre cadre;
        cadre.objet = objet;
        // The child takes its parent's latest key as its name, which is how the "platforms" level
        // is recognised in cle.
        if (!pile.empty()) cadre.nom = pile.back().cle_courante;
        pile.push_back(std::move(cadre));
    }
    void fermer() {
        if (!pile.empty()) pile.pop_back();
    }
};

template <class T>
using Resultat = tl::expected<T, std::string>;

Resultat<std::optional<std::string>> texte_optionnel(const Json& objet, const char* cle) {
    const auto trouve = objet.find(cle);
    // A missing key and an explicit null both give an empty optional; any other value that is not
    // a string is a type error.
    if (trouve == objet.end() || trouve->is_null()) return std::optional<std::string>{};
    if (!trouve->is_string()) return tl::unexpected(json_lu::type_invalide(*trouve, "a string"));
    return std::optional<std::string>(trouve->get<std::string>());
}

Resultat<std::optional<url::Url>> url_optionnelle(const Json& objet, const char* cle) {
    auto texte = texte_optionnel(objet, cle);
    if (!texte) return tl::unexpected(texte.error());
    if (!*texte) return std::optional<url::Url>{};
    auto adresse = url::Url::analyser(**texte);
    if (!adresse) return tl::unexpected(adresse.error());
    return std::optional<url::Url>(std::move(*adresse));
}

Resultat<PaquetPlateforme> lire_entree(const Json& entree) {
    if (!entree.is_object()) return tl::unexpected(json_lu::type_invalide(entree, "a map"));
    auto adresse = url_optionnelle(entree, "url");
    if (!adresse) return tl::unexpected(adresse.error());
    auto signature = texte_optionnel(entree, "signature");
    if (!signature) return tl::unexpected(signature.error());
    // Type errors on both fields are reported before any missing field, so a url of the wrong type
    // is reported before a missing signature.
    if (!*adresse) return tl::unexpected(json_lu::champ_manquant("url"));
    if (!*signature) return tl::unexpected(json_lu::champ_manquant("signature"));
    return PaquetPlateforme{std::move(**adresse), std::move(**signature)};
}

}  // namespace

tl::expected<CorpsJson, std::string> lire_json(std::string_view corps) {
    // Depth is checked on the raw text first, so a body nested too deeply gets the same message as
    // text that does not parse.
    if (trop_profond(corps)) return tl::unexpected(TEXTE_CORPS_NON_JSON);
    SuiviDoublons suivi;
    Json::parser_callback_t rappel = [&suivi](int, Json::parse_event_t evenement, Json& lu) {
        switch (evenement) {
            case Json::parse_event_t::object_start:
                suivi.ouvrir(true);
                break;
            case Json::parse_event_t::array_start:
                suivi.ouvrir(false);
                break;
            case Json::parse_event_t::object_end:
            case Json::parse_event_t::array_end:
                suivi.fermer();
                break;
            case Json::parse_event_t::key:
                if (lu.is_string()) suivi.cle(lu.get_ref<const std::string&>());
                break;
            case Json::parse_event_t::value:
                break;
        }
        // The callback always returns true, so nothing is dropped from the parsed value; it only
        // watches.
        return true;
    };
    CorpsJson resultat;
    // With exceptions off, malformed text gives a discarded value instead of throwing.
    resultat.valeur = Json::parse(corps.begin(), corps.end(), rappel, /*allow_exceptions=*/false);
    if (resultat.valeur.is_discarded()) return tl::unexpected(TEXTE_CORPS_NON_JSON);
    resultat.champ_double = std::move(suivi.doublon);
    return resultat;
}

tl::expected<ManifesteMiseAJour, std::string> lire_manifeste(const CorpsJson& corps) {
    const Json& json = corps.valeur;
    if (!json.is_object()) return tl::unexpected(json_lu::type_invalide(json, "a map"));
    // A duplicate fails the manifest before any field is read, even when every field would
    // otherwise be valid.
    if (corps.champ_double) return tl::unexpected(json_lu::champ_double(*corps.champ_double));

    ManifesteMiseAJour manifeste;
    // "version" wins when both keys are present, and "name" is used only without it. Leading v's
    // are then stripped, so "vv1.2.3" is read as "1.2.3".
    const auto version = json.contains("version") ? json.find("version") : json.find("name");
    if (version == json.end()) return tl::unexpected(json_lu::champ_manquant("version"));
    if (!version->is_string()) return tl::unexpected(json_lu::type_invalide(*version, "a string"));
    std::string_view texte_version = version->get_ref<const std::string&>();
    while (texte_version.starts_with('v')) texte_version.remove_prefix(1);
    auto lue = version::VersionSemantique::analyser(texte_version);
    if (!lue) return tl::unexpected(lue.error());
    manifeste.version = std::move(*lue);

    auto notes = texte_optionnel(json, "notes");
    if (!notes) return tl::unexpected(notes.error());
    manifeste.notes = std::move(*notes);

    auto date = texte_optionnel(json, "pub_date");
    if (!date) return tl::unexpected(date.error());
    if (*date) {
        auto instant = DateRfc3339::analyser(**date);
        if (!instant)
            return tl::make_unexpected("invalid value for `pub_date`: " + instant.error());
        manifeste.pub_date = *instant;
    }

    if (const auto plateformes = json.find("platforms");
        plateformes != json.end() && !plateformes->is_null()) {
        if (!plateformes->is_object())
            return tl::unexpected(json_lu::type_invalide(*plateformes, "a map"));
        std::map<std::string, PaquetPlateforme> entrees;
        // Entries are read in document order, and the first bad entry fails the whole manifest;
        // the map then keeps the entries sorted by key.
        for (const auto& [cle, valeur] : plateformes->items()) {
            auto entree = lire_entree(valeur);
            if (!entree) return tl::unexpected(entree.error());
            entrees.insert_or_assign(cle, std::move(*entree));
        }
        manifeste.platforms = std::move(entrees);
    }

    // The top-level url and signature are read and type-checked even when platforms is present,
    // though they are only used without it.
    auto adresse = url_optionnelle(json, "url");
    if (!adresse) return tl::unexpected(adresse.error());
    auto signature = texte_optionnel(json, "signature");
    if (!signature) return tl::unexpected(signature.error());
    // A null platforms counts as absent, so in that case the single-package fields are required.
    if (!manifeste.platforms) {
        if (!*adresse)
            return tl::make_unexpected("the `url` field was not set on the updater response");
        if (!*signature)
            return tl::make_unexpected("the `signature` field was not set on the updater response");
        manifeste.paquet_unique = PaquetPlateforme{std::move(**adresse), std::move(**signature)};
    }

    // The whole document is kept alongside the parsed fields, extra keys included.
    manifeste.brut = json;
    return manifeste;
}

}  // namespace velmar::mise_a_jour
