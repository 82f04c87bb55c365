#include "noyau/pont/json_borne.hpp"

namespace velmar::pont {
namespace {

// Thrown from the parser callback to abort the whole parse. It is not a Json::parse_error, so it
// also skips the surrogate retry.
struct TropProfond {};

// The parser reports the number of containers already open around the one that starts.
bool trop_profond(int ouverts, Json::parse_event_t evenement, int limite) {
    // With limite 2, a top-level array opens at ouverts 0 (depth 1) and an array inside it at
    // ouverts 1 (depth 2). A third level opens at ouverts 2, giving 3 > 2, and is refused.
    return (evenement == Json::parse_event_t::object_start ||
            evenement == Json::parse_event_t::array_start) &&
           ouverts + 1 > limite;
}

// Reads exactly four hex digits of either case starting at i. Returns false when fewer than four
// characters remain or one of them is not hex.
bool hex4(std::string_view t, std::size_t i, unsigned& valeur) {
    if (i + 4 > t.size()) return false;
    valeur = 0;
    for (std::size_t k = i; k < i + 4; ++k) {
        const char c = t[k];
        const int chiffre = c >= '0' && c <= '9'   ? c - '0'
                            : c >= 'a' && c <= 'f' ? c - 'a' + 10
                            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                   : -1;
        if (chiffre < 0) return false;
        valeur = valeur * 16 + static_cast<unsigned>(chiffre);
    }
    return true;
}

// Parses `texte`; when it fails only because of lone surrogate escapes, parses it again with
// those read as U+FFFD. The second pass costs nothing to texts that parse.
template <class Analyse>
auto analyser_avec_surrogats(std::string_view texte, Analyse analyse) {
    try {
        return analyse(texte);
    } catch (const Json::parse_error&) {
        const auto corrige = remplacer_surrogats_isoles(texte);
        // Nothing was rewritten, so the first error is rethrown unchanged.
        if (!corrige) throw;
        return analyse(std::string_view(*corrige));
    }
}

}  // namespace

std::optional<std::string> remplacer_surrogats_isoles(std::string_view texte) {
    std::string sortie;
    bool change = false;
    bool dans_chaine = false;
    std::size_t copie = 0;  // texte[copie, i) is still to be copied to `sortie`
    for (std::size_t i = 0; i < texte.size(); ++i) {
        const char c = texte[i];
        // Outside strings only a quote matters; escapes are examined inside strings alone.
        if (!dans_chaine) {
            dans_chaine = c == '"';
            continue;
        }
        if (c == '"') {
            dans_chaine = false;
            continue;
        }
        if (c != '\\') continue;
        unsigned code;
        if (i + 1 >= texte.size() || texte[i + 1] != 'u' || !hex4(texte, i + 2, code)) {
            ++i;  // any other escape is two characters long
            continue;
        }
        if (code >= 0xD800 && code <= 0xDBFF) {
            unsigned suivant;
            if (i + 12 <= texte.size() && texte[i + 6] == '\\' && texte[i + 7] == 'u' &&
                hex4(texte, i + 8, suivant) && suivant >= 0xDC00 && suivant <= 0xDFFF) {
                i += 11;  // a pair
                continue;
            }
        } else if (code < 0xDC00 || code > 0xDFFF) {
            i += 5;
            continue;
        }
        sortie.append(texte.substr(copie, i - copie));
        sortie += "\\ufffd";
        i += 5;
        copie = i + 1;
        change = true;
    }
    // With no replacement the caller keeps its original error.
    if (!change) return std::nullopt;
    sortie.append(texte.substr(copie));
    return sortie;
}

std::string message_trop_profond() {
    return "recursion limit exceeded (more than " + std::to_string(PROFONDEUR_JSON_MAX) +
           " levels of nesting)";
}

tl::expected<Json, std::string> analyser_json(std::string_view texte) {
    try {
        return analyser_avec_surrogats(texte, [](std::string_view t) {
            return Json::parse(t, [](int ouverts, Json::parse_event_t evenement, Json&) {
                if (trop_profond(ouverts, evenement, PROFONDEUR_JSON_MAX)) throw TropProfond{};
                return true;
            });
        });
    } catch (const TropProfond&) {
        return tl::unexpected(message_trop_profond());
    } catch (const Json::exception& e) {
        return tl::unexpected(std::string(e.what()));
    }
}

tl::expected<MessageLu, std::string> analyser_message(std::string_view texte) {
    MessageLu lu;
    try {
        // A container refused here is dropped whole; the parser walks its content without
        // building it.
        lu.valeur = analyser_avec_surrogats(texte, [&lu](std::string_view t) {
            // Reset on each attempt, because the lambda runs a second time on the surrogate retry.
            lu.trop_profond = false;
            return Json::parse(t, [&lu](int ouverts, Json::parse_event_t evenement, Json&) {
                // Returning false at a container start makes the parser discard that container;
                // the flag records that something was dropped.
                if (!trop_profond(ouverts, evenement, PROFONDEUR_JSON_MAX + 1)) return true;
                lu.trop_profond = true;
                return false;
            });
        });
    } catch (const Json::exception& e) {
        return tl::unexpected(std::string(e.what()));
    }
    return lu;
}

}  // namespace velmar::pont
