// Signatures made by the minisign command-line tool itself, with keys generated for this run,
// checked by the host's verifier.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "noyau/mise_a_jour/signature.hpp"

// Passed to `posix_spawn` so the child inherits this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using velmar::mise_a_jour::decoder_base64;
using velmar::mise_a_jour::verifier_signature;

// A fixed path; `SetUpTestSuite` asserts that it exists before running anything.
constexpr const char* MINISIGN = "/usr/bin/minisign";

// Runs `arguments[0]` by its path, with no PATH search, and with stdin, stdout and stderr on
// /dev/null. It waits for the child and returns its exit status, or -1 when the spawn fails or the
// child did not exit normally.
int executer(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    // `posix_spawn` takes `char* const[]`; the strings are only read, and they outlive the call.
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    // `posix_spawn` returns an error number directly rather than setting `errno`.
    const int code = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (code != 0) return -1;
    int etat = 0;
    waitpid(pid, &etat, 0);
    return WIFEXITED(etat) ? WEXITSTATUS(etat) : -1;
}

std::string lire(const fs::path& chemin) {
    std::ifstream flux(chemin, std::ios::binary);
    // Reads the whole file as raw bytes; a file that cannot be opened yields an empty string.
    return std::string(std::istreambuf_iterator<char>(flux), {});
}

void ecrire(const fs::path& chemin, std::string_view contenu) {
    std::ofstream(chemin, std::ios::binary) << contenu;
}

// Standard alphabet with padding. `sodium_base64_encoded_len` counts the terminating NUL, so 3
// input bytes give 5 slots: 4 characters and the NUL.
std::string base64(std::string_view octets) {
    std::string sortie(sodium_base64_encoded_len(octets.size(), sodium_base64_VARIANT_ORIGINAL),
                       '\0');
    sodium_bin2base64(sortie.data(), sortie.size(),
                      reinterpret_cast<const unsigned char*>(octets.data()), octets.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    sortie.pop_back();  // the terminating NUL
    return sortie;
}

std::span<const std::uint8_t> octets(std::string_view texte) {
    return {reinterpret_cast<const std::uint8_t*>(texte.data()), texte.size()};
}

// Replaces line `numero` (from 0) of a minisign file.
std::string remplacer_ligne(const std::string& fichier, std::size_t numero, std::string ligne) {
    // Splits on '\n' and rebuilds each line with a '\n' after it, so the result always ends with a
    // line end. `at` throws when `numero` is past the last line.
    std::vector<std::string> lignes;
    std::size_t debut = 0;
    while (debut < fichier.size()) {
        const auto fin = fichier.find('\n', debut);
        lignes.push_back(fichier.substr(debut, fin - debut));
        debut = fin + 1;
    }
    lignes.at(numero) = std::move(ligne);
    std::string resultat;
    for (const auto& l : lignes) resultat += l + "\n";
    return resultat;
}

std::string ligne(const std::string& fichier, std::size_t numero) {
    std::size_t debut = 0;
    // Skips `numero` line ends; on a last line without '\n', `find` gives `npos` and `substr`
    // takes the rest.
    for (std::size_t i = 0; i < numero; ++i) debut = fichier.find('\n', debut) + 1;
    return fichier.substr(debut, fichier.find('\n', debut) - debut);
}

// The decoded bytes of a minisign base64 line, changed and encoded again.
std::string retoucher_ligne_base64(const std::string& ligne_base64, std::size_t position,
                                   char valeur) {
    // `value()` throws when the line is not valid base64, failing the test.
    auto octets_ligne = decoder_base64(ligne_base64).value();
    octets_ligne.at(position) = static_cast<std::uint8_t>(valeur);
    return base64(std::string(octets_ligne.begin(), octets_ligne.end()));
}

class SignatureMinisign : public ::testing::Test {
  protected:
    // Generates two passwordless key pairs, a and b, overwriting old files, and signs with the
    // tool itself. The state lives in static raw pointers created here and deleted in
    // `TearDownTestSuite`. An ASSERT inside this static function returns only from it.
    static void SetUpTestSuite() {
        ASSERT_TRUE(fs::exists(MINISIGN)) << "the minisign tool is needed for these tests";
        dossier_ =
            new fs::path(fs::temp_directory_path() / ("signature-" + std::to_string(getpid())));
        fs::create_directories(*dossier_);
        const auto d = *dossier_;
        for (const char* nom : {"a", "b"}) {
            ASSERT_EQ(executer({MINISIGN, "-G", "-W", "-f", "-p", d / (std::string(nom) + ".pub"),
                                "-s", d / (std::string(nom) + ".key")}),
                      0);
        }
        paquet_ = new std::string;
        // 100000 bytes following i·31 mod 251: 0, 31, 62, … repeating every 251 bytes.
        for (int i = 0; i < 100000; ++i) paquet_->push_back(static_cast<char>(i * 31 % 251));
        ecrire(d / "paquet", *paquet_);
        ecrire(d / "vide", "");
        // Four signatures: key a over the package with a trusted comment, key a with `-l`, key b
        // over the package, and key a over the empty file.
        signer("a", "paquet", "prehache.sig", {"-t", "version 1.6.0 for the test"});
        signer("a", "paquet", "ancien.sig", {"-l"});
        signer("b", "paquet", "autre.sig", {});
        signer("a", "vide", "vide.sig", {});
    }

    static void TearDownTestSuite() {
        fs::remove_all(*dossier_);
        delete dossier_;
        delete paquet_;
    }

    static void signer(const std::string& cle, const std::string& fichier, const std::string& sig,
                       std::vector<std::string> options) {
        const auto d = *dossier_;
        std::vector<std::string> commande{MINISIGN, "-S",        "-s", d / (cle + ".key"),
                                          "-m",     d / fichier, "-x", d / sig};
        commande.insert(commande.end(), options.begin(), options.end());
        // An ASSERT in a void helper returns only from `signer`, not from its caller.
        ASSERT_EQ(executer(commande), 0) << sig;
    }

    static std::string fichier(const std::string& nom) { return lire(*dossier_ / nom); }
    // Both helpers base64-encode the whole file, which is the form `verifier_signature` takes.
    static std::string cle(const std::string& nom) { return base64(fichier(nom + ".pub")); }
    static std::string signature(const std::string& nom) { return base64(fichier(nom)); }

    static inline fs::path* dossier_ = nullptr;
    static inline std::string* paquet_ = nullptr;
};

TEST_F(SignatureMinisign, PrehashedLegacyAndEmptySignaturesOfTheToolVerify) {
    // The tool writes the key id in its comment without leading zeros, so the file's length
    // varies from one key to the next; only the key line has a fixed size.
    EXPECT_EQ(decoder_base64(ligne(fichier("a.pub"), 1)).value().size(), 42u);
    // The prehashed form, the legacy form, and a signature of zero bytes (an empty span) all
    // verify with key a.
    EXPECT_TRUE(verifier_signature(octets(*paquet_), signature("prehache.sig"), cle("a")));
    EXPECT_TRUE(verifier_signature(octets(*paquet_), signature("ancien.sig"), cle("a")));
    EXPECT_TRUE(verifier_signature({}, signature("vide.sig"), cle("a")));
    EXPECT_EQ(ligne(fichier("prehache.sig"), 1).substr(0, 2), "RU");  // "ED"
    EXPECT_EQ(ligne(fichier("ancien.sig"), 1).substr(0, 2), "RW");    // "Ed"
}

TEST_F(SignatureMinisign, OnlyTheFourLinesTheToolWritesAreAccepted) {
    const std::string sig = fichier("prehache.sig");
    // The edits below rely on the file ending with '\n'.
    ASSERT_EQ(sig.back(), '\n');
    std::string crlf;
    for (char c : sig) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    std::string cr_final_seul = sig;
    cr_final_seul.insert(cr_final_seul.size() - 1, "\r");
    const std::string encodage = "Invalid encoding in minisign data";

    // Each variant differs from the tool's file only in its line ends or an extra line, and each
    // must get the encoding error rather than a verification failure.
    const std::vector<std::pair<const char*, std::string>> refusees{
        {"CR LF line ends", crlf},
        {"CR before the last line end", cr_final_seul},
        {"an empty fifth line", sig + "\n"},
        {"a fifth line", sig + "untrusted comment: more\n"},
        {"a fifth line without its end", sig + "x"},
    };
    for (const auto& [quoi, texte] : refusees) {
        const auto resultat = verifier_signature(octets(*paquet_), base64(texte), cle("a"));
        ASSERT_FALSE(resultat) << quoi;
        EXPECT_EQ(resultat.error(), encodage) << quoi;
    }
    // The tool's own file, and the same without its last line end.
    EXPECT_TRUE(verifier_signature(octets(*paquet_), base64(sig), cle("a")));
    EXPECT_TRUE(
        verifier_signature(octets(*paquet_), base64(sig.substr(0, sig.size() - 1)), cle("a")));
}

TEST_F(SignatureMinisign, TamperingIsRefusedWithItsText) {
    std::string change = *paquet_;
    // Flips the lowest bit of a single byte in the middle of the package.
    change[5000] ^= 1;
    const std::string sig = fichier("prehache.sig");
    const std::string tc = ligne(sig, 2);

    struct Cas {
        const char* quoi;
        std::string donnees;
        std::string signature;
        std::string cle;
        std::string texte;
    };
    // A wrong key is named as such, while every other change gives the plain verification failure.
    // The copied key-id case makes the id match key b, yet the signature still fails under b.
    const std::vector<Cas> cas{
        {"one changed byte, prehashed", change, signature("prehache.sig"), cle("a"),
         "The signature verification failed"},
        {"one changed byte, legacy", change, signature("ancien.sig"), cle("a"),
         "The signature verification failed"},
        {"one byte less", paquet_->substr(1), signature("prehache.sig"), cle("a"),
         "The signature verification failed"},
        {"empty package", "", signature("prehache.sig"), cle("a"),
         "The signature verification failed"},
        {"signed with another key", *paquet_, signature("autre.sig"), cle("a"),
         "The signature was created with a different key than the one provided"},
        {"edited trusted comment", *paquet_, base64(remplacer_ligne(sig, 2, tc + "!")), cle("a"),
         "The signature verification failed"},
        {"key id of the other key copied in", *paquet_,
         base64(remplacer_ligne(sig, 1, base64([&] {
                                    // Bytes 2 to 9, after the 2-byte algorithm tag, hold the key
                                    // id in both the key line and the signature line.
                                    auto l = decoder_base64(ligne(sig, 1)).value();
                                    const auto autre =
                                        decoder_base64(ligne(fichier("b.pub"), 1)).value();
                                    std::copy(autre.begin() + 2, autre.begin() + 10, l.begin() + 2);
                                    return std::string(l.begin(), l.end());
                                }()))),
         cle("b"), "The signature verification failed"},
        {"global signature of another file", *paquet_,
         base64(remplacer_ligne(sig, 3, ligne(fichier("vide.sig"), 3))), cle("a"),
         "The signature verification failed"},
    };
    for (const auto& c : cas) {
        const auto resultat = verifier_signature(octets(c.donnees), c.signature, c.cle);
        ASSERT_FALSE(resultat) << c.quoi;
        EXPECT_EQ(resultat.error(), c.texte) << c.quoi;
    }
}

TEST_F(SignatureMinisign, ShapesAndAlgorithmTags) {
    // Kept as raw text here; each case is base64-encoded only when it is passed in.
    const std::string sig = fichier("prehache.sig");
    const std::string pub = fichier("a.pub");
    const std::string encodage = "Invalid encoding in minisign data";
    const std::string algorithme =
        "This signature algorithm is not supported by this implementation";

    struct Cas {
        const char* quoi;
        std::string signature;
        std::string cle;
        std::string texte;  // empty: verifies
    };
    const std::vector<Cas> cas{
        {"key tag ED is accepted", sig,
         remplacer_ligne(pub, 1, retoucher_ligne_base64(ligne(pub, 1), 1, 'D')), ""},
        {"key tag other", sig,
         remplacer_ligne(pub, 1, retoucher_ligne_base64(ligne(pub, 1), 1, 'x')), algorithme},
        {"signature tag other",
         remplacer_ligne(sig, 1, retoucher_ligne_base64(ligne(sig, 1), 0, 'X')), pub, algorithme},
        {"key of 41 bytes", sig, remplacer_ligne(pub, 1, base64(std::string(41, 'E'))), encodage},
        {"key line not base64", sig, remplacer_ligne(pub, 1, ligne(pub, 1) + "!"), encodage},
        {"key without comment line", sig, ligne(pub, 1) + "\n", encodage},
        {"signature of three lines", sig.substr(0, sig.rfind('\n', sig.size() - 2) + 1), pub,
         encodage},
        {"signature line of 73 bytes", remplacer_ligne(sig, 1, base64(std::string(73, 'E'))), pub,
         encodage},
        {"global signature of 63 bytes", remplacer_ligne(sig, 3, base64(std::string(63, 'E'))), pub,
         encodage},
        {"trusted comment without its prefix", remplacer_ligne(sig, 2, "trusted comment:x"), pub,
         encodage},
        {"trusted comment prefix alone", remplacer_ligne(sig, 2, "trusted comment: "), pub,
         "The signature verification failed"},
        {"empty signature file", "", pub, encodage},
    };
    for (const auto& c : cas) {
        const auto resultat =
            verifier_signature(octets(*paquet_), base64(c.signature), base64(c.cle));
        if (c.texte.empty()) {
            EXPECT_TRUE(resultat) << c.quoi << ": " << resultat.error();
        } else {
            ASSERT_FALSE(resultat) << c.quoi;
            EXPECT_EQ(resultat.error(), c.texte) << c.quoi;
        }
    }
}

TEST_F(SignatureMinisign, TheKeyIsReadBeforeTheSignatureAndTextsThatAreNotUtf8AreQuoted) {
    // The bytes are valid base64 but not UTF-8. Because the key is read first, the first call
    // quotes the key's base64 text, with the signature wording, even though the signature "###" is
    // also invalid.
    const std::string non_utf8 = base64("\xff\xfe\n\xc0\x80");
    const std::string suite =
        " could not be decoded, please check if it is a valid base64 string. The signature must "
        "be the contents of the `.sig` file generated by the Velmar packaging tool, as a string.";

    auto r = verifier_signature(octets(*paquet_), "###", non_utf8);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "The signature " + non_utf8 + suite);

    r = verifier_signature(octets(*paquet_), non_utf8, cle("a"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "The signature " + non_utf8 + suite);

    // A trailing newline in the key gives the decoder's own text, naming symbol 10 at an offset
    // equal to the key's length.
    r = verifier_signature(octets(*paquet_), "###", cle("a") + "\n");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Invalid symbol 10, offset " + std::to_string(cle("a").size()) + ".");

    // With a valid key, the signature "###" fails on '#' (35) at offset 0.
    r = verifier_signature(octets(*paquet_), "###", cle("a"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Invalid symbol 35, offset 0.");

    // Surrogates and overlong forms are not UTF-8 either.
    for (const char* texte : {"\xed\xa0\x80", "\xe0\x80\xaf", "\xf4\x90\x80\x80", "\xc3"}) {
        const std::string b64 = base64(texte);
        r = verifier_signature(octets(*paquet_), b64, cle("a"));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "The signature " + b64 + suite) << b64;
    }
}

TEST(DecodeurBase64, DecodesTheStandardAlphabetWithPadding) {
    const auto texte = [](const char* b64) {
        auto o = decoder_base64(b64).value();
        return std::string(o.begin(), o.end());
    };
    EXPECT_EQ(texte(""), "");
    EXPECT_EQ(texte("Zg=="), "f");
    EXPECT_EQ(texte("Zm8="), "fo");
    EXPECT_EQ(texte("Zm9v"), "foo");
    EXPECT_EQ(texte("Zm9vYmFyIQ=="), "foobar!");
    // '+' and '/' decode, showing the standard alphabet rather than the URL-safe one.
    EXPECT_EQ(texte("+/+/"), "\xfb\xff\xbf");
}

// Symbol errors are reported before length and padding errors. Leftover nonzero bits are refused:
// in "AR==", 'R' is 17 = 010001, only its top two bits fit the single output byte, and the
// remaining 0001 is not zero. In "Zm9=", '9' is 61 and its low two bits, 01, are left over. The
// URL-safe '-' and '_' are refused.
TEST(DecodeurBase64, FailureTextsNameTheSymbolAndItsOffset) {
    const std::vector<std::pair<const char*, const char*>> cas{
        {"AAA!", "Invalid symbol 33, offset 3."},
        {"AA!A", "Invalid symbol 33, offset 2."},
        {"AAAA!AAA", "Invalid symbol 33, offset 4."},
        {"!AAAA", "Invalid symbol 33, offset 0."},
        {"!AAA!", "Invalid symbol 33, offset 4."},  // a stray last symbol is named first
        {"Zm9v\n", "Invalid symbol 10, offset 4."},
        {"Zm9v ", "Invalid symbol 32, offset 4."},
        {"Zm-v", "Invalid symbol 45, offset 2."},
        {"Zm_v", "Invalid symbol 95, offset 2."},
        {"=AAA", "Invalid symbol 61, offset 0."},
        {"A===", "Invalid symbol 61, offset 1."},
        {"AA=A", "Invalid symbol 61, offset 2."},
        {"AA==AAAA", "Invalid symbol 61, offset 2."},
        {"AAAAA===", "Invalid symbol 61, offset 5."},
        {"AAAA=", "Invalid symbol 61, offset 4."},
        {"A", "Invalid input length: 1"},
        {"AAAAA", "Invalid input length: 5"},
        {"AAAAAAAAA", "Invalid input length: 9"},
        {"AA", "Invalid padding"},
        {"AAA", "Invalid padding"},
        {"AA=", "Invalid padding"},
        {"AAAAAA", "Invalid padding"},
        {"AR==", "Invalid last symbol 82, offset 1."},
        {"Zm9=", "Invalid last symbol 57, offset 2."},
        {"AAAAZh==", "Invalid last symbol 104, offset 5."},
    };
    for (const auto& [entree, texte] : cas) {
        const auto resultat = decoder_base64(entree);
        ASSERT_FALSE(resultat) << entree;
        EXPECT_EQ(resultat.error(), texte) << entree;
    }
}

}  // namespace
