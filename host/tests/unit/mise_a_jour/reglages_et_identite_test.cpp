/*
 * Unit tests for the updater's self-contained pieces, each fed inline data and compared against
 * the exact value or text the code returns. They cover reading the updater settings section from
 * JSON, turning a fixed-size marker into an installer kind, and ordering platform keys. They also
 * cover replacing `{{...}}` variables in a normalised endpoint address and validating HTTP header
 * names and values. Several tests share the fixed Windows identity built by `identite_windows`, so
 * a change to its fields moves the expected keys and addresses below.
 */
#include <gtest/gtest.h>

#include "noyau/mise_a_jour/entetes.hpp"
#include "noyau/mise_a_jour/identite.hpp"
#include "noyau/mise_a_jour/reglages.hpp"
#include "noyau/mise_a_jour/variables.hpp"

namespace velmar::mise_a_jour {
namespace {

using Json = nlohmann::json;

// Fixed identity at version 1.5.27 on windows, x86_64, kind nsis, which gives the keys
// `windows-x86_64-nsis` and `windows-x86_64` expected in `PlatformKeysInTheirOrder`; the
// dereference relies on "1.5.27" parsing.
IdentiteExecution identite_windows() {
    return {*version::VersionSemantique::analyser("1.5.27"), "Velmar", "windows", "x86_64", "nsis"};
}

TEST(ReglagesMiseAJour, HttpEndpointStopsStartUpUnlessInsecureTransportIsAllowed) {
    const Json http = {{"endpoints", {"http://maj.example/latest.json"}}, {"pubkey", "k"}};
    // `lire_reglages` returns an expected-like value: false with the error text when any check of
    // the section fails.
    auto refuse = lire_reglages(http);
    ASSERT_FALSE(refuse);
    EXPECT_EQ(refuse.error(),
              "The configured updater endpoint must use a secure protocol like `https`.");

    Json permis = http;
    // Only this flag lets the same http endpoint through; nothing else in the section is changed.
    permis["dangerousInsecureTransportProtocol"] = true;
    EXPECT_TRUE(lire_reglages(permis));

    // One bad endpoint among good ones is enough.
    const Json melange = {{"endpoints", {"https://a.example/x", "ftp://b.example/y"}},
                          {"pubkey", "k"}};
    // The whole section is refused even though the first endpoint is https, so every endpoint is
    // checked and a non-https scheme other than http fails too.
    EXPECT_FALSE(lire_reglages(melange));
}

TEST(ReglagesMiseAJour, DefaultsAndThisBuildsSection) {
    // Only the endpoint, pubkey and install mode are given, so every other field below shows its
    // default: no installer arguments and all three dangerous flags false.
    auto lus =
        lire_reglages({{"endpoints", {"https://h.example/v0/b/x/o/maj%2Flatest.json?alt=media"}},
                       {"pubkey", "cle"},
                       {"windows", {{"installMode", "passive"}}}});
    ASSERT_TRUE(lus) << lus.error();
    EXPECT_EQ(lus->endpoints.size(), 1u);
    EXPECT_EQ(lus->pubkey, "cle");
    EXPECT_EQ(lus->windows.install_mode, ModeInstallation::Passive);
    EXPECT_TRUE(lus->windows.installer_args.empty());
    EXPECT_FALSE(lus->dangerous_insecure_transport_protocol);
    EXPECT_FALSE(lus->dangerous_accept_invalid_certs);
    EXPECT_FALSE(lus->dangerous_accept_invalid_hostnames);

    // With no `endpoints` key at all the section still reads, giving an empty list, so the
    // secure-protocol rule only applies to endpoints that are present.
    auto complet =
        lire_reglages({{"pubkey", "cle"},
                       {"windows", {{"installMode", "quiet"}, {"installerArgs", {"/D=x"}}}},
                       {"dangerousAcceptInvalidCerts", true},
                       {"dangerousAcceptInvalidHostnames", true}});
    ASSERT_TRUE(complet);
    EXPECT_TRUE(complet->endpoints.empty());
    EXPECT_EQ(complet->windows.install_mode, ModeInstallation::Quiet);
    EXPECT_EQ(complet->windows.installer_args, std::vector<std::string>{"/D=x"});
    EXPECT_TRUE(complet->dangerous_accept_invalid_certs);
    EXPECT_TRUE(complet->dangerous_accept_invalid_hostnames);
}

TEST(ReglagesMiseAJour, MalformedSectionsAreRefusedWithTheReadersText) {
    // Each pair is a section and the exact text expected: a missing pubkey, wrong JSON types for a
    // string, a list and a boolean, an endpoint that is not an absolute URL, and an install mode
    // outside the three accepted names.
    const std::vector<std::pair<Json, std::string>> cas = {
        {Json::object(), "missing field `pubkey`"},
        {{{"pubkey", 3}}, "invalid type: integer `3`, expected a string"},
        {{{"pubkey", "k"}, {"endpoints", "https://x"}},
         "invalid type: string \"https://x\", expected a sequence"},
        {{{"pubkey", "k"}, {"endpoints", {"pas une adresse"}}}, "relative URL without a base"},
        {{{"pubkey", "k"}, {"windows", {{"installMode", "silent"}}}},
         "unknown variant `silent`, expected one of `basicUi`, `quiet`, `passive`"},
        {{{"pubkey", "k"}, {"dangerousAcceptInvalidCerts", "yes"}},
         "invalid type: string \"yes\", expected a boolean"},
    };
    for (const auto& [section, texte] : cas) {
        auto lus = lire_reglages(section);
        // The dumped section labels which case failed in the test output.
        ASSERT_FALSE(lus) << section.dump();
        EXPECT_EQ(lus.error(), texte) << section.dump();
    }
}

TEST(IdentiteExecution, InstallerKindComesFromTheMarkersEnding) {
    const std::string prefixe = "__VELMAR_GENRE_PAQUETAGE";
    // The cases below build markers from this prefix, so the size check fails first if the prefix
    // changes length and the 27-byte expectation no longer lines up.
    ASSERT_EQ(prefixe.size(), 24u);
    // Only the exact upper-case three-letter endings map to a kind; a lower-case ending, an
    // unknown ending, a longer ending or an ending without the prefix all give nullopt.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cas = {
        {prefixe + "NSS", "nsis"},       {prefixe + "MSI", "msi"},
        {prefixe + "DEB", "deb"},        {prefixe + "RPM", "rpm"},
        {prefixe + "APP", "appimage"},   {prefixe + "EXE", std::nullopt},
        {prefixe + "nss", std::nullopt}, {prefixe + "NSSX", std::nullopt},
        {"NSS", std::nullopt},
    };
    for (const auto& [marqueur, genre] : cas)
        EXPECT_EQ(genre_depuis_marqueur(marqueur), genre) << marqueur;

    // This unpackaged build carries a 27-byte marker that names no kind.
    EXPECT_EQ(marqueur_paquetage().size(), 27u);
    // Only name and version matter here; the other fields are left empty.
    configuration::InfosPaquet paquet{
        "Velmar", *version::VersionSemantique::analyser("1.5.27"), {}, "", ""};
    // `identite_courante` takes the system from the running build, linux where these tests run,
    // and because this build's marker names no kind, `texte_genre` falls back to "unknown".
    const auto ici = identite_courante(paquet);
    EXPECT_EQ(ici.systeme, "linux");
    EXPECT_EQ(ici.texte_genre(), "unknown");
    EXPECT_EQ(ici.version.texte(), "1.5.27");
}

TEST(IdentiteExecution, PlatformKeysInTheirOrder) {
    auto windows = identite_windows();
    // Without an override the kind-specific key comes first and the plain system-arch key second,
    // as the manifest lookup tries them in that order.
    EXPECT_EQ(cles_plateforme(windows, std::nullopt),
              (std::vector<std::string>{"windows-x86_64-nsis", "windows-x86_64"}));
    // A given target replaces both derived keys rather than being added to them.
    EXPECT_EQ(cles_plateforme(windows, "darwin-aarch64"),
              std::vector<std::string>{"darwin-aarch64"});
    // Dropping the kind leaves only the system-arch key.
    windows.genre_installateur.reset();
    EXPECT_EQ(cles_plateforme(windows, std::nullopt), std::vector<std::string>{"windows-x86_64"});
}

TEST(VariablesPoint, EncodedFormsThenPlainFormsAreReplaced) {
    auto identite = identite_windows();
    // The explicit port 443 and the mix of plain and already-encoded braces exercise normalisation
    // and both forms of replacement.
    const auto adresse = url::Url::analyser(
        "https://maj.example:443/{{target}}/{{arch}}/{{bundle_type}}/{{current_version}}"
        "?v={{current_version}}&t=%7B%7Btarget%7D%7D");
    ASSERT_TRUE(adresse);
    // A browser-style serialiser encodes the braces of the path but not those of the query.
    const auto normalise = texte_normalise(*adresse);
    // Normalisation drops the default https port 443, percent-encodes the braces of the path and
    // leaves the query as written.
    EXPECT_EQ(normalise,
              "https://maj.example/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/%7B%7Bbundle_type%7D%7D/"
              "%7B%7Bcurrent_version%7D%7D?v={{current_version}}&t=%7B%7Btarget%7D%7D");
    // Both the `%7B%7B...%7D%7D` and the plain `{{...}}` forms are replaced, so the path, the `v`
    // parameter and the encoded `t` parameter all receive values.
    EXPECT_EQ(remplacer_variables(normalise, identite, std::nullopt),
              "https://maj.example/windows/x86_64/nsis/1.5.27?v=1.5.27&t=windows");
    // A target override changes only `{{target}}`; arch, kind and version still come from the
    // identity.
    EXPECT_EQ(remplacer_variables(normalise, identite, "linux-armv7"),
              "https://maj.example/linux-armv7/x86_64/nsis/1.5.27?v=1.5.27&t=linux-armv7");

    identite.genre_installateur.reset();
    // Build metadata carries a `+`, which must not reach the address as-is.
    identite.version = *version::VersionSemantique::analyser("1.6.0-rc.1+build.5");
    // With no kind, `{{bundle_type}}` becomes "unknown", and the version goes through
    // `encoder_version`, so `+build.5` becomes `%2Bbuild.5`.
    EXPECT_EQ(remplacer_variables("https://m/{{bundle_type}}/{{current_version}}", identite,
                                  std::nullopt),
              "https://m/unknown/1.6.0-rc.1%2Bbuild.5");
    // Letters pass unchanged, while the control byte, DEL, each byte of the two-byte character and
    // `+` become `%XX` with upper-case hex.
    EXPECT_EQ(encoder_version(std::string("a\x01\x7f\xc3\xa9+b")), "a%01%7F%C3%A9%2Bb");
}

TEST(EntetesHttp, BadNamesAndValuesFailWithTheirTexts) {
    // A tab inside a value is accepted, and an empty value is accepted too.
    EXPECT_TRUE(valider_entete("X-Velmar", "valeur\tavec tab"));
    // Every token punctuation character is allowed in a name.
    EXPECT_TRUE(valider_entete("x!#$%&'*+-.^_`|~", ""));
    // An empty name, a space, a colon, a non-ASCII character and CR LF each fail with the same
    // name error.
    for (const char* nom : {"", "avec espace", "deux:points", "é", "a\r\nb"})
        EXPECT_EQ(valider_entete(nom, "v").error(), "invalid HTTP header name") << nom;
    // The NUL case uses the length-5 constructor so the embedded zero byte is kept; CR LF, a bare
    // LF, NUL and DEL all fail as values.
    for (std::string valeur : {std::string("a\r\nInjecte: 1"), std::string("a\nb"),
                               std::string("nul\0x", 5), std::string("\x7f")})
        EXPECT_EQ(valider_entete("X", valeur).error(), "failed to parse header value");

    std::vector<std::pair<std::string, std::string>> entetes = {{"accept", "text/plain"}};
    // An existing accept header counts whatever its case, so no default is added and the size
    // stays 1.
    accepter_par_defaut(entetes, "application/json");
    EXPECT_EQ(entetes.size(), 1u);
    entetes = {{"X-A", "1"}};
    // Without one, `Accept` with the given type is appended at the end of the list.
    accepter_par_defaut(entetes, "application/json");
    EXPECT_EQ(entetes.back(), (std::pair<std::string, std::string>{"Accept", "application/json"}));
}

}  // namespace
}  // namespace velmar::mise_a_jour
