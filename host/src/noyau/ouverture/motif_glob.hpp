#pragma once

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

    static OptionsMotif url() { return {true, false, false}; }
    static OptionsMotif chemin(bool point_initial_litteral = false) {
        return {false, true, point_initial_litteral};
    }
};

// A glob pattern over Unicode characters, matched against the whole text:
//   *       any run of characters, the empty one included
//   ?       one character
//   [...]   one character of the class ("a-z" ranges; "!" or "^" first negates; a "]" right
//           after the opening bracket, or the negation, is literal)
//   \ or /  a separator, matching either "\" or "/" in the text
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
        std::vector<Plage> plages;  // for classe
    };

    bool accepte(const Jeton& jeton, char32_t c, bool point_protege,
                 const OptionsMotif& options) const;

    std::string source_;
    std::vector<Jeton> jetons_;
};

// Strict UTF-8 decoding (no overlong forms, no surrogates, nothing above U+10FFFF). Advances
// `position` past one character and gives it, or false at an invalid sequence.
bool lire_utf8(std::string_view texte, std::size_t& position, char32_t& caractere);
bool utf8_valide(std::string_view texte);

}  // namespace velmar::ouverture
