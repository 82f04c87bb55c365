/*
 * Extracts the return payload from the raw bytes of one incoming HTTP request. examiner_requete
 * decodes the bytes as UTF-8 with replacement and takes the line up to the first LF. It splits
 * that line on Unicode White_Space to reach the second token and returns what follows "?" when the
 * token starts with PREFIXE_RETOUR. sequence_valide is the single validity test behind decoding,
 * validation and the whitespace check, so all three agree on which bytes are well-formed.
 */
#include "noyau/oauth/requete_retour.hpp"

#include "noyau/oauth/textes_retour.hpp"

namespace velmar::oauth {

namespace {

// U+FFFD as its three UTF-8 bytes.
constexpr std::string_view REMPLACEMENT = "\xEF\xBF\xBD";

// Length of the well-formed sequence starting at `i`, or 0 with `fin_invalide` set to the end of
// the maximal subpart that has to be replaced.
std::size_t sequence_valide(std::span<const std::uint8_t> o, std::size_t i, std::size_t& fin) {
    const std::uint8_t tete = o[i];
    if (tete < 0x80) return 1;
    std::size_t suite = 0;
    std::uint8_t bas = 0x80, haut = 0xBF;  // range of the second byte
    // Second-byte limits rule out overlong forms (E0 needs A0 or more, F0 needs 90 or more); C0,
    // C1 and F5 to FF never start a sequence.
    if (tete >= 0xC2 && tete <= 0xDF) {
        suite = 1;
    } else if (tete == 0xE0) {
        suite = 2, bas = 0xA0;
    } else if ((tete >= 0xE1 && tete <= 0xEC) || tete == 0xEE || tete == 0xEF) {
        suite = 2;
    } else if (tete == 0xED) {
        suite = 2, haut = 0x9F;  // no surrogates
    } else if (tete == 0xF0) {
        suite = 3, bas = 0x90;
    } else if (tete >= 0xF1 && tete <= 0xF3) {
        suite = 3;
    } else if (tete == 0xF4) {
        suite = 3, haut = 0x8F;  // nothing above U+10FFFF
    } else {
        // A lead byte that is never valid, or a stray continuation byte, is replaced on its own:
        // fin is the very next byte.
        fin = i + 1;
        return 0;
    }
    std::size_t j = i + 1;
    for (std::size_t k = 0; k < suite; ++k, ++j) {
        const std::uint8_t min = k == 0 ? bas : 0x80;
        const std::uint8_t max = k == 0 ? haut : 0xBF;
        // fin stops at the first bad byte without consuming it, so that byte can start the next
        // sequence. For example, E2 82 41 becomes U+FFFD then "A".
        if (j >= o.size() || o[j] < min || o[j] > max) {
            fin = j;
            return 0;
        }
    }
    return suite + 1;
}

// The code point of a well-formed sequence of `n` bytes.
char32_t point_de_code(std::string_view t, std::size_t i, std::size_t n) {
    const auto o = [&](std::size_t k) {
        return static_cast<char32_t>(static_cast<unsigned char>(t[i + k]));
    };
    switch (n) {
        case 1:
            return o(0);
        case 2:
            // Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
            return ((o(0) & 0x1F) << 6) | (o(1) & 0x3F);
        case 3:
            return ((o(0) & 0x0F) << 12) | ((o(1) & 0x3F) << 6) | (o(2) & 0x3F);
        default:
            return ((o(0) & 0x07) << 18) | ((o(1) & 0x3F) << 12) | ((o(2) & 0x3F) << 6) |
                   (o(3) & 0x3F);
    }
}

// The White_Space property of the Unicode Character Database (PropList.txt).
bool est_espace_unicode(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::span<const std::uint8_t> octets_de(std::string_view texte) {
    return {reinterpret_cast<const std::uint8_t*>(texte.data()), texte.size()};
}

}  // namespace

std::string decoder_utf8(std::span<const std::uint8_t> octets) {
    std::string texte;
    texte.reserve(octets.size());
    std::size_t i = 0;
    while (i < octets.size()) {
        std::size_t fin = i;
        const std::size_t n = sequence_valide(octets, i, fin);
        if (n == 0) {
            texte += REMPLACEMENT;
            // Skipping to fin consumes the whole maximal subpart, so one replacement covers it
            // however many bytes it holds.
            i = fin;
            continue;
        }
        texte.append(reinterpret_cast<const char*>(octets.data() + i), n);
        i += n;
    }
    return texte;
}

bool est_utf8_valide(std::string_view texte) {
    const auto octets = octets_de(texte);
    for (std::size_t i = 0; i < octets.size();) {
        std::size_t fin = i;
        const std::size_t n = sequence_valide(octets, i, fin);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::size_t longueur_espace(std::string_view texte, std::size_t position) {
    std::size_t fin = position;
    // An ill-formed sequence never counts as whitespace, so such bytes join a token.
    const std::size_t n = sequence_valide(octets_de(texte), position, fin);
    if (n == 0) return 0;
    return est_espace_unicode(point_de_code(texte, position, n)) ? n : 0;
}

std::string_view ligne_requete(std::string_view texte) {
    const auto lf = texte.find('\n');
    if (lf == std::string_view::npos) return texte;
    auto ligne = texte.substr(0, lf);
    if (ligne.ends_with('\r')) ligne.remove_suffix(1);
    return ligne;
}

std::string_view cible_requete(std::string_view ligne) {
    std::size_t i = 0;
    const auto sauter_espaces = [&] {
        while (i < ligne.size()) {
            const std::size_t n = longueur_espace(ligne, i);
            if (n == 0) break;
            i += n;
        }
    };
    // A token ends at the next White_Space character; bytes that are not well-formed UTF-8
    // belong to the token.
    const auto sauter_jeton = [&] {
        while (i < ligne.size() && longueur_espace(ligne, i) == 0) ++i;
    };
    // Leading whitespace, the method and the gap after it are skipped; the next token is the
    // target. For example, "GET /retour?code=1 HTTP/1.1" gives "/retour?code=1".
    sauter_espaces();
    sauter_jeton();
    sauter_espaces();
    const std::size_t debut = i;
    sauter_jeton();
    return ligne.substr(debut, i - debut);
}

bool est_cible_retour(std::string_view cible) { return cible.starts_with(PREFIXE_RETOUR); }

std::string_view charge_cible(std::string_view cible) {
    const auto question = cible.find('?');
    return question == std::string_view::npos ? std::string_view{} : cible.substr(question + 1);
}

std::optional<std::string> examiner_requete(std::span<const std::uint8_t> octets) {
    // Decoding first means the returned payload can only hold well-formed UTF-8.
    const std::string texte = decoder_utf8(octets);
    const std::string_view cible = cible_requete(ligne_requete(texte));
    if (!est_cible_retour(cible)) return std::nullopt;
    // A return target without "?" gives an empty payload, not nullopt.
    return std::string(charge_cible(cible));
}

}  // namespace velmar::oauth
