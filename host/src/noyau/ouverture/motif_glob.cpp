/*
 * Compiles a glob pattern into a token list and matches texts against it by tracking every
 * reachable token position at once, so cost stays within pattern length times text length.
 * compiler decodes the pattern with the strict UTF-8 reader and turns each character into a
 * literal, separator, one-character, star or class token. It then marks the tokens of
 * wildcard-free components as exact. correspond feeds the text one decoded character at a time
 * through accepte, whose behaviour the OptionsMotif flags steer. echapper_motif and
 * litteral_du_composant build or read back patterns that stand for a single name.
 */
#include "noyau/ouverture/motif_glob.hpp"

namespace velmar::ouverture {

// The caller must leave position inside texte, since the first byte is read unchecked.
bool lire_utf8(std::string_view texte, std::size_t& position, char32_t& caractere) {
    const auto octet = [&](std::size_t i) { return static_cast<unsigned char>(texte[i]); };
    const unsigned char c0 = octet(position);
    if (c0 < 0x80) {
        caractere = c0;
        ++position;
        return true;
    }
    std::size_t longueur;
    char32_t valeur;
    char32_t minimum;
    // Lead bytes C0 and C1 could only start overlong two-byte forms, and bytes above F4 only
    // values past U+10FFFF, so they fail here, as does a lone continuation byte 80–BF.
    if (c0 >= 0xC2 && c0 <= 0xDF) {
        longueur = 2;
        valeur = c0 & 0x1F;
        minimum = 0x80;
    } else if (c0 >= 0xE0 && c0 <= 0xEF) {
        longueur = 3;
        valeur = c0 & 0x0F;
        minimum = 0x800;
    } else if (c0 >= 0xF0 && c0 <= 0xF4) {
        longueur = 4;
        valeur = c0 & 0x07;
        minimum = 0x10000;
    } else {
        return false;
    }
    // Counted from position, so a sequence cut off by the end of the text fails instead of reading
    // past it.
    if (texte.size() - position < longueur) return false;
    for (std::size_t i = 1; i < longueur; ++i) {
        const unsigned char c = octet(position + i);
        if ((c & 0xC0) != 0x80) return false;
        // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        valeur = (valeur << 6) | (c & 0x3F);
    }
    // Rejects overlong forms such as E0 80 80 (value 0, below 0x800), UTF-16 surrogates and
    // anything past U+10FFFF.
    if (valeur < minimum || valeur > 0x10FFFF || (valeur >= 0xD800 && valeur <= 0xDFFF))
        return false;
    caractere = valeur;
    position += longueur;
    return true;
}

bool utf8_valide(std::string_view texte) {
    std::size_t i = 0;
    char32_t c;
    while (i < texte.size())
        if (!lire_utf8(texte, i, c)) return false;
    return true;
}

namespace {

bool est_separateur(char32_t c) { return c == U'/' || c == U'\\'; }

bool separe(char32_t c, const OptionsMotif& options) {
    return c == U'/' || (c == U'\\' && options.antislash_separateur);
}

// ASCII only: other letters compare by exact code point.
char32_t minuscule(char32_t c) { return (c >= U'A' && c <= U'Z') ? c + 32 : c; }
char32_t majuscule(char32_t c) { return (c >= U'a' && c <= U'z') ? c - 32 : c; }

std::string erreur(std::string_view motif, std::string_view raison) {
    std::string texte = "invalid glob pattern `";
    texte.append(motif).append("`: ").append(raison);
    return texte;
}

}  // namespace

tl::expected<MotifGlob, std::string> MotifGlob::compiler(std::string_view motif) {
    std::vector<char32_t> caracteres;
    // The pattern is decoded first so that a literal, a "?" or a class member always stands for a
    // whole character, never a byte.
    for (std::size_t i = 0; i < motif.size();) {
        char32_t c;
        if (!lire_utf8(motif, i, c)) return tl::unexpected(erreur(motif, "not valid UTF-8"));
        caracteres.push_back(c);
    }

    MotifGlob m;
    m.source_ = std::string(motif);
    for (std::size_t i = 0; i < caracteres.size(); ++i) {
        const char32_t c = caracteres[i];
        Jeton j{Jeton::Genre::litteral, c, false, false, {}};
        if (c == U'*') {
            // A run of stars means what one star means.
            if (!m.jetons_.empty() && m.jetons_.back().genre == Jeton::Genre::etoile) continue;
            j.genre = Jeton::Genre::etoile;
        } else if (c == U'?') {
            j.genre = Jeton::Genre::un;
        } else if (est_separateur(c)) {
            j.genre = Jeton::Genre::separateur;
        } else if (c == U'[') {
            j.genre = Jeton::Genre::classe;
            std::size_t k = i + 1;
            // Negation is recognised only right after the bracket.
            if (k < caracteres.size() && (caracteres[k] == U'!' || caracteres[k] == U'^')) {
                j.negative = true;
                ++k;
            }
            bool premier = true;
            bool fermee = false;
            while (k < caracteres.size()) {
                const char32_t d = caracteres[k];
                // The first member may be "]", so "[]a]" holds "]" and "a", while "[]" alone never
                // closes and fails.
                if (d == U']' && !premier) {
                    fermee = true;
                    break;
                }
                premier = false;
                // A "-" followed by "]" is not a range: in "[a-]" both "a" and "-" are members.
                if (k + 2 < caracteres.size() && caracteres[k + 1] == U'-' &&
                    caracteres[k + 2] != U']') {
                    const char32_t f = caracteres[k + 2];
                    if (f < d) return tl::unexpected(erreur(motif, "reversed range in a class"));
                    j.plages.push_back({d, f});
                    k += 3;
                } else {
                    j.plages.push_back({d, d});
                    ++k;
                }
            }
            if (!fermee) return tl::unexpected(erreur(motif, "unterminated class"));
            // i now rests on the closing "]", which the loop's ++i steps past.
            i = k;
        }
        m.jetons_.push_back(std::move(j));
    }
    // Letter case is decided per component (see OptionsMotif::composants_litteraux_exacts).
    for (std::size_t debut = 0; debut < m.jetons_.size();) {
        std::size_t fin = debut;
        bool joker = false;
        while (fin < m.jetons_.size() && m.jetons_[fin].genre != Jeton::Genre::separateur) {
            const auto g = m.jetons_[fin].genre;
            joker = joker || g == Jeton::Genre::etoile || g == Jeton::Genre::un;
            ++fin;
        }
        for (std::size_t k = debut; k < fin; ++k) m.jetons_[k].exact = !joker;
        debut = fin + 1;
    }
    return m;
}

std::string echapper_motif(std::string_view texte) {
    std::string sortie;
    sortie.reserve(texte.size());
    for (const char c : texte) {
        // Works on bytes, which suffices because no byte of a multibyte UTF-8 character equals one
        // of these four. "a*b" becomes "a[*]b", and "]" becomes "[]]", which compiler reads as a
        // class holding "]".
        if (c == '*' || c == '?' || c == '[' || c == ']') {
            sortie += '[';
            sortie += c;
            sortie += ']';
        } else {
            sortie += c;
        }
    }
    return sortie;
}

std::optional<std::string> litteral_du_composant(std::string_view composant) {
    std::string nom;
    for (std::size_t i = 0; i < composant.size(); ++i) {
        const char c = composant[i];
        if (c == '*' || c == '?' || c == '/') return std::nullopt;
        if (c == '[') {
            // Only a class of exactly one character reads as that character.
            if (i + 2 >= composant.size() || composant[i + 2] != ']') return std::nullopt;
            nom += composant[i + 1];
            i += 2;
        } else {
            nom += c;
        }
    }
    return nom;
}

bool MotifGlob::casse_significative(const Jeton& jeton, const OptionsMotif& options) {
    // Case matters when the options demand it everywhere, or for a token of a wildcard-free
    // component when composants_litteraux_exacts is set.
    return options.casse_significative || (jeton.exact && options.composants_litteraux_exacts);
}

bool MotifGlob::accepte(const Jeton& jeton, char32_t c, bool point_protege,
                        const OptionsMotif& options) const {
    const bool sep = separe(c, options);
    switch (jeton.genre) {
        case Jeton::Genre::litteral:
            if (jeton.caractere == c) return true;
            return !casse_significative(jeton, options) &&
                   minuscule(jeton.caractere) == minuscule(c);
        case Jeton::Genre::separateur:
            // Without antislash_separateur the token matches only the separator character written
            // in the pattern.
            return options.antislash_separateur ? sep : c == jeton.caractere;
        case Jeton::Genre::un:
        case Jeton::Genre::etoile:
            // Wildcards refuse a separator only when separateur_litteral is set, and refuse a
            // protected leading dot always.
            return !(sep && options.separateur_litteral) && !point_protege;
        case Jeton::Genre::classe: {
            if ((sep && options.separateur_litteral) || point_protege) return false;
            const auto dans = [&](char32_t x) {
                for (const auto& p : jeton.plages)
                    if (x >= p.de && x <= p.a) return true;
                return false;
            };
            bool trouve = dans(c);
            // Both case forms are tried so that "[a-z]" admits "Q" when case does not matter.
            if (!trouve && !casse_significative(jeton, options))
                trouve = dans(minuscule(c)) || dans(majuscule(c));
            // A negated class takes what lies outside its ranges, but the check above still makes
            // it refuse separators and protected dots.
            return trouve != jeton.negative;
        }
    }
    return false;
}

bool MotifGlob::correspond(std::string_view texte, const OptionsMotif& options) const {
    const std::size_t m = jetons_.size();
    // atteint[j]: the first j tokens can match the text read so far.
    std::vector<char> atteint(m + 1, 0), suivant(m + 1, 0);
    // A star may match the empty run, so being before it also counts as being after it. Going up
    // in index order also closes any star reached this way.
    const auto fermer = [&](std::vector<char>& etat) {
        for (std::size_t j = 0; j < m; ++j)
            if (etat[j] && jetons_[j].genre == Jeton::Genre::etoile) etat[j + 1] = 1;
    };
    atteint[0] = 1;
    fermer(atteint);

    bool apres_separateur = true;  // the start of the text counts as a component start
    for (std::size_t i = 0; i < texte.size();) {
        char32_t c;
        if (!lire_utf8(texte, i, c)) return false;
        const bool point_protege = options.point_initial_litteral && c == U'.' && apres_separateur;
        bool vivant = false;
        std::fill(suivant.begin(), suivant.end(), 0);
        for (std::size_t j = 0; j < m; ++j) {
            const auto& jeton = jetons_[j];
            // A star stays on itself while it eats characters: state j + 1 is "after the star".
            const bool depart = jeton.genre == Jeton::Genre::etoile ? atteint[j + 1] : atteint[j];
            if (depart && accepte(jeton, c, point_protege, options)) {
                suivant[j + 1] = 1;
                vivant = true;
            }
        }
        // No state survives, so no longer text can match either; stop early.
        if (!vivant) return false;
        fermer(suivant);
        atteint.swap(suivant);
        apres_separateur = separe(c, options);
    }
    // The closure already ran, so trailing stars still accept; an empty pattern matches only the
    // empty text.
    return atteint[m] != 0;
}

}  // namespace velmar::ouverture
