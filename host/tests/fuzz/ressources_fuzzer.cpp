// Arbitrary URLs and bodies through the asset scheme: every outcome must be a table entry or the
// not-found answer, no text/html answer may lack the policy, and nothing may crash, whatever the
// path, the stream or the page text.
#include <brotli/encode.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "noyau/politique/carte_directives.hpp"
#include "noyau/politique/marqueurs_nonce.hpp"
#include "noyau/politique/politique_securite.hpp"
#include "noyau/ressources/chemin.hpp"
#include "noyau/ressources/servir.hpp"
#include "noyau/ressources/type_contenu.hpp"

namespace {

using namespace velmar;
using ressources::Octets;

constexpr std::string_view ORIGINE = "velmar://localhost";

Octets compresser(std::string_view texte) {
    std::size_t taille = BrotliEncoderMaxCompressedSize(texte.size());
    Octets flux(taille);
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, texte.size(),
                          reinterpret_cast<const std::uint8_t*>(texte.data()), &taille,
                          flux.data());
    flux.resize(taille);
    return flux;
}

// A small table, placed with the same hash the core uses: one pair for these three keys.
struct Fixture {
    std::vector<std::string> cles{"/index.html", "/retour/index.html", "/static/[id]-a1.js"};
    std::vector<std::string> contenus{"<!DOCTYPE html><script>x()</script>",
                                      "<!DOCTYPE html><h1>ok</h1>", "export const a = 1;"};
    std::vector<Octets> flux;
    std::vector<ressources::EntreeRessource> entrees;
    ressources::Deplacement deplacement{};
    politique::EmpreintePolitique scripts[1]{
        {politique::TypeEmpreinte::script,
         "'sha256-AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA='"}};
    ressources::TableRessources table{};
    politique::PolitiqueSecurite politique = politique::politique_securite_compilee();

    Fixture() {
        for (const auto& contenu : contenus) flux.push_back(compresser(contenu));
        for (std::uint32_t d1 = 0; d1 < 64; ++d1) {
            for (std::uint32_t d2 = 0; d2 < 3; ++d2) {
                std::vector<std::uint32_t> places;
                for (const auto& cle : cles)
                    places.push_back(
                        ressources::emplacement_avec(ressources::hacher_cle(1, cle), {d1, d2}, 3));
                if (places[0] != places[1] && places[0] != places[2] && places[1] != places[2]) {
                    deplacement = {d1, d2};
                    entrees.resize(3);
                    for (std::size_t i = 0; i < 3; ++i) entrees[places[i]] = {cles[i], flux[i]};
                    table = {.ressources = {1, {&deplacement, 1}, entrees},
                             .empreintesScripts = scripts,
                             .empreintesPages = {}};
                    return;
                }
            }
        }
        std::abort();
    }
};

void aleatoire_fixe(std::span<std::uint8_t> octets) {
    for (auto& octet : octets) octet = 0xA5;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    static Fixture fixture;
    const std::string_view entree(reinterpret_cast<const char*>(donnees), taille);
    const auto coupure = entree.find('\n');
    const std::string_view url = entree.substr(0, coupure);
    const std::string_view reste =
        coupure == std::string_view::npos ? std::string_view{} : entree.substr(coupure + 1);
    const std::span<const std::uint8_t> corps(reinterpret_cast<const std::uint8_t*>(reste.data()),
                                              reste.size());

    for (const std::string& demande : {std::string(url), std::string(ORIGINE) + std::string(url)}) {
        const auto reponse = ressources::servir_ressource(fixture.table, fixture.politique, demande,
                                                          ORIGINE, aleatoire_fixe);
        const std::string texte(reponse.corps.begin(), reponse.corps.end());
        // Whatever the path makes of an asset, a document never goes out without the policy.
        bool document = false, politique = false;
        for (const auto& entete : reponse.entetes) {
            document = document || (entete.nom == "Content-Type" && entete.valeur == "text/html");
            politique = politique || entete.nom == "Content-Security-Policy";
        }
        if (document && !politique) std::abort();
        if (reponse.statut == 200) {
            bool connu = false;
            for (const auto& contenu : fixture.contenus) connu = connu || texte == contenu;
            if (!connu) std::abort();
        } else if (reponse.statut != 500 || !texte.starts_with("asset not found: ")) {
            std::abort();
        }
    }

    if (ressources::type_contenu(corps, url).empty()) std::abort();

    // The body as a stored stream: broken or not, the look-up must just answer.
    const ressources::EntreeRessource seule{"/x", corps};
    const ressources::Deplacement zero{};
    const ressources::TableRessources une{
        .ressources = {0, {&zero, 1}, {&seule, 1}}, .empreintesScripts = {}, .empreintesPages = {}};
    (void)ressources::lire_ressource(une, "/x");

    // The URL as a policy text and the body as a page holding placeholders.
    politique::CarteDirectives carte = politique::lire_politique(url);
    const std::string_view empreintes[] = {"'sha256-B'"};
    (void)politique::poser_nonces(reste, politique::MARQUEUR_NONCE_SCRIPT, carte, "script-src",
                                  empreintes, aleatoire_fixe);
    (void)politique::ecrire_politique(carte);
    return 0;
}
