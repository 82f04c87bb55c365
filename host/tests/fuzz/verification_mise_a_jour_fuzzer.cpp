// A whole update check as the update servers could answer it: one to four endpoints, each failing
// to send, failing to set up, or answering a status and a body cut into arbitrary chunks (broken
// off or not, with or without some 4 MiB of leading spaces). The answer must follow the endpoint
// rules: which failure is remembered and which one ends the check, 204 answers no update, a body
// past the manifest bound ends the check with its own text, and the receiver never holds more
// than that bound.
//
// Input: one byte of options (bit 0: allowDowngrades, bit 1: a `target`, bits 2-3: the number of
// endpoints less one), then for each endpoint one byte of kind and the body up to the next 0xFF
// byte, cut into chunks at every NUL byte. Kind: bits 0-1 how it answers (0 cannot send, 1
// cannot be set up, 2 answers, 3 answers and breaks off halfway), bits 2-4 the status, bit 5
// spaces among the chunks that take the body 1 to 4 bytes past the bound, where the next byte
// says. A body at the bound exactly is left to the unit tests: reading it whole costs too much
// here.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "noyau/mise_a_jour/variables.hpp"
#include "noyau/mise_a_jour/verification.hpp"
#include "propriete.hpp"

namespace {

using namespace velmar::mise_a_jour;
using velmar::fuzz::verifier;

constexpr std::uint16_t STATUTS[] = {200, 204, 404, 500, 201, 299, 199, 300};

enum class Genre { Envoi, Construction, Reponse, Rompue };

struct Point {
    std::string adresse;
    Genre genre = Genre::Reponse;
    std::uint16_t statut = 200;
    std::vector<std::string_view> morceaux;
    std::size_t rupture = 0;  // a broken answer breaks off before this chunk
};

// The spaces put among a body's chunks: long enough to pass the bound, shared by every run.
std::string_view espaces(std::size_t taille) {
    static const std::string tampon(TAILLE_MANIFESTE_MAX + 256, ' ');
    return std::string_view(tampon).substr(0, taille);
}

// Answers each request as its endpoint says, and notes what the receiver took.
struct Serveurs final : ClientHttp {
    std::vector<Point> points;
    std::vector<RequeteHttp> requetes;
    std::size_t pris_au_plus = 0;  // the most body bytes one receiver accepted

    tl::expected<void, ErreurHttp> executer(const RequeteHttp& requete,
                                            RecepteurHttp& recepteur) override {
        requetes.push_back(requete);
        const auto trouve = std::find_if(points.begin(), points.end(), [&](const Point& p) {
            return p.adresse == requete.adresse;
        });
        verifier(trouve != points.end(), "a request to an address no endpoint names");
        const Point& p = *trouve;
        if (p.genre == Genre::Envoi)
            return tl::unexpected(
                ErreurHttp{GenreErreurHttp::Envoi, texte_erreur_envoi(p.adresse)});
        if (p.genre == Genre::Construction)
            return tl::unexpected(
                ErreurHttp{GenreErreurHttp::Construction, TEXTE_ERREUR_CONSTRUCTION});
        if (!recepteur.sur_tete({p.statut, "x", {}})) return {};
        std::size_t pris = 0;
        for (std::size_t i = 0; i < p.morceaux.size(); ++i) {
            if (p.genre == Genre::Rompue && i == p.rupture)
                return tl::unexpected(
                    ErreurHttp{GenreErreurHttp::Corps, texte_erreur_corps(p.adresse)});
            const auto m = p.morceaux[i];
            if (auto ok = recepteur.sur_morceau(
                    {reinterpret_cast<const std::uint8_t*>(m.data()), m.size()});
                !ok)
                return tl::unexpected(ErreurHttp{GenreErreurHttp::Recepteur, ok.error()});
            pris += m.size();
            pris_au_plus = std::max(pris_au_plus, pris);
        }
        if (p.genre == Genre::Rompue)
            return tl::unexpected(
                ErreurHttp{GenreErreurHttp::Corps, texte_erreur_corps(p.adresse)});
        return {};
    }
};

// What the check must answer, endpoint by endpoint. `visites`: how many endpoints it asks.
struct Attendu {
    std::optional<std::string> erreur;
    std::optional<ManifesteMiseAJour> manifeste;  // read whole; none: no update (204)
    std::size_t visites = 0;
};

Attendu attendu(const std::vector<Point>& points) {
    Attendu a;
    std::optional<std::string> retenue;
    for (const auto& p : points) {
        ++a.visites;
        if (p.genre == Genre::Envoi) {
            retenue = texte_erreur_envoi(p.adresse);
            continue;
        }
        if (p.genre == Genre::Construction) return a.erreur = TEXTE_ERREUR_CONSTRUCTION, a;
        if (p.statut < 200 || p.statut > 299) continue;
        if (p.statut == 204) return a;
        std::string corps;
        const std::size_t fin = p.genre == Genre::Rompue ? p.rupture : p.morceaux.size();
        for (std::size_t i = 0; i < p.morceaux.size(); ++i) {
            if (i == fin) return a.erreur = texte_erreur_corps(p.adresse), a;
            if (corps.size() + p.morceaux[i].size() > TAILLE_MANIFESTE_MAX)
                return a.erreur = TEXTE_MANIFESTE_TROP_GRAND, a;
            corps += p.morceaux[i];
        }
        if (p.genre == Genre::Rompue) return a.erreur = texte_erreur_corps(p.adresse), a;
        auto json = lire_json(corps);
        if (!json) return a.erreur = json.error(), a;
        auto manifeste = lire_manifeste(*json);
        if (!manifeste) {
            retenue = manifeste.error();
            continue;
        }
        a.manifeste = std::move(*manifeste);
        return a;
    }
    a.erreur = retenue ? *retenue : std::string(TEXTE_AUCUN_MANIFESTE);
    return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    if (taille < 2) return 0;
    std::string_view reste(reinterpret_cast<const char*>(donnees) + 1, taille - 1);
    const std::uint8_t options_octet = donnees[0];
    const std::size_t nombre = 1 + ((options_octet >> 2) & 3);

    Serveurs serveurs;
    auto reglages = std::make_shared<ReglagesMiseAJour>();
    for (std::size_t i = 0; i < nombre && !reste.empty(); ++i) {
        Point p;
        const auto genre = static_cast<std::uint8_t>(reste.front());
        reste.remove_prefix(1);
        p.genre = static_cast<Genre>(genre & 3);
        p.statut = STATUTS[(genre >> 2) & 7];
        std::optional<std::uint8_t> espaces_ou;
        if ((genre & 32) && !reste.empty()) {
            espaces_ou = static_cast<std::uint8_t>(reste.front());
            reste.remove_prefix(1);
        }
        const auto fin_point = reste.find('\xff');
        std::string_view corps = reste.substr(0, fin_point);
        reste.remove_prefix(fin_point == std::string_view::npos ? reste.size() : fin_point + 1);
        for (;;) {
            const auto nul = corps.find('\0');
            p.morceaux.push_back(corps.substr(0, nul));
            if (nul == std::string_view::npos) break;
            corps.remove_prefix(nul + 1);
        }
        if (espaces_ou) {
            std::size_t longueur = 0;
            for (const auto m : p.morceaux) longueur += m.size();
            const std::size_t passe = 1 + (*espaces_ou & 3);
            const std::size_t ou = (*espaces_ou >> 2) % (p.morceaux.size() + 1);
            p.morceaux.insert(p.morceaux.begin() + static_cast<std::ptrdiff_t>(ou),
                              espaces(TAILLE_MANIFESTE_MAX + passe - longueur));
        }
        p.rupture = p.morceaux.size() / 2;
        p.adresse = "https://point" + std::to_string(i) + ".test/latest.json";
        reglages->endpoints.push_back(*velmar::url::Url::analyser(p.adresse));
        serveurs.points.push_back(std::move(p));
    }

    OptionsVerification options;
    options.autoriser_retrogradation = options_octet & 1;
    if (options_octet & 2) options.cible = "windows-x86_64";
    ContexteVerification contexte;
    contexte.reglages = reglages;
    contexte.identite = {*velmar::version::VersionSemantique::analyser("1.5.27"), "Velmar",
                         "windows", "x86_64", "nsis"};
    contexte.client = &serveurs;
    const auto resultat = verifier_mise_a_jour(contexte, options);

    verifier(serveurs.pris_au_plus <= TAILLE_MANIFESTE_MAX,
             "the receiver held more than the bound");
    const auto a = attendu(serveurs.points);
    verifier(serveurs.requetes.size() == a.visites, "endpoints asked");
    for (std::size_t i = 0; i < serveurs.requetes.size(); ++i) {
        const auto& r = serveurs.requetes[i];
        verifier(r.adresse == serveurs.points[i].adresse, "endpoints asked in order");
        verifier(r.https_seulement && r.entetes.size() == 1 && r.entetes[0].first == "Accept" &&
                     r.entetes[0].second == "application/json",
                 "the manifest request");
    }

    if (a.erreur) {
        verifier(!resultat && resultat.error() == *a.erreur, "the check's failure");
        return 0;
    }
    if (!a.manifeste) {
        verifier(resultat && !*resultat, "204 answers no update");
        return 0;
    }
    // The package is chosen, and a missing one fails, whether or not the version is newer.
    const auto cles = cles_plateforme(contexte.identite, options.cible);
    const auto paquet = choisir_paquet(*a.manifeste, cles, options.cible.has_value());
    if (!paquet) {
        verifier(!resultat && resultat.error() == paquet.error(), "no package for this system");
        return 0;
    }
    verifier(resultat.has_value(), "a readable manifest with a package");
    const bool plus_recente =
        a.manifeste->version.comparer_avec_build(contexte.identite.version) > 0;
    const bool differente =
        a.manifeste->version.comparer_avec_build(contexte.identite.version) != 0;
    const bool mise_a_jour = options.autoriser_retrogradation ? differente : plus_recente;
    verifier(resultat->has_value() == mise_a_jour, "the version decides");
    if (!mise_a_jour) return 0;
    const auto& trouvee = **resultat;
    verifier(trouvee.version.comparer_avec_build(a.manifeste->version) == 0, "the offered version");
    verifier(trouvee.url_paquet == texte_normalise(paquet->url) &&
                 trouvee.signature == paquet->signature,
             "the chosen package");
    verifier(trouvee.brut == a.manifeste->brut, "the manifest kept for the answer");
    return 0;
}
