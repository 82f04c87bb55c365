/*
 * Turns a request URL into an asset-table key. The origin, query and fragment are stripped,
 * percent escapes are decoded and invalid UTF-8 is replaced. Candidate paths are then normalised
 * and tried in turn until one is found and decompresses.
 */
#include "noyau/ressources/chemin.hpp"

#include <array>

#include "noyau/ressources/texte_utf8.hpp"

namespace velmar::ressources {

namespace {

// A result of -1 marks a non-hex character, so a malformed escape is kept as written.
int valeur_hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string chemin_demande(std::string_view url, std::string_view origine) {
    url = url.substr(0, url.find_first_of("?#"));
    if (!url.starts_with(origine)) return {};
    return std::string(url.substr(origine.size()));
}

std::string cle_ressource(std::string_view chemin) {
    std::string cle;
    cle.reserve(chemin.size() + 1);
    while (!chemin.empty()) {
        const auto separateur = chemin.find_first_of("/\\");
        const std::string_view segment = chemin.substr(0, separateur);
        // For example, "a//./b\c" becomes "/a/b/c"; input made only of separators or dots becomes
        // "/".
        if (!segment.empty() && segment != ".") {
            cle += '/';
            cle += segment;
        }
        if (separateur == std::string_view::npos) break;
        chemin.remove_prefix(separateur + 1);
    }
    if (cle.empty()) cle.push_back('/');
    return cle;
}

std::string decoder_pourcent(std::string_view texte) {
    std::string octets;
    octets.reserve(texte.size());
    for (std::size_t i = 0; i < texte.size(); ++i) {
        // Both digits must exist: "%41" becomes "A", while a trailing "%4" stays as it is.
        if (texte[i] == '%' && i + 2 < texte.size()) {
            const int haut = valeur_hex(texte[i + 1]);
            const int bas = valeur_hex(texte[i + 2]);
            if (haut >= 0 && bas >= 0) {
                // A decoded "%2F" becomes "/", which cle_ressource then splits on like a written
                // one.
                octets += static_cast<char>(haut * 16 + bas);
                i += 2;
                continue;
            }
        }
        octets += texte[i];
    }
    return octets;
}

tl::expected<RessourceTrouvee, std::string> trouver_ressource(const TableRessources& table,
                                                              std::string_view cheminBrut) {
    // Only one trailing slash is removed, so "docs/" tries "docs", "docs.html", then
    // "docs/index.html".
    if (!cheminBrut.empty() && cheminBrut.back() == '/') cheminBrut.remove_suffix(1);
    std::string decode = utf8_avec_remplacement(decoder_pourcent(cheminBrut));
    if (decode.empty())
        decode = "index.html";
    else if (decode.front() == '/')
        decode.erase(0, 1);

    // The last candidate is the page itself: any route that names no file loads it.
    const std::array<std::string, 4> candidats{decode, decode + ".html", decode + "/index.html",
                                               "index.html"};
    for (const std::string& candidat : candidats) {
        std::string cle = cle_ressource(candidat);
        if (auto octets = lire_ressource(table, cle)) {
            return RessourceTrouvee{.cleServie = std::move(cle),
                                    .cheminDecode = std::move(decode),
                                    .octets = std::move(*octets)};
        }
    }
    // Reached only when even "index.html" is missing or fails to decompress.
    return tl::make_unexpected(std::move(decode));
}

}  // namespace velmar::ressources
