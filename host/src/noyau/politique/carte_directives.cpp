/*
 * Reads a security policy header into an ordered directive map, edits it and writes it back, so
 * that parts the edits never touch survive a round trip. lire_politique splits on ";" and on
 * single spaces and hands each directive to inserer. poser_nonces replaces nonce markers in a page
 * text and adds matching sources to one directive through obtenir. ecrire_politique renders the
 * map again.
 */
#include "noyau/politique/carte_directives.hpp"

#include <algorithm>
#include <array>

namespace velmar::politique {

namespace {

constexpr std::string_view ESPACES = " \t\n\r\f\v";

std::string_view rogner(std::string_view texte) {
    const auto debut = texte.find_first_not_of(ESPACES);
    if (debut == std::string_view::npos) return {};
    const auto fin = texte.find_last_not_of(ESPACES);
    // A text of only whitespace gives an empty view, so a piece like " ; " becomes a directive
    // with an empty name.
    return texte.substr(debut, fin - debut + 1);
}

}  // namespace

void CarteDirectives::inserer(std::string nom, Sources sources) {
    // Lookup is a linear scan of the vector, which keeps first-appearance order at the cost of one
    // pass per name.
    if (Sources* existantes = trouver(nom)) {
        *existantes = std::move(sources);
        return;
    }
    directives_.emplace_back(std::move(nom), std::move(sources));
}

CarteDirectives::Sources* CarteDirectives::trouver(std::string_view nom) {
    for (auto& [cle, sources] : directives_)
        if (cle == nom) return &sources;
    return nullptr;
}

const CarteDirectives::Sources* CarteDirectives::trouver(std::string_view nom) const {
    for (const auto& [cle, sources] : directives_)
        if (cle == nom) return &sources;
    return nullptr;
}

CarteDirectives::Sources& CarteDirectives::obtenir(std::string_view nom) {
    if (Sources* existantes = trouver(nom)) return *existantes;
    // New directives go at the end; the returned reference lasts only until the next insertion may
    // move the vector.
    return directives_.emplace_back(std::string(nom), Sources{}).second;
}

CarteDirectives lire_politique(std::string_view texte) {
    CarteDirectives carte;
    while (true) {
        const auto separateur = texte.find(';');
        // With no ";" left, substr takes the rest, so the last piece is read before the loop ends;
        // an empty text still yields one directive with an empty name.
        std::string_view morceau = rogner(texte.substr(0, separateur));

        // Split at every single space: two spaces in a row make an empty source, which the
        // rendering puts back as it was.
        std::string nom;
        CarteDirectives::Sources sources;
        bool premier = true;
        while (true) {
            // Only a space splits: "a  b" gives name "a" and sources "" and "b", which
            // ecrire_politique joins back into "a  b". Tabs stay inside a token.
            const auto espace = morceau.find(' ');
            const std::string_view jeton = morceau.substr(0, espace);
            if (premier) {
                nom = jeton;
                premier = false;
            } else {
                sources.emplace_back(jeton);
            }
            if (espace == std::string_view::npos) break;
            morceau.remove_prefix(espace + 1);
        }
        carte.inserer(std::move(nom), std::move(sources));

        if (separateur == std::string_view::npos) break;
        texte.remove_prefix(separateur + 1);
    }
    return carte;
}

std::string ecrire_politique(const CarteDirectives& carte) {
    std::size_t taille = 0;
    for (const auto& [nom, sources] : carte) {
        // The 3 covers the "; " before a name and the space after it, and the 1 the space before
        // each source, giving an upper bound for reserve.
        taille += nom.size() + 3;
        for (const auto& source : sources) taille += source.size() + 1;
    }
    std::string valeur;
    valeur.reserve(taille);
    bool premiere = true;
    for (const auto& [nom, sources] : carte) {
        if (!premiere) valeur += "; ";
        premiere = false;
        valeur += nom;
        valeur += ' ';
        for (std::size_t i = 0; i < sources.size(); ++i) {
            if (i > 0) valeur += ' ';
            valeur += sources[i];
        }
    }
    return valeur;
}

std::string tirer_nonce(const RemplirAleatoire& aleatoire) {
    std::array<std::uint8_t, 8> octets{};
    aleatoire(octets);
    std::uint64_t valeur = 0;
    for (std::size_t i = 0; i < octets.size(); ++i)
        valeur |= static_cast<std::uint64_t>(octets[i]) << (8 * i);
    return std::to_string(valeur);
}

std::string poser_nonces(std::string_view texte, std::string_view marqueur, CarteDirectives& carte,
                         std::string_view directive, std::span<const std::string_view> empreintes,
                         const RemplirAleatoire& aleatoire) {
    std::string resultat;
    std::vector<std::string> nonces;
    // An empty marker would be found at the same position again and again, so the text is copied
    // as it is.
    if (marqueur.empty()) {
        resultat = texte;
    } else {
        resultat.reserve(texte.size());
        std::size_t position = 0;
        while (true) {
            // Searching resumes after each replaced marker, so occurrences are taken left to right
            // without overlap, each with its own nonce.
            const auto trouve = texte.find(marqueur, position);
            if (trouve == std::string_view::npos) break;
            resultat.append(texte.substr(position, trouve - position));
            nonces.push_back(tirer_nonce(aleatoire));
            resultat += nonces.back();
            position = trouve + marqueur.size();
        }
        resultat.append(texte.substr(position));
    }

    // With nothing to add, the map is left untouched and the directive is not even created.
    if (nonces.empty() && empreintes.empty()) return resultat;

    CarteDirectives::Sources& sources = carte.obtenir(directive);
    sources.reserve(sources.size() + 1 + nonces.size() + empreintes.size());
    // 'self' is added at most once, before the nonces and hashes.
    if (std::find(sources.begin(), sources.end(), "'self'") == sources.end())
        sources.emplace_back("'self'");
    for (const auto& nonce : nonces) sources.push_back("'nonce-" + nonce + "'");
    for (const auto empreinte : empreintes) sources.emplace_back(empreinte);
    return resultat;
}

}  // namespace velmar::politique
