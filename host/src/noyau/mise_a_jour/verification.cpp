/*
 * Runs one update check. construire_options validates the caller's arguments into an
 * OptionsVerification. verifier_mise_a_jour tries the configured endpoints in turn, fills their
 * placeholders, reads the body through RecepteurManifeste and keeps the first manifest that
 * parses. It then compares versions with est_mise_a_jour and picks the platform package with
 * choisir_paquet, giving the found update or nullopt. metadonnees turns a found update into the
 * page's JSON answer, with the raw manifest passed beside it.
 */
#include "noyau/mise_a_jour/verification.hpp"

#include "noyau/mise_a_jour/entetes.hpp"
#include "noyau/mise_a_jour/variables.hpp"

namespace velmar::mise_a_jour {
namespace {

// Keeps a 2xx body; anything else is not wanted (204 has none to read).
class RecepteurManifeste final : public RecepteurHttp {
  public:
    // Returning false declines the body, but statut is kept so the caller can still tell a non-2xx
    // status from a 204.
    bool sur_tete(const TeteReponse& tete) override {
        statut = tete.statut;
        return statut >= 200 && statut <= 299 && statut != 204;
    }
    // The chunk size is compared with the remaining room rather than adding sizes, so nothing
    // overflows. For example, with 10 bytes of room left, an 11-byte chunk fails.
    tl::expected<void, std::string> sur_morceau(std::span<const std::uint8_t> morceau) override {
        // Reading stops here: the rest of such a body is never fetched.
        if (morceau.size() > TAILLE_MANIFESTE_MAX - corps.size())
            return tl::make_unexpected(TEXTE_MANIFESTE_TROP_GRAND);
        corps.append(reinterpret_cast<const char*>(morceau.data()), morceau.size());
        return {};
    }

    // Stays 0 until sur_tete runs; verifier_mise_a_jour reads it after the request to decide what
    // the endpoint gave.
    std::uint16_t statut = 0;
    std::string corps;
};

// Example: keys a and b give ["a", "b"], and no keys give [].
std::string liste_cles(const std::vector<std::string>& cles) {
    std::string texte = "[";
    for (std::size_t i = 0; i < cles.size(); ++i) {
        if (i) texte += ", ";
        texte += "\"" + cles[i] + "\"";
    }
    return texte + "]";
}

}  // namespace

tl::expected<OptionsVerification, std::string> construire_options(
    std::optional<std::vector<EnteteHttp>> headers, std::optional<std::uint64_t> timeout,
    std::optional<std::string> proxy, std::optional<std::string> target,
    std::optional<bool> allow_downgrades) {
    OptionsVerification options;
    if (headers) {
        // A header validation error is returned as it is, and the later arguments are not
        // examined.
        auto valides = valider_entetes(std::move(*headers));
        if (!valides) return tl::unexpected(valides.error());
        options.entetes = std::move(*valides);
    }
    if (timeout) {
        // Beyond what a duration can hold, the limit is as good as none.
        if (*timeout <= static_cast<std::uint64_t>(std::chrono::milliseconds::max().count()))
            options.delai = std::chrono::milliseconds(static_cast<std::int64_t>(*timeout));
    }
    if (proxy) {
        // The proxy only has to parse; the text as given is stored, not the parsed form.
        if (auto adresse = url::Url::analyser(*proxy); !adresse)
            return tl::unexpected(adresse.error());
        options.proxy = std::move(*proxy);
    }
    options.cible = std::move(target);
    options.autoriser_retrogradation = allow_downgrades.value_or(false);
    return options;
}

bool est_mise_a_jour(const version::VersionSemantique& courante,
                     const version::VersionSemantique& offerte, bool autoriser_retrogradation) {
    const auto ordre = offerte.comparer_avec_build(courante);
    // With downgrades allowed, any offered version that compares unequal is an update; otherwise
    // only a strictly greater one. For example, 1.2.0 offered to 1.3.0 counts only when downgrades
    // are allowed.
    return autoriser_retrogradation ? ordre != 0 : ordre > 0;
}

tl::expected<PaquetPlateforme, std::string> choisir_paquet(const ManifesteMiseAJour& manifeste,
                                                           const std::vector<std::string>& cles,
                                                           bool cible_donnee) {
    // With a platforms map, the keys are tried in order. Without one, a top-level package answers
    // the first key at once. With neither, or with no keys, the loop falls through to an error.
    for (const auto& cle : cles) {
        if (manifeste.platforms) {
            if (const auto trouve = manifeste.platforms->find(cle);
                trouve != manifeste.platforms->end())
                return trouve->second;
        } else if (manifeste.paquet_unique) {
            return *manifeste.paquet_unique;
        }
    }
    // With a target given, only the first key is named; otherwise every fallback key is listed.
    if (cible_donnee)
        return tl::make_unexpected("the platform `" +
                                   (cles.empty() ? std::string() : cles.front()) +
                                   "` was not found in the response `platforms` object");
    return tl::make_unexpected("None of the fallback platforms `" + liste_cles(cles) +
                               "` were found in the response `platforms` object");
}

tl::expected<std::optional<MiseAJourTrouvee>, std::string> verifier_mise_a_jour(
    const ContexteVerification& contexte, const OptionsVerification& options) {
    const ReglagesMiseAJour& reglages = *contexte.reglages;
    // Both of these failures come before any request is sent.
    if (reglages.endpoints.empty()) return tl::unexpected(TEXTE_AUCUN_POINT);
    if (contexte.controler_executable) {
        if (auto ok = contexte.controler_executable(); !ok) return tl::unexpected(ok.error());
    }

    RequeteHttp requete;
    requete.entetes = options.entetes;
    accepter_par_defaut(requete.entetes, "application/json");
    requete.delai = options.delai;
    requete.proxy = options.proxy;
    // HTTPS is required unless the dangerous insecure-transport setting is on.
    requete.https_seulement = !reglages.dangerous_insecure_transport_protocol;
    requete.accepter_certificats_invalides = reglages.dangerous_accept_invalid_certs;
    requete.accepter_noms_hote_invalides = reglages.dangerous_accept_invalid_hostnames;

    std::optional<std::string> erreur_retenue;
    std::optional<ManifesteMiseAJour> manifeste;
    for (const auto& point : reglages.endpoints) {
        // The endpoint is normalised first so that its placeholders take the encoded spelling
        // remplacer_variables searches. It is then parsed and normalised again, because the
        // substituted values may need encoding.
        auto adresse = url::Url::analyser(
            remplacer_variables(texte_normalise(point), contexte.identite, options.cible));
        // An endpoint that does not parse after substitution fails the whole check instead of
        // moving on to the next.
        if (!adresse) return tl::unexpected(adresse.error());
        requete.adresse = texte_normalise(*adresse);

        RecepteurManifeste recepteur;
        if (auto envoi = contexte.client->executer(requete, recepteur); !envoi) {
            // Only a sending failure moves on to the next endpoint, remembering its text; any
            // other HTTP error ends the check.
            if (envoi.error().genre != GenreErreurHttp::Envoi)
                return tl::unexpected(envoi.error().texte);
            erreur_retenue = envoi.error().texte;
            continue;
        }
        // A non-2xx status skips the endpoint without recording anything, so an error remembered
        // from an earlier endpoint still stands.
        if (recepteur.statut < 200 || recepteur.statut > 299) continue;
        // 204 means no update and ends the check without trying the remaining endpoints.
        if (recepteur.statut == 204) return std::optional<MiseAJourTrouvee>{};

        auto json = lire_json(recepteur.corps);
        // Unparsable JSON is fatal, while valid JSON that is not a manifest only moves on to the
        // next endpoint.
        if (!json) return tl::unexpected(json.error());
        auto lu = lire_manifeste(*json);
        if (!lu) {
            erreur_retenue = lu.error();
            continue;
        }
        // A success clears errors left by earlier endpoints.
        erreur_retenue.reset();
        manifeste = std::move(*lu);
        break;
    }
    // The most recently remembered error wins over the generic text. If every endpoint answered
    // non-2xx, TEXTE_AUCUN_MANIFESTE is returned.
    if (erreur_retenue) return tl::unexpected(*erreur_retenue);
    if (!manifeste) return tl::unexpected(TEXTE_AUCUN_MANIFESTE);

    const bool mise_a_jour = est_mise_a_jour(contexte.identite.version, manifeste->version,
                                             options.autoriser_retrogradation);
    // The package is chosen even when there is no update, so a manifest lacking this platform is
    // an error rather than a quiet no-update.
    auto paquet = choisir_paquet(*manifeste, cles_plateforme(contexte.identite, options.cible),
                                 options.cible.has_value());
    if (!paquet) return tl::unexpected(paquet.error());
    if (!mise_a_jour) return std::optional<MiseAJourTrouvee>{};

    MiseAJourTrouvee trouvee;
    trouvee.version_courante = contexte.identite.version;
    trouvee.version = manifeste->version;
    trouvee.date = manifeste->pub_date;
    trouvee.notes = manifeste->notes;
    trouvee.brut = std::move(manifeste->brut);
    // The package URL is normalised like the endpoints, but no placeholders are replaced in it.
    trouvee.url_paquet = texte_normalise(paquet->url);
    trouvee.signature = std::move(paquet->signature);
    trouvee.nom_application = contexte.identite.nom_application;
    trouvee.reglages = contexte.reglages;
    trouvee.entetes = options.entetes;
    trouvee.proxy = options.proxy;
    trouvee.arguments_demarrage = contexte.arguments_demarrage;
    trouvee.arguments_installateur = reglages.windows.installer_args;
    return std::optional<MiseAJourTrouvee>(std::move(trouvee));
}

tl::expected<nlohmann::ordered_json, std::string> metadonnees(std::uint32_t rid,
                                                              const MiseAJourTrouvee& trouvee,
                                                              nlohmann::ordered_json brut) {
    nlohmann::ordered_json date = nullptr;
    if (trouvee.date) {
        auto texte = trouvee.date->formater();
        // A date that cannot be formatted fails the whole answer rather than being sent as null.
        if (!texte) return tl::make_unexpected("Failed to format date");
        date = *texte;
    }
    // ordered_json keeps keys in insertion order, which fixes the field order of the answer.
    nlohmann::ordered_json reponse = nlohmann::ordered_json::object();
    reponse["rid"] = rid;
    reponse["currentVersion"] = trouvee.version_courante.texte();
    reponse["version"] = trouvee.version.texte();
    reponse["date"] = std::move(date);
    reponse["body"] = trouvee.notes ? nlohmann::ordered_json(*trouvee.notes) : nullptr;
    reponse["rawJson"] = std::move(brut);
    return reponse;
}

}  // namespace velmar::mise_a_jour
