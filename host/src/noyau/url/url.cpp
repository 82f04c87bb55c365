/*
 * Parses an absolute URL into scheme, host, port, path, query and fragment, and writes it back as
 * text. analyser checks and lower-cases the scheme, cuts the fragment at the first "#", then the
 * query at the first "?" of what remains. It reads an authority only when "//" follows the scheme.
 * The special schemes (http, https, ws, wss, ftp) must have a non-empty host. port_ou_defaut and
 * texte only read the parsed fields.
 */
#include "noyau/url/url.hpp"

#include <algorithm>
#include <cctype>

namespace velmar::url {
namespace {

// The cast to unsigned char keeps bytes above 0x7F from reaching std::tolower as negative values,
// which is undefined.
char minuscule(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool caractere_schema(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// Control bytes, space, DEL and these delimiters make a host invalid.
bool caractere_hote_interdit(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f || c == '#' || c == '%' || c == '/' || c == ':' || c == '<' ||
           c == '>' || c == '?' || c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' ||
           c == '|';
}

}  // namespace

tl::expected<Url, std::string> Url::analyser(std::string_view texte) {
    Url u;
    // The first ":" ends the scheme, which must be non-empty and start with a letter; "/path" and
    // "1x:y" are both refused.
    const auto deux_points = texte.find(':');
    if (deux_points == std::string_view::npos || deux_points == 0 ||
        !std::isalpha(static_cast<unsigned char>(texte[0])))
        return tl::make_unexpected("relative URL without a base");
    const auto schema = texte.substr(0, deux_points);
    if (!std::all_of(schema.begin(), schema.end(), caractere_schema))
        return tl::make_unexpected("relative URL without a base");
    std::transform(schema.begin(), schema.end(), std::back_inserter(u.schema), minuscule);
    auto reste = texte.substr(deux_points + 1);
    const bool special = u.schema == "http" || u.schema == "https" || u.schema == "ws" ||
                         u.schema == "wss" || u.schema == "ftp";

    if (const auto diese = reste.find('#'); diese != std::string_view::npos) {
        u.fragment = std::string(reste.substr(diese + 1));
        reste = reste.substr(0, diese);
    }
    if (const auto question = reste.find('?'); question != std::string_view::npos) {
        u.requete = std::string(reste.substr(question + 1));
        reste = reste.substr(0, question);
    }
    if (reste.starts_with("//")) {
        reste.remove_prefix(2);
        const auto fin_autorite = reste.find('/');
        auto autorite = reste.substr(0, fin_autorite);
        u.chemin =
            fin_autorite == std::string_view::npos ? "/" : std::string(reste.substr(fin_autorite));
        // User information is dropped up to the last "@": "u:p@h:8080" leaves "h:8080".
        if (const auto arobase = autorite.rfind('@'); arobase != std::string_view::npos)
            autorite = autorite.substr(arobase + 1);
        std::string_view hote = autorite;
        // An authority that starts with "[" is taken whole as the host, colons included, and no
        // port is read from it.
        if (!autorite.starts_with('[')) {
            if (const auto dp = autorite.rfind(':'); dp != std::string_view::npos) {
                hote = autorite.substr(0, dp);
                const auto port = autorite.substr(dp + 1);
                // A bare trailing ":" ("h:") leaves the port unset.
                if (!port.empty()) {
                    std::uint32_t valeur = 0;
                    for (char c : port) {
                        if (!std::isdigit(static_cast<unsigned char>(c)))
                            return tl::make_unexpected("invalid port number");
                        valeur = valeur * 10 + static_cast<std::uint32_t>(c - '0');
                        // Checked after each digit, so the 32-bit value cannot overflow: "65536"
                        // fails on its last digit, and a long run of digits fails as soon as it
                        // passes 65535.
                        if (valeur > 65535) return tl::make_unexpected("invalid port number");
                    }
                    u.port = static_cast<std::uint16_t>(valeur);
                }
            }
        }
        if (hote.empty() && special) return tl::make_unexpected("empty host");
        if (!hote.starts_with('[') &&
            std::any_of(hote.begin(), hote.end(), caractere_hote_interdit))
            return tl::make_unexpected("invalid domain character");
        std::transform(hote.begin(), hote.end(), std::back_inserter(u.hote), minuscule);
    } else {
        // A web address without "//" has no host; taken as a path, it would be written back
        // as "https:///…", which reads as an empty host.
        if (special) return tl::make_unexpected("empty host");
        u.chemin = std::string(reste);
    }
    return u;
}

// An explicit port always wins; otherwise only http/ws (80) and https/wss (443) have a default, so
// ftp and other schemes give none.
std::optional<std::uint16_t> Url::port_ou_defaut() const {
    if (port) return port;
    if (schema == "http" || schema == "ws") return 80;
    if (schema == "https" || schema == "wss") return 443;
    return std::nullopt;
}

std::string Url::texte() const {
    std::string t = schema + ":";
    if (!hote.empty() || chemin.starts_with('/')) {
        t += "//" + hote;
        if (port) t += ":" + std::to_string(*port);
    }
    t += chemin;
    if (requete) t += "?" + *requete;
    if (fragment) t += "#" + *fragment;
    return t;
}

}  // namespace velmar::url
