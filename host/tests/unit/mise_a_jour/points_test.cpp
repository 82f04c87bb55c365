// The endpoint loop of a check, with a scripted client: which failure is remembered, which one
// ends the check at once.
#include <gtest/gtest.h>

#include <map>

#include "noyau/mise_a_jour/verification.hpp"

namespace velmar::mise_a_jour {
namespace {

// Either a transport error, or a status with a body. The status in a failure is never read.
struct Reponse {
    std::optional<ErreurHttp> erreur;
    std::uint16_t statut = 200;
    std::string corps;
};

Reponse rep(std::uint16_t statut, std::string corps = {}) {
    return {std::nullopt, statut, std::move(corps)};
}
Reponse echec(GenreErreurHttp genre, std::string texte) {
    return {ErreurHttp{genre, std::move(texte)}, 0, {}};
}

// Each request is recorded, then the answer scripted for its exact address is replayed.
// reponses.at throws on an unscripted address, so every address a check asks for must be scripted.
// If sur_tete returns false the body is skipped and the call still succeeds. An empty body is
// never delivered, and the body otherwise arrives as one chunk.
class ClientScripte final : public ClientHttp {
  public:
    std::map<std::string, Reponse> reponses;
    std::vector<RequeteHttp> requetes;

    tl::expected<void, ErreurHttp> executer(const RequeteHttp& requete,
                                            RecepteurHttp& recepteur) override {
        requetes.push_back(requete);
        const auto& r = reponses.at(requete.adresse);
        if (r.erreur) return tl::unexpected(*r.erreur);
        if (!recepteur.sur_tete({r.statut, "", {}})) return {};
        if (r.corps.empty()) return {};
        if (auto ok = recepteur.sur_morceau(
                {reinterpret_cast<const std::uint8_t*>(r.corps.data()), r.corps.size()});
            !ok)
            return tl::unexpected(ErreurHttp{GenreErreurHttp::Recepteur, ok.error()});
        return {};
    }
};

const std::string VALIDE =
    R"({"version":"1.6.0","platforms":{"windows-x86_64":{"url":"https://c/p.exe","signature":"s"}}})";
const std::string SANS_VERSION = R"({"platforms":{}})";

class PointsVerification : public ::testing::Test {
  protected:
    // Only the request log is cleared. Scripted answers stay for the whole test, which
    // RequestCarriesTheChecksOptions relies on. Endpoints are tried in vector order, the identity
    // reports current version 1.5.27, and client must outlive the call.
    tl::expected<std::optional<MiseAJourTrouvee>, std::string> verifier(
        std::vector<std::pair<std::string, Reponse>> points, OptionsVerification options = {}) {
        client.requetes.clear();
        auto reglages = std::make_shared<ReglagesMiseAJour>();
        for (auto& [adresse, reponse] : points) {
            reglages->endpoints.push_back(*url::Url::analyser(adresse));
            client.reponses[adresse] = std::move(reponse);
        }
        ContexteVerification contexte;
        contexte.reglages = reglages;
        contexte.identite = {*version::VersionSemantique::analyser("1.5.27"), "Velmar", "windows",
                             "x86_64", "nsis"};
        contexte.client = &client;
        return verifier_mise_a_jour(contexte, options);
    }

    static Reponse envoi() {
        return echec(GenreErreurHttp::Envoi, "error sending request for url (x)");
    }
    ClientScripte client;
};

// Send failures and unreadable manifests are remembered while later endpoints are tried. A later
// 404 or 500 does not replace them, and a later valid manifest clears them.
TEST_F(PointsVerification, RememberedErrorsAndTheirOrder) {
    // A send failure is remembered past a later 404...
    EXPECT_EQ(verifier({{"https://a/1", envoi()}, {"https://b/2", rep(404)}}).error(),
              "error sending request for url (x)");
    // ...and so is a manifest that does not read...
    EXPECT_EQ(
        verifier({{"https://a/1", rep(200, SANS_VERSION)}, {"https://b/2", rep(500)}}).error(),
        "missing field `version`");
    // ...but a good manifest further on forgets it.
    auto trouve = verifier({{"https://a/1", envoi()},
                            {"https://b/2", rep(200, SANS_VERSION)},
                            {"https://c/3", rep(200, VALIDE)}});
    ASSERT_TRUE(trouve) << trouve.error();
    ASSERT_TRUE(*trouve);
    EXPECT_EQ((*trouve)->url_paquet, "https://c/p.exe");
    EXPECT_EQ(client.requetes.size(), 3u);
}

TEST_F(PointsVerification, FailuresThatEndTheCheckAtOnce) {
    // With nothing remembered, non-success statuses end in the generic text. A non-JSON body or a
    // builder error ends the check at the first endpoint.
    EXPECT_EQ(verifier({{"https://a/1", rep(404)}, {"https://b/2", rep(301)}}).error(),
              "Could not fetch a valid release JSON from the remote");
    EXPECT_EQ(
        verifier({{"https://a/1", rep(200, "<html>")}, {"https://b/2", rep(200, VALIDE)}}).error(),
        "error decoding response body");
    EXPECT_EQ(verifier({{"https://a/1", echec(GenreErreurHttp::Construction, "builder error")},
                        {"https://b/2", rep(200, VALIDE)}})
                  .error(),
              "builder error");
    EXPECT_EQ(client.requetes.size(), 1u);  // the second endpoint was never asked
    // An empty endpoint list fails before any request.
    EXPECT_EQ(verifier({}).error(), "Updater does not have any endpoints set.");
}

// The bound is inclusive: a body of exactly TAILLE_MANIFESTE_MAX bytes, padded with JSON
// whitespace, is still read.
TEST_F(PointsVerification, ManifestBoundIsExact) {
    // Spaces before the manifest up to the bound exactly: still read.
    const std::string juste = std::string(TAILLE_MANIFESTE_MAX - VALIDE.size(), ' ') + VALIDE;
    auto trouve = verifier({{"https://a/1", rep(200, juste)}});
    ASSERT_TRUE(trouve) << trouve.error();
    EXPECT_TRUE(*trouve);
    // One byte more ends the check, whatever the endpoints after it hold.
    EXPECT_EQ(verifier({{"https://a/1", rep(200, " " + juste)}, {"https://b/2", rep(200, VALIDE)}})
                  .error(),
              TEXTE_MANIFESTE_TROP_GRAND);
    EXPECT_EQ(client.requetes.size(), 1u);
}

// A 204 answers success with no update, and no later endpoint is asked.
TEST_F(PointsVerification, NoContentAnswersNullBeforeLaterEndpoints) {
    auto rien = verifier({{"https://a/1", rep(204)}, {"https://b/2", rep(200, VALIDE)}});
    ASSERT_TRUE(rien);
    EXPECT_FALSE(*rien);
    EXPECT_EQ(client.requetes.size(), 1u);
}

TEST_F(PointsVerification, RequestCarriesTheChecksOptions) {
    OptionsVerification options;
    options.entetes = {{"X-Jeton", "abc"}};
    options.delai = std::chrono::milliseconds(1500);
    options.proxy = "http://127.0.0.1:3128";
    options.cible = "windows-x86_64";
    client.reponses["https://a/windows-x86_64/1.5.27"] = rep(200, VALIDE);
    // The requested address has {{target}} replaced by options.cible and {{current_version}} by
    // 1.5.27. So the answer scripted at 547 is used, not the 404 under the template address.
    auto trouve = verifier({{"https://a/{{target}}/{{current_version}}", rep(404)}}, options);
    ASSERT_TRUE(trouve) << trouve.error();
    ASSERT_TRUE(*trouve);
    ASSERT_EQ(client.requetes.size(), 1u);
    const auto& requete = client.requetes[0];
    // The Accept header is appended after the caller's headers. The request is HTTPS-only and
    // refuses invalid certificates.
    EXPECT_EQ(requete.entetes,
              (std::vector<EnteteHttp>{{"X-Jeton", "abc"}, {"Accept", "application/json"}}));
    EXPECT_EQ(requete.delai, std::chrono::milliseconds(1500));
    EXPECT_EQ(requete.proxy, "http://127.0.0.1:3128");
    EXPECT_TRUE(requete.https_seulement);
    EXPECT_FALSE(requete.accepter_certificats_invalides);
    // The found update keeps the headers and proxy of the check, not its time limit.
    EXPECT_EQ((*trouve)->entetes, options.entetes);
    EXPECT_EQ((*trouve)->proxy, options.proxy);
}

}  // namespace
}  // namespace velmar::mise_a_jour
