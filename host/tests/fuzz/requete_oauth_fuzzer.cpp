// Arbitrary bytes as the listener's one receive: decoding, request line, target and payload.
// Checked against ICU's own UTF-8 stepping and White_Space property.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "noyau/oauth/requete_retour.hpp"
#include "noyau/oauth/textes_retour.hpp"
#include "propriete.hpp"

using namespace velmar::oauth;

namespace {

using velmar::fuzz::verifier;

// U8_NEXT steps one code point and sets c negative on an ill-formed sequence, which becomes
// U+FFFD; well-formed sequences are copied byte for byte.
std::string decoder_par_icu(const std::uint8_t* o, std::size_t n) {
    std::string texte;
    std::size_t i = 0;
    while (i < n) {
        const std::size_t debut = i;
        UChar32 c;
        U8_NEXT(o, i, n, c);
        if (c < 0)
            texte += "\xEF\xBF\xBD";
        else
            texte.append(reinterpret_cast<const char*>(o + debut), i - debut);
    }
    return texte;
}

// The second token, stepping by code points with ICU's White_Space.
std::string_view cible_par_icu(std::string_view ligne) {
    const auto* o = reinterpret_cast<const std::uint8_t*>(ligne.data());
    const std::size_t n = ligne.size();
    std::size_t i = 0;
    int jeton = 0;
    bool dans_jeton = false;
    std::size_t debut = 0;
    while (i < n) {
        const std::size_t avant = i;
        UChar32 c;
        U8_NEXT(o, i, n, c);
        const bool espace = c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
        if (!espace && !dans_jeton) {
            dans_jeton = true;
            ++jeton;
            debut = avant;
        } else if (espace && dans_jeton) {
            dans_jeton = false;
            if (jeton == 2) return ligne.substr(debut, avant - debut);
        }
    }
    // The second token may run to the end of the line.
    if (dans_jeton && jeton == 2) return ligne.substr(debut);
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    if (taille > 8192) return 0;  // the listener never looks further
    const std::span<const std::uint8_t> octets(donnees, taille);

    const std::string texte = decoder_utf8(octets);
    verifier(est_utf8_valide(texte));
    verifier(texte == decoder_par_icu(donnees, taille));
    const std::string_view brut(reinterpret_cast<const char*>(donnees), taille);
    // Valid input must decode unchanged, and invalid input must not.
    verifier(est_utf8_valide(brut) == (texte == brut));

    const std::string_view ligne = ligne_requete(texte);
    // The line is a view into the start of the decoded text.
    verifier(ligne.data() == texte.data() && ligne.size() <= texte.size());
    verifier(ligne.find('\n') == std::string_view::npos);

    const std::string_view cible = cible_requete(ligne);
    verifier(cible == cible_par_icu(ligne));

    const auto charge = examiner_requete(octets);
    // A payload appears exactly when the target starts with the return prefix.
    verifier(charge.has_value() == cible.starts_with(PREFIXE_RETOUR));
    if (charge) {
        verifier(cible.ends_with(*charge));
        const auto question = cible.find('?');
        // The payload is everything after the first '?', or empty when there is none.
        verifier(question == std::string_view::npos ? charge->empty()
                                                    : *charge == cible.substr(question + 1));
        // Throws (and so aborts the run) on text the JSON writer refuses.
        const std::string json = charge_evenement_retour(*charge).dump();
        verifier(json.size() >= charge->size() + 2);
    }
    return 0;
}
