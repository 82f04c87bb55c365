// The updater service end to end against a real HTTPS server on 127.0.0.1, trusted through the
// client's test seam only.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>
#include <tuple>

#include "plateforme/posix/http/client_curl.hpp"
#include "plateforme/posix/mise_a_jour/service_mise_a_jour.hpp"
#include "serveur_test.hpp"
#include "soutien.hpp"

namespace velmar::mise_a_jour {
namespace {

using test::appeler;
using test::Json;

// A loopback listener that never accepts: connections wait in its backlog.
struct EcouteMuette {
    explicit EcouteMuette(int file_attente) {
        // Non-blocking, so the later `accept` returns at once with an error when nothing is queued
        // instead of hanging the test.
        fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in adresse{};
        adresse.sin_family = AF_INET;
        // Port 0 from the zeroed struct lets the kernel pick a free port, which `getsockname` then
        // reads back.
        adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t taille = sizeof adresse;
        // Any failing step leaves `port` at 0, which callers check before relying on the listener.
        if (bind(fd, reinterpret_cast<sockaddr*>(&adresse), taille) == 0 &&
            listen(fd, file_attente) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&adresse), &taille) == 0)
            port = ntohs(adresse.sin_port);
    }
    ~EcouteMuette() { close(fd); }
    // Copying is deleted so the descriptor is closed exactly once.
    EcouteMuette(const EcouteMuette&) = delete;
    EcouteMuette& operator=(const EcouteMuette&) = delete;

    int fd = -1;
    std::uint16_t port = 0;  // 0: the listener could not be set up
};

// Builds the `headers` argument as an array of [name, value] arrays, the shape the commands read;
// `OptionFailures` shows that a one-element pair is refused.
Json entetes(std::vector<std::pair<std::string, std::string>> paires) {
    Json liste = Json::array();
    for (auto& [nom, valeur] : paires) liste.push_back(Json::array({nom, valeur}));
    return liste;
}

class ServiceHttps : public ::testing::Test {
  protected:
    // One server and two key sets are shared by every test of the suite through static members,
    // since starting the server for each test would be slow.
    static void SetUpTestSuite() {
        // Proxies of the environment would take loopback traffic elsewhere.
        for (const char* nom :
             {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            unsetenv(nom);
        // `VELMAR_DOSSIER_TEST` is expected to name the directory holding the server script.
        serveur = new test::ServeurHttps(std::string(VELMAR_DOSSIER_TEST) + "/serveur_https.py");
        cles = new test::ClesMinisign(serveur->dossier(), "maj");
        // A second key pair yields signatures that are well formed but made by a key other than
        // the configured one.
        autre_cle = new test::ClesMinisign(serveur->dossier(), "autre");
        serveur->deposer("paquet.exe", PAQUET);
        // Signatures are made once over the deposited bytes; a test that deposits different bytes
        // under a name must sign again.
        signature = cles->signer(serveur->dossier() / "www" / "paquet.exe");
        signature_autre = autre_cle->signer(serveur->dossier() / "www" / "paquet.exe");
        serveur->deposer("vide.exe", "");
        // An empty package with a valid signature, used to see how a zero-length download ends.
        signature_vide = cles->signer(serveur->dossier() / "www" / "vide.exe");
    }
    // The server is deleted last because its destructor removes the directory the key sets were
    // given.
    static void TearDownTestSuite() {
        delete autre_cle;
        delete cles;
        delete serveur;
    }

    // The host of a Windows build (nsis marker), so the keys of the manifest are Windows ones.
    std::unique_ptr<ServiceMiseAJour> service(Json reglages = {}, bool avec_autorite = true,
                                              std::optional<IdentiteExecution> identite = {}) {
        // A null argument means the standard settings: the server's `latest.json` and the main
        // public key.
        if (reglages.is_null())
            reglages = {{"endpoints", {serveur->base() + "/www/latest.json"}},
                        {"pubkey", cles->pubkey()}};
        DependancesMiseAJour d;
        // The commands run on this test executor, so `appeler` gets each answer directly.
        d.executeur = std::make_shared<test::ExecuteurEnLigne>();
        http::OptionsClientCurl options;
        // Leaving the test authority out is what lets `CertificateAndHostNameChecks` see the
        // server's certificate refused.
        if (avec_autorite) options.fichier_autorite_test = serveur->autorite();
        d.client = std::make_shared<http::ClientCurl>(options);
        d.identite = identite ? *identite
                              : IdentiteExecution{*version::VersionSemantique::analyser("1.5.27"),
                                                  "Velmar", "windows", "x86_64", "nsis"};
        d.arguments_demarrage = [] { return std::vector<std::string>{"/opt/velmar/velmar"}; };
        // The lambda captures the fixture, so a service must not outlive its test; it records the
        // bytes and context, then fails with `echec_installation`'s text when that is set.
        d.installer = [this](std::span<const std::uint8_t> octets, const ContexteInstallation& c) {
            installes.emplace_back(octets.begin(), octets.end());
            contextes.push_back(c);
            return echec_installation
                       ? tl::expected<void, std::string>(tl::unexpect, *echec_installation)
                       : tl::expected<void, std::string>{};
        };
        auto s = std::make_unique<ServiceMiseAJour>(std::move(d));
        // A failed initialisation is recorded as a test failure, but the service is still returned
        // so the test can go on.
        if (auto ok = s->initialiser(hote, &reglages); !ok) ADD_FAILURE() << ok.error();
        return s;
    }

    // The service as the host builds it, its commands on threads of their own, aimed at
    // `adresse` and trusting the test authority.
    std::unique_ptr<ServiceMiseAJour> service_reel(const std::string& adresse,
                                                   std::chrono::seconds silence) {
        // No executor and no installer are given, so commands run on the service's own threads;
        // `silence` bounds how long a transfer may receive nothing.
        DependancesMiseAJour d;
        http::OptionsClientCurl options;
        options.fichier_autorite_test = serveur->autorite();
        options.silence_maximal = silence;
        d.client = std::make_shared<http::ClientCurl>(options);
        d.identite = IdentiteExecution{*version::VersionSemantique::analyser("1.5.27"), "Velmar",
                                       "windows", "x86_64", "nsis"};
        d.arguments_demarrage = [] { return std::vector<std::string>{"/opt/velmar/velmar"}; };
        auto s = std::make_unique<ServiceMiseAJour>(std::move(d));
        const Json reglages = {{"endpoints", {adresse}}, {"pubkey", cles->pubkey()}};
        if (auto ok = s->initialiser(hote, &reglages); !ok) ADD_FAILURE() << ok.error();
        return s;
    }

    // The manifest is fetched on each check, so an existing service sees a manifest redeposited
    // here, as `PackageChoicesAndTheirFailures` relies on.
    void manifeste(const std::string& texte) const { serveur->deposer("latest.json", texte); }

    std::string entree(const std::string& chemin, const std::string& sig) const {
        // Gives the JSON text of a platform entry with an absolute URL on the test server, ready
        // to splice into a manifest.
        return Json{{"url", serveur->base() + chemin}, {"signature", sig}}.dump();
    }

    // Checks against a manifest offering `version` with a package for windows-x86_64.
    test::Resultat verifier_version(const std::string& version, Json arguments = Json::object()) {
        // Only `windows-x86_64` is offered, matching the identity's second fallback key, so the
        // nsis key is missing and the fallback is taken.
        manifeste(R"({"version":")" + version + R"(","platforms":{"windows-x86_64":)" +
                  entree("/www/paquet.exe", signature) + "}}");
        auto s = service();
        return appeler(*s, "check", std::move(arguments));
    }

    std::shared_ptr<MiseAJourTrouvee> trouvee(const test::Resultat& r) {
        // The check's answer carries a `rid` naming the found update in the host's object table;
        // the dereference assumes it is still there.
        return *hote.objets().obtenir<MiseAJourTrouvee>(r.valeur.at("rid").get<std::uint32_t>());
    }

    // Its length is the expected `contentLength` and the expected sum of progress chunks in the
    // download tests.
    static constexpr const char* PAQUET = "MZ paquet d'installation de test\n";
    static inline test::ServeurHttps* serveur = nullptr;
    static inline test::ClesMinisign* cles = nullptr;
    static inline test::ClesMinisign* autre_cle = nullptr;
    static inline std::string signature, signature_autre, signature_vide;

    // The object table and event channel live in this host, so services made in one test share
    // them.
    test::HoteTest hote;
    std::vector<std::vector<std::uint8_t>> installes;
    std::vector<ContexteInstallation> contextes;
    // When set, the recording installer fails with this text.
    std::optional<std::string> echec_installation;
};

TEST_F(ServiceHttps, NoContentAndMissingManifest) {
    // The server path names the status to answer with: 204 gives a successful check with a null
    // answer (no update), 404 gives a fixed failure text.
    auto s =
        service({{"endpoints", {serveur->base() + "/statut/204"}}, {"pubkey", cles->pubkey()}});
    auto r = appeler(*s, "check", Json::object());
    ASSERT_TRUE(r.succes) << r.valeur;
    EXPECT_TRUE(r.valeur.is_null());

    s = service({{"endpoints", {serveur->base() + "/statut/404"}}, {"pubkey", cles->pubkey()}});
    r = appeler(*s, "check", Json::object());
    EXPECT_FALSE(r.succes);
    EXPECT_EQ(r.valeur, "Could not fetch a valid release JSON from the remote");
}

TEST_F(ServiceHttps, VersionDecisions) {
    struct Cas {
        const char* offerte;
        Json arguments;
        bool mise_a_jour;
    };
    // The same version is no update; a prerelease of the next patch is newer; a prerelease of the
    // running version ranks below it; a lower version counts only with `allowDowngrades`.
    const std::vector<Cas> cas = {
        {"1.5.27", Json::object(), false},
        {"1.5.28-beta.1", Json::object(), true},
        {"1.5.27-beta.1", Json::object(), false},
        {"1.5.26", Json::object(), false},
        {"1.5.26", {{"allowDowngrades", true}}, true},
    };
    for (const auto& c : cas) {
        auto r = verifier_version(c.offerte, c.arguments);
        ASSERT_TRUE(r.succes) << c.offerte << ": " << r.valeur;
        EXPECT_EQ(!r.valeur.is_null(), c.mise_a_jour) << c.offerte;
    }
}

TEST_F(ServiceHttps, LeadingVAndTheNsisKeyWin) {
    // Both keys are offered with the short key first, so winning shows the lookup goes by key
    // order and not by position in the manifest.
    manifeste(
        R"({"version":"v1.6.0","notes":"Nouveautés","pub_date":"2024-05-01T10:00:00.500+02:00",)"
        R"("platforms":{"windows-x86_64":)" +
        entree("/www/court.exe", "b") + R"(,"windows-x86_64-nsis":)" +
        entree("/www/nsis.exe", "a") + "}}");
    auto s = service();
    auto r = appeler(*s, "check", Json::object());
    ASSERT_TRUE(r.succes) << r.valeur;
    // The leading `v` is dropped from the reported version, while `rawJson` keeps it as sent.
    EXPECT_EQ(r.valeur["version"], "1.6.0");
    EXPECT_EQ(r.valeur["currentVersion"], "1.5.27");
    // The fraction `.500` comes back as `.5`, with the offset kept.
    EXPECT_EQ(r.valeur["date"], "2024-05-01T10:00:00.5+02:00");
    EXPECT_EQ(r.valeur["body"], "Nouveautés");
    EXPECT_EQ(r.valeur["rawJson"]["version"], "v1.6.0");
    // The nsis-specific entry is chosen over the plain one.
    EXPECT_EQ(trouvee(r)->url_paquet, serveur->base() + "/www/nsis.exe");
    EXPECT_EQ(trouvee(r)->signature, "a");
    // The answer carried the manifest away; the found update kept for the page holds none of it.
    EXPECT_TRUE(trouvee(r)->brut.is_null());
}

TEST_F(ServiceHttps, PackageChoicesAndTheirFailures) {
    // Only the short key, no date nor notes.
    auto r = verifier_version("1.6.0");
    ASSERT_TRUE(r.succes) << r.valeur;
    // Absent `pub_date` and `notes` give null `date` and `body`.
    EXPECT_TRUE(r.valeur["date"].is_null());
    EXPECT_TRUE(r.valeur["body"].is_null());
    EXPECT_EQ(trouvee(r)->url_paquet, serveur->base() + "/www/paquet.exe");

    // Top-level url and signature.
    manifeste(R"({"version":"1.6.0","url":")" + serveur->base() +
              R"(/www/tout.zip","signature":"t"})");
    // Without `platforms`, the top-level `url` and `signature` are used.
    auto s = service();
    r = appeler(*s, "check", Json::object());
    ASSERT_TRUE(r.succes) << r.valeur;
    EXPECT_EQ(trouvee(r)->url_paquet, serveur->base() + "/www/tout.zip");

    // An older version without a matching platform still fails the check.
    manifeste(R"({"version":"1.0.0","platforms":{"linux-x86_64":)" + entree("/www/p", "s") + "}}");
    // The same service reads the new manifest; the missing platform fails the check even though
    // the offered version is older, and the text lists the fallback keys in order.
    r = appeler(*s, "check", Json::object());
    EXPECT_EQ(r.valeur,
              "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` "
              "were found in the response `platforms` object");

    manifeste(R"({"version":"1.6.0","url":")" + serveur->base() + R"(/www/tout.zip"})");
    r = appeler(*s, "check", Json::object());
    // A top-level entry without a signature is refused with its own text.
    EXPECT_EQ(r.valeur, "the `signature` field was not set on the updater response");
}

TEST_F(ServiceHttps, RequestsCarryTheirHeadersAndReplacedAddress) {
    manifeste(R"({"version":"1.6.0","platforms":{"linux-x86_64":)" +
              entree("/www/paquet.exe", signature) + "}}");
    // The templated path below resolves to `/www/linux-x86_64/x86_64/nsis`, which does not exist,
    // so the check fails; only the request the server logged is checked.
    serveur->deposer("linux-x86_64", "");
    auto s = service(
        {{"endpoints",
          {serveur->base() + "/www/{{target}}/{{arch}}/{{bundle_type}}?v={{current_version}}"}},
         {"pubkey", cles->pubkey()}});
    // Cleared after creating the service, so only this check's request is in the log.
    serveur->vider_journal();
    auto r = appeler(*s, "check",
                     {{"headers", entetes({{"X-Jeton", "abc"}})}, {"target", "linux-x86_64"}});
    EXPECT_EQ(r.valeur, "Could not fetch a valid release JSON from the remote");
    auto journal = serveur->journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0]["chemin"], "/www/linux-x86_64/x86_64/nsis?v=1.5.27");
    EXPECT_EQ(journal[0]["entetes"]["Accept"], "application/json");
    EXPECT_EQ(journal[0]["entetes"]["User-Agent"], "velmar-hote/1.5.27");
    EXPECT_EQ(journal[0]["entetes"]["X-Jeton"], "abc");

    // A given Accept header replaces the default; a download's headers replace the check's.
    s = service();
    serveur->vider_journal();
    r = verifier_version("1.6.0",
                         {{"headers", entetes({{"accept", "text/plain"}, {"X-Jeton", "abc"}})}});
    ASSERT_TRUE(r.succes) << r.valeur;
    (void)appeler(*s, "download", {{"rid", r.valeur["rid"]}, {"onEvent", "__CHANNEL__:1"}});
    (void)appeler(*s, "download",
                  {{"rid", r.valeur["rid"]},
                   {"onEvent", "__CHANNEL__:1"},
                   {"headers", entetes({{"X-Autre", "1"}})}});
    // Three requests: the check, the download reusing the check's headers, and the download given
    // its own headers.
    journal = serveur->journal();
    ASSERT_EQ(journal.size(), 3u);
    // Sent as given, and no default beside it.
    EXPECT_EQ(journal[0]["entetes"]["accept"], "text/plain");
    EXPECT_FALSE(journal[0]["entetes"].contains("Accept"));
    EXPECT_EQ(journal[1]["entetes"]["accept"], "text/plain");
    EXPECT_FALSE(journal[1]["entetes"].contains("Accept"));
    EXPECT_EQ(journal[1]["entetes"]["X-Jeton"], "abc");
    // The default Accept for a download is `application/octet-stream`, not the check's JSON one.
    EXPECT_EQ(journal[2]["entetes"]["Accept"], "application/octet-stream");
    EXPECT_EQ(journal[2]["entetes"]["X-Autre"], "1");
    EXPECT_FALSE(journal[2]["entetes"].contains("X-Jeton"));
}

TEST_F(ServiceHttps, OptionFailures) {
    auto s = service();
    // Per-call options are validated with exact texts: bad header names and values, an address
    // that is not a URL, a proxy with an unsupported scheme, a negative timeout and a pair of the
    // wrong length.
    const std::vector<std::pair<Json, std::string>> cas = {
        {{{"headers", entetes({{"mauvais nom", "v"}})}}, "invalid HTTP header name"},
        {{{"headers", entetes({{"X", "a\r\nInjecte: 1"}})}}, "failed to parse header value"},
        {{{"proxy", "pas une url"}}, "relative URL without a base"},
        {{{"proxy", "ftp://127.0.0.1:21"}}, "builder error"},
        {{{"timeout", -1}},
         "invalid args `timeout` for command `check`: invalid value: integer `-1`, expected u64"},
        {{{"headers", Json::array({Json::array({"X"})})}},
         "invalid args `headers` for command `check`: invalid length 1, expected a tuple of size "
         "2"},
    };
    // With no platforms the check would fail with the platform text, so matching each option's
    // text shows the option checks come first.
    manifeste(R"({"version":"1.6.0","platforms":{}})");
    for (const auto& [arguments, texte] : cas) {
        auto r = appeler(*s, "check", arguments);
        EXPECT_FALSE(r.succes);
        EXPECT_EQ(r.valeur, texte) << arguments;
    }
}

TEST_F(ServiceHttps, CertificateAndHostNameChecks) {
    // The 204 path makes a trusted connection show as success with a null answer.
    const std::string adresse = serveur->base() + "/statut/204";
    const Json reglages = {{"endpoints", {adresse}}, {"pubkey", cles->pubkey()}};
    // Without the test authority the server's certificate is not trusted.
    auto s = service(reglages, false);
    auto r = appeler(*s, "check", Json::object());
    // A refused certificate surfaces only as the generic sending error naming the URL.
    EXPECT_EQ(r.valeur, "error sending request for url (" + adresse + ")");
    Json sans_controle = reglages;
    // This flag alone makes the untrusted certificate acceptable.
    sans_controle["dangerousAcceptInvalidCerts"] = true;
    s = service(sans_controle, false);
    r = appeler(*s, "check", Json::object());
    EXPECT_TRUE(r.succes) << r.valeur;

    // The certificate names 127.0.0.1 only.
    const std::string par_nom =
        "https://localhost:" + std::to_string(serveur->port()) + "/statut/204";
    Json autre_nom = {{"endpoints", {par_nom}}, {"pubkey", cles->pubkey()}};
    s = service(autre_nom);
    r = appeler(*s, "check", Json::object());
    EXPECT_EQ(r.valeur, "error sending request for url (" + par_nom + ")");
    // The name check can be turned off separately from the certificate check.
    autre_nom["dangerousAcceptInvalidHostnames"] = true;
    s = service(autre_nom);
    r = appeler(*s, "check", Json::object());
    EXPECT_TRUE(r.succes) << r.valeur;
}

TEST_F(ServiceHttps, SlowManifestEndsWithTheTimeLimit) {
    // The `/lent` path answers slowly enough for the time limit of 300 to end the check first,
    // with the same sending error text.
    const std::string adresse = serveur->base() + "/lent";
    auto s = service({{"endpoints", {adresse}}, {"pubkey", cles->pubkey()}});
    auto r = appeler(*s, "check", {{"timeout", 300}});
    EXPECT_EQ(r.valeur, "error sending request for url (" + adresse + ")");
}

TEST_F(ServiceHttps, OversizedManifestIsRefusedWithoutReadingItAll) {
    // Spaces only: read whole, it would end as a body that is not JSON.
    const std::size_t taille = std::size_t{128} << 20;
    const std::string chemin = "/espaces/" + std::to_string(taille);
    auto s = service({{"endpoints", {serveur->base() + chemin}}, {"pubkey", cles->pubkey()}});
    serveur->vider_journal();
    auto r = appeler(*s, "check", Json::object());
    EXPECT_FALSE(r.succes);
    // The refusal comes from the size limit, not from parsing, since a body of spaces would
    // otherwise fail as invalid JSON.
    EXPECT_EQ(r.valeur, TEXTE_MANIFESTE_TROP_GRAND);

    // The server tells how much it could hand over before the client hung up.
    std::optional<std::size_t> envoye;
    // The server writes its `envoye` line only after the client hangs up, so the log is polled up
    // to 100 times every 100 ms, 10 s in all.
    for (int essai = 0; essai < 100 && !envoye; ++essai) {
        for (const auto& ligne : serveur->journal())
            if (ligne.contains("envoye")) envoye = ligne["envoye"].get<std::size_t>();
        if (!envoye) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(envoye);
    // Fewer than 32 MiB sent shows the client stopped reading early instead of draining the body.
    EXPECT_LT(*envoye, taille / 4);
}

class TelechargementHttps : public ServiceHttps {
  protected:
    // A check that offers 1.6.0 from `chemin` signed with `sig`; returns its rid.
    Json preparer(const std::string& chemin, const std::string& sig) {
        // Each call redeposits the manifest and replaces `s`, destroying the previous service; the
        // returned rid lives in the shared host.
        manifeste(R"({"version":"1.6.0","platforms":{"windows-x86_64":)" + entree(chemin, sig) +
                  "}}");
        s = service();
        auto r = appeler(*s, "check", Json::object());
        EXPECT_TRUE(r.succes) << r.valeur;
        return r.valeur["rid"];
    }
    // Copies the events sent on the host's channel so far, in the order sent.
    std::vector<Json> messages() { return hote.canal_->copie(); }
    std::vector<std::string> genres() {
        std::vector<std::string> g;
        for (const auto& m : messages()) g.push_back(m["event"]);
        return g;
    }
    std::unique_ptr<ServiceMiseAJour> s;
};

TEST_F(TelechargementHttps, ProgressInOrderAndBytesKept) {
    const auto rid = preparer("/www/paquet.exe", signature);
    // `onEvent` names the channel the download reports on; the answer is the rid of the downloaded
    // bytes.
    auto r = appeler(*s, "download", {{"rid", rid}, {"onEvent", "__CHANNEL__:4"}});
    ASSERT_TRUE(r.succes) << r.valeur;
    const auto octets = hote.objets().obtenir<OctetsTelecharges>(r.valeur.get<std::uint32_t>());
    ASSERT_TRUE(octets);
    EXPECT_EQ(std::string((*octets)->octets.begin(), (*octets)->octets.end()), PAQUET);

    const auto m = messages();
    // At least Started, one Progress and Finished.
    ASSERT_GE(m.size(), 3u);
    EXPECT_EQ(m.front(), Json::parse(R"({"event":"Started","data":{"contentLength":)" +
                                     std::to_string(std::string(PAQUET).size()) + "}}"));
    EXPECT_EQ(m.back(), Json::parse(R"({"event":"Finished"})"));
    std::size_t total = 0;
    // Everything between the first and last message must be Progress, and their chunk lengths must
    // add up to the package size.
    for (std::size_t i = 1; i + 1 < m.size(); ++i) {
        EXPECT_EQ(m[i]["event"], "Progress");
        total += m[i]["data"]["chunkLength"].get<std::size_t>();
    }
    EXPECT_EQ(total, std::string(PAQUET).size());

    // The bytes install later through their rid.
    r = appeler(*s, "install", {{"updateRid", rid}, {"bytesRid", r.valeur}});
    // A successful install never answers; the host records one quit and the installer gets exactly
    // the downloaded bytes.
    EXPECT_FALSE(r.repondu);
    EXPECT_EQ(hote.quitte, 1);
    ASSERT_EQ(installes.size(), 1u);
    EXPECT_EQ(std::string(installes[0].begin(), installes[0].end()), PAQUET);
}

TEST_F(TelechargementHttps, ContentLengthForms) {
    const auto longueur = std::to_string(std::string(PAQUET).size());
    // The query tells the server how to send the length: `sans` omits it, so `contentLength` is
    // null; `plus` still reports the package's real length.
    const std::vector<std::pair<std::string, Json>> cas = {
        {"/www/paquet.exe?longueur=sans", nullptr},
        {"/www/paquet.exe?longueur=plus", std::stoull(longueur)},
    };
    for (const auto& [chemin, attendu] : cas) {
        // Cleared so `front()` is this case's Started event.
        hote.canal_->messages.clear();
        const auto rid = preparer(chemin, signature);
        auto r = appeler(*s, "download", {{"rid", rid}, {"onEvent", "__CHANNEL__:4"}});
        ASSERT_TRUE(r.succes) << chemin << ": " << r.valeur;
        EXPECT_EQ(messages().front()["data"]["contentLength"], attendu) << chemin;
    }
}

TEST_F(TelechargementHttps, LargeAndLegacySignedPackagesVerify) {
    // Large enough for many chunks, the digest taken while they arrive and pages mapped ahead.
    std::string grand(24u << 20, '\0');
    // A shift-xor sequence fills 24 MiB deterministically, so the bytes are the same on each run
    // without repeating a short pattern.
    std::uint64_t x = 88172645463325252ull;
    for (auto& c : grand) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        c = static_cast<char>(x);
    }
    serveur->deposer("grand.bin", grand);
    const auto signature_grand = cles->signer(serveur->dossier() / "www" / "grand.bin");
    serveur->deposer("ancien.exe", PAQUET);
    // Signed with `signer`'s second argument set to true, the form the test name calls legacy.
    const auto signature_ancienne = cles->signer(serveur->dossier() / "www" / "ancien.exe", true);

    for (const auto& [chemin, sig, attendu] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"/www/grand.bin", signature_grand, grand},
             {"/www/ancien.exe", signature_ancienne, PAQUET}}) {
        const auto rid = preparer(chemin, sig);
        auto r = appeler(*s, "download", {{"rid", rid}, {"onEvent", "__CHANNEL__:4"}});
        ASSERT_TRUE(r.succes) << chemin << ": " << r.valeur;
        const auto octets =
            *hote.objets().obtenir<OctetsTelecharges>(r.valeur.get<std::uint32_t>());
        // Comparing with `==` inside `EXPECT_TRUE` keeps a failure from printing 24 MiB of bytes.
        EXPECT_TRUE(std::string(octets->octets.begin(), octets->octets.end()) == attendu) << chemin;
    }

    // One changed byte deep inside the large package is still caught.
    grand[17u << 20] ^= 1;
    // The old signature is reused, so a single flipped bit at 17 MiB must fail verification.
    serveur->deposer("grand.bin", grand);
    const auto rid = preparer("/www/grand.bin", signature_grand);
    auto r = appeler(*s, "download", {{"rid", rid}, {"onEvent", "__CHANNEL__:4"}});
    EXPECT_EQ(r.valeur, "The signature verification failed");
}

TEST_F(TelechargementHttps, FailuresAfterTheBody) {
    struct Cas {
        std::string chemin;
        std::string signature;
        std::string texte;
        std::vector<std::string> evenements;  // empty: not checked beyond the last one
    };
    // Same length as the package, only the first byte changed.
    serveur->deposer("change.exe", std::string(PAQUET).replace(0, 1, "N"));
    const std::vector<Cas> cas = {
        {"/www/vide.exe", signature, "The signature verification failed", {"Finished"}},
        {"/www/paquet.exe",
         signature_autre,
         "The signature was created with a different key than the one provided",
         {}},
        {"/www/change.exe", signature, "The signature verification failed", {}},
        {"/statut/404", signature, "`Download request failed with status: 404 Not Found`", {}},
    };
    for (const auto& c : cas) {
        hote.canal_->messages.clear();
        const auto rid = preparer(c.chemin, c.signature);
        // `download_and_install` fails before installing in every case, so the answer text is
        // checked.
        auto r = appeler(*s, "download_and_install", {{"rid", rid}, {"onEvent", "__CHANNEL__:4"}});
        EXPECT_FALSE(r.succes);
        EXPECT_EQ(r.valeur, c.texte) << c.chemin;
        if (!c.evenements.empty()) {
            EXPECT_EQ(genres(), c.evenements);
        }
        // A 404 fails before any event is sent; the other cases fail after the body, so their last
        // event is Finished.
        if (c.chemin == "/statut/404") {
            EXPECT_TRUE(messages().empty());
        } else {
            EXPECT_EQ(genres().back(), "Finished") << c.chemin;
        }
    }
    // No failing case reaches the installer or ends the host.
    EXPECT_TRUE(installes.empty());
    EXPECT_EQ(hote.quitte, 0);
}

TEST_F(TelechargementHttps, BrokenOrSlowBodies) {
    auto rid = preparer("/www/paquet.exe?coupe=1", signature);
    auto r = appeler(*s, "download", {{"rid", rid}, {"onEvent", "__CHANNEL__:4"}});
    // Checked as a prefix, since the text after it may vary.
    EXPECT_EQ(r.valeur.get<std::string>().rfind("request or response body error", 0), 0u)
        << r.valeur;

    hote.canal_->messages.clear();
    rid = preparer("/lent", signature);
    // Started arrives, then the time limit ends the body before Finished.
    r = appeler(*s, "download", {{"rid", rid}, {"onEvent", "__CHANNEL__:4"}, {"timeout", 400}});
    EXPECT_EQ(r.valeur, "error sending request for url (" + serveur->base() + "/lent)");
    ASSERT_FALSE(genres().empty());
    EXPECT_EQ(genres().front(), "Started");
    EXPECT_NE(genres().back(), "Finished");

    // The found update is still there for another try.
    r = appeler(*s, "download", {{"rid", rid}, {"onEvent", "__CHANNEL__:4"}, {"timeout", 1}});
    EXPECT_FALSE(r.succes);
    EXPECT_TRUE(hote.objets().obtenir<MiseAJourTrouvee>(rid.get<std::uint32_t>()));
}

TEST_F(TelechargementHttps, PlainHttpPackageRefusedBeforeAnyConnection) {
    // A plain listener that would see a connection if one were attempted.
    const EcouteMuette ecoute(4);
    ASSERT_NE(ecoute.port, 0);

    const auto rid = preparer("/www/paquet.exe", signature);
    auto trouvee = *hote.objets().obtenir<MiseAJourTrouvee>(rid.get<std::uint32_t>());
    // The package address is rewritten to plain http on the listener, after the check has already
    // succeeded.
    trouvee->url_paquet = "http://127.0.0.1:" + std::to_string(ecoute.port) + "/p.exe";
    auto r =
        appeler(*s, "download", {{"rid", rid}, {"onEvent", "__CHANNEL__:4"}, {"timeout", 2000}});
    EXPECT_EQ(r.valeur, "error sending request for url (" + trouvee->url_paquet + ")");
    // `accept` on the non-blocking socket fails only when the backlog is empty, proving no
    // connection was made.
    EXPECT_LT(accept(ecoute.fd, nullptr, nullptr), 0);
}

TEST_F(TelechargementHttps, InstallationEndsTheHostWithoutAnswer) {
    auto rid = preparer("/www/paquet.exe", signature);
    auto r = appeler(*s, "download_and_install", {{"rid", rid}, {"onEvent", "__CHANNEL__:4"}});
    // With no answer, the host records one quit.
    EXPECT_FALSE(r.repondu);
    EXPECT_EQ(hote.quitte, 1);
    ASSERT_EQ(contextes.size(), 1u);
    EXPECT_EQ(contextes[0].nom_application, "Velmar");
    EXPECT_EQ(contextes[0].version, "1.6.0");
    // The settings have no windows section, so the default mode Passive is passed.
    EXPECT_EQ(contextes[0].mode, ModeInstallation::Passive);
    EXPECT_EQ(contextes[0].arguments_courants, std::vector<std::string>{"/opt/velmar/velmar"});

    // A failing installer answers with its own text, and the quit count stays at 1.
    echec_installation = "invalid updater binary format";
    r = appeler(*s, "download_and_install", {{"rid", rid}, {"onEvent", "__CHANNEL__:4"}});
    EXPECT_EQ(r.valeur, "invalid updater binary format");
    EXPECT_EQ(hote.quitte, 1);

    r = appeler(*s, "download_and_install", {{"rid", 77}, {"onEvent", "__CHANNEL__:4"}});
    // An unknown rid fails with the invalid resource text before any network use.
    EXPECT_EQ(r.valeur, "The resource id 77 is invalid.");
}

TEST_F(TelechargementHttps, InstallStepSaysItIsUnavailableAndKeepsHostAndBytes) {
    const auto rid = preparer("/www/paquet.exe", signature);
    // The service as the host builds it: no installer given.
    DependancesMiseAJour d;
    d.executeur = std::make_shared<test::ExecuteurEnLigne>();
    http::OptionsClientCurl options;
    options.fichier_autorite_test = serveur->autorite();
    d.client = std::make_shared<http::ClientCurl>(options);
    d.identite = IdentiteExecution{*version::VersionSemantique::analyser("1.5.27"), "Velmar",
                                   "windows", "x86_64", "nsis"};
    d.arguments_demarrage = [] { return std::vector<std::string>{"/opt/velmar/velmar"}; };
    // The starter fails the test if called, so the unavailable path must not launch anything.
    d.lanceur = [](const std::string&, const std::vector<std::string>&) {
        ADD_FAILURE() << "nothing may be started";
        return tl::expected<void, std::string>{};
    };
    ServiceMiseAJour reel(std::move(d));
    const Json reglages = {{"endpoints", {serveur->base() + "/www/latest.json"}},
                           {"pubkey", cles->pubkey()}};
    ASSERT_TRUE(reel.initialiser(hote, &reglages));

    const auto temporaire = serveur->dossier() / "tmp-installation";
    std::filesystem::create_directories(temporaire);
    const char* avant = std::getenv("TMPDIR");
    const std::optional<std::string> ancien =
        avant ? std::optional<std::string>(avant) : std::nullopt;
    // `TMPDIR` points at an empty directory to show the unavailable install writes nothing there;
    // it is put back afterwards.
    setenv("TMPDIR", temporaire.c_str(), 1);

    auto r = appeler(reel, "download_and_install", {{"rid", rid}, {"onEvent", "__CHANNEL__:4"}});
    EXPECT_TRUE(r.repondu);
    // The download still finishes (last event Finished), then the install step answers that it is
    // unavailable instead of ending the host.
    EXPECT_EQ(r.valeur, TEXTE_INSTALLATION_INDISPONIBLE);
    EXPECT_EQ(genres().back(), "Finished");

    r = appeler(reel, "download", {{"rid", rid}, {"onEvent", "__CHANNEL__:4"}});
    ASSERT_TRUE(r.succes) << r.valeur;
    const auto octets_rid = r.valeur;
    // The separate install command gives the same answer for bytes already downloaded.
    r = appeler(reel, "install", {{"updateRid", rid}, {"bytesRid", octets_rid}});
    EXPECT_TRUE(r.repondu);
    EXPECT_EQ(r.valeur, TEXTE_INSTALLATION_INDISPONIBLE);

    if (ancien)
        setenv("TMPDIR", ancien->c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_EQ(hote.quitte, 0);
    // Checked after `TMPDIR` is restored, so the directory is the one used during the calls.
    EXPECT_TRUE(std::filesystem::is_empty(temporaire));
    // Both the found update and the bytes are still there for the page.
    EXPECT_TRUE(hote.objets().obtenir<MiseAJourTrouvee>(rid.get<std::uint32_t>()));
    const auto octets = hote.objets().obtenir<OctetsTelecharges>(octets_rid.get<std::uint32_t>());
    ASSERT_TRUE(octets);
    EXPECT_EQ(std::string((*octets)->octets.begin(), (*octets)->octets.end()), PAQUET);
}

// Starts one command and gives its answer later: the updater's commands run on its own threads.
std::future<test::Resultat> lancer(pont::Service& service, const std::string& commande,
                                   Json arguments) {
    // The promise is shared so the responder, which may run on another thread after this function
    // returns, can still set it.
    auto promesse = std::make_shared<std::promise<test::Resultat>>();
    auto futur = promesse->get_future();
    pont::Invocation inv;
    inv.nom_complet = "plugin:updater|" + commande;
    inv.commande = commande;
    inv.arguments = std::move(arguments);
    inv.repondeur = std::make_shared<pont::Repondeur>([promesse](pont::ReponseCommande r) {
        // The first field marks the command as answered; `corps` is expected to hold JSON.
        promesse->set_value({true, r.succes, std::get<Json>(r.corps)});
    });
    // `traiter` returns once the command is handed over, not when its answer comes.
    EXPECT_TRUE(service.traiter(inv));
    return futur;
}

TEST(ServiceMiseAJourFils, StalledServerHoldsOnlyTheUpdatersThreadsAndIsGivenUp) {
    // A listener whose backlog takes the connections; nothing ever answers them.
    const EcouteMuette muet(16);
    ASSERT_NE(muet.port, 0);
    const std::string point = "https://127.0.0.1:" + std::to_string(muet.port) + "/latest.json";

    // The host's own executor runs inline: a check posted there would hold this thread.
    test::HoteTest hote;
    DependancesMiseAJour d;
    http::OptionsClientCurl options;
    // Each transfer gives up after 1 s without data.
    options.silence_maximal = std::chrono::seconds(1);
    d.client = std::make_shared<http::ClientCurl>(options);
    d.identite = IdentiteExecution{*version::VersionSemantique::analyser("1.5.27"), "Velmar",
                                   "windows", "x86_64", "nsis"};
    d.arguments_demarrage = [] { return std::vector<std::string>{"/opt/velmar/velmar"}; };
    // No executor is given, so the checks cannot run on the host's inline one.
    ServiceMiseAJour s(std::move(d));
    const Json reglages = {{"endpoints", {point}}, {"pubkey", "cle"}};
    ASSERT_TRUE(s.initialiser(hote, &reglages));

    std::vector<std::future<test::Resultat>> verifications;
    // None of the 8 is ready right after launch, showing `traiter` did not wait for the network.
    for (int i = 0; i < 8; ++i) verifications.push_back(lancer(s, "check", Json::object()));
    for (auto& v : verifications)
        EXPECT_EQ(v.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    // No time limit from the page: the silence limit still ends each of them.
    for (auto& v : verifications) {
        // 60 s is generous against the 1 s silence limit.
        ASSERT_EQ(v.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        const auto r = v.get();
        EXPECT_EQ(r.valeur, "error sending request for url (" + point + ")");
    }
}

}  // namespace
}  // namespace velmar::mise_a_jour

namespace velmar::mise_a_jour {
namespace {

TEST_F(ServiceHttps, UpdateCommandsNeverWaitForEachOther) {
    // Each check gets the head of its answer and then nothing, until the silence limit.
    const std::string point = serveur->base() + "/tete";
    // A 20 s silence limit keeps these checks pending for the whole test unless the service ends
    // them.
    auto s = service_reel(point, std::chrono::seconds(20));
    std::vector<std::future<test::Resultat>> verifications;
    for (int i = 0; i < 10; ++i) verifications.push_back(lancer(*s, "check", Json::object()));
    // Gives the 10 checks time to reach the server and stall.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // No network needed: answered at once.
    auto sans_reseau = lancer(*s, "download", {{"rid", 77}, {"onEvent", "__CHANNEL__:1"}});
    // A command that needs no network answers while every check is stalled.
    ASSERT_EQ(sans_reseau.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(sans_reseau.get().valeur, "The resource id 77 is invalid.");

    // The page's time limit counts from the call, not from when a thread came free.
    auto limitee = lancer(*s, "check", {{"timeout", 300}});
    // The limit of 300 ends this check well before the others' 20 s silence.
    ASSERT_EQ(limitee.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(limitee.get().valeur, "error sending request for url (" + point + ")");

    // The first ten are still waiting.
    for (auto& v : verifications)
        EXPECT_EQ(v.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    // Letting the service go ends the transfers under way: each check answers now, long before
    // its silence limit.
    std::thread fin([&] { s.reset(); });
    // `reset` runs on another thread since destroying the service may wait for its transfers, and
    // each future must become ready well within 10 s.
    for (auto& v : verifications) {
        ASSERT_EQ(v.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(v.get().valeur, "error sending request for url (" + point + ")");
    }
    // Joined last so the destructor has returned before the test ends.
    fin.join();
}

int fils_du_processus() {
    // Reads the Linux per-process status file.
    std::ifstream flux("/proc/self/status");
    for (std::string ligne; std::getline(flux, ligne);)
        if (ligne.rfind("Threads:", 0) == 0) return std::stoi(ligne.substr(8));
    return -1;
}

TEST_F(ServiceHttps, ChecksPilingUpAgainstADeadServerAreBounded) {
    const std::string point = serveur->base() + "/tete";
    auto s = service_reel(point, std::chrono::seconds(20));
    const int fils_avant = fils_du_processus();
    const std::size_t maximum = COMMANDES_MISE_A_JOUR_MAX;
    std::vector<std::future<test::Resultat>> verifications;
    // Eight more checks than the limit allow; with a limit of 4, 12 are launched.
    for (std::size_t i = 0; i < maximum + 8; ++i)
        verifications.push_back(lancer(*s, "check", Json::object()));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    std::size_t en_attente = 0;
    for (auto& v : verifications) {
        // Pending checks are the ones the service accepted; each finished one must have been
        // refused as one too many.
        if (v.wait_for(std::chrono::seconds(0)) == std::future_status::timeout) {
            ++en_attente;
            continue;
        }
        EXPECT_EQ(v.get().valeur, TEXTE_TROP_DE_COMMANDES);
    }
    // Exactly the limit stays pending, e.g. 4 of 12, the other 8 refused.
    EXPECT_EQ(en_attente, maximum);
    // Thread growth stays within the limit, one thread at most per accepted command.
    EXPECT_LE(fils_du_processus() - fils_avant, static_cast<int>(maximum));
}

}  // namespace
}  // namespace velmar::mise_a_jour
