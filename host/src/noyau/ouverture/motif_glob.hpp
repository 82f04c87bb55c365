#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace velmar::ouverture {

// How a glob pattern meets a text. URL and path scopes set them differently.
struct OptionsMotif {
    // Letters must agree in case; when false ASCII letters match either case.
    bool casse_significative = true;
    // A separator ("\" or "/") of the text is matched only by a separator of the pattern, never
    // by "*", "?" or a bracket class.
    bool separateur_litteral = false;
    // A "." at the start of the text or right after a separator is matched only by a literal ".".
    bool point_initial_litteral = false;
    // With casse_significative false, the components of the pattern that hold no "*" or "?" still
    // match letter for letter. On a file system that tells "Downloads" from "downloads" these name
    // other folders, while "*.pdf" names a kind of file whatever the case of its extension.
    bool composants_litteraux_exacts = false;
    // "\" separates like "/", in the pattern and in the text. When false it is a plain character
    // that matches only itself, as in a POSIX file name.
    bool antislash_separateur = true;

    static OptionsMotif url() { return {true, false, false, false, true}; }
    static OptionsMotif chemin(bool point_initial_litteral = false) {
        return {false, true, point_initial_litteral, false, true};
    }
    // Paths of this system: letter case tells names apart and only "/" separates.
    static OptionsMotif chemin_posix(bool point_initial_litteral = false) {
        return {false, true, point_initial_litteral, true, false};
    }
};

// A glob pattern over Unicode characters, matched against the whole text:
//   *       any run of characters, the empty one included
//   ?       one character
//   [...]   one character of the class ("a-z" ranges; "!" or "^" first negates; a "]" right
//           after the opening bracket, or the negation, is literal)
//   \ or /  a separator, matching either "\" or "/" in the text (unless the options say
//           otherwise of "\")
// Any other character matches itself. There is no escape character, since "\" separates.
// Matching costs at most (pattern length × text length) steps whatever the input.
class MotifGlob {
  public:
    // Fails on an unterminated class ("[]" alone included), a reversed range, or a pattern that is
    // not UTF-8.
    static tl::expected<MotifGlob, std::string> compiler(std::string_view motif);

    // A text that is not valid UTF-8 matches nothing.
    bool correspond(std::string_view texte, const OptionsMotif& options) const;

    const std::string& source() const { return source_; }

  private:
    struct Plage {
        char32_t de;
        char32_t a;
    };
    struct Jeton {
        enum class Genre { litteral, separateur, un, etoile, classe } genre;
        char32_t caractere = 0;     // for litteral
        bool negative = false;      // for classe
        bool exact = false;         // in a component without "*" or "?"
        std::vector<Plage> plages;  // for classe
    };

    static bool casse_significative(const Jeton& jeton, const OptionsMotif& options);
    bool accepte(const Jeton& jeton, char32_t c, bool point_protege,
                 const OptionsMotif& options) const;

    std::string source_;
    std::vector<Jeton> jetons_;
};

// The text as a pattern that matches only itself: "*", "?", "[" and "]" each become a class of
// one character. Separators stay separators.
std::string echapper_motif(std::string_view texte);

// The name a pattern component stands for when it holds no wildcard (its one-character classes read
// back as their character), or nothing when it does or is not a valid pattern.
std::optional<std::string> litteral_du_composant(std::string_view composant);

// Strict UTF-8 decoding (no overlong forms, no surrogates, nothing above U+10FFFF). Advances
// `position` past one character and gives it, or false at an invalid sequence.
bool lire_utf8(std::string_view texte, std::size_t& position, char32_t& caractere);
bool utf8_valide(std::string_view texte);

}  // namespace velmar::ouverture
