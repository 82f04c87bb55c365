/*
 * Holds the fixed names and raw HTTP texts of the OAuth return: the command and event names, the
 * path prefix a return target must start with, and the payload used on timeout. It also holds the
 * page shown in the browser with its header, and the 404 answer for other requests. The
 * static_asserts tie each text's byte length to the numbers written in it, so editing the page
 * without changing its Content-Length stops the build.
 */
#pragma once

#include <string_view>

#include "noyau/pont/reponse.hpp"

namespace velmar::oauth {

inline constexpr std::string_view NOM_COMMANDE = "demarrer_ecoute_oauth";
inline constexpr std::string_view PREFIXE_RETOUR = "/retour";
inline constexpr std::string_view NOM_EVENEMENT = "oauth-retour";
// Shaped like a query string, as the received payloads are.
inline constexpr std::string_view CHARGE_DELAI_DEPASSE = "error=delai_depasse";

// The page the browser shows once it is back: the sign-in itself finishes in the application.
inline constexpr std::string_view PAGE_RETOUR =
    "<!doctype html><html lang=\"fr\"><head><meta charset=\"utf-8\"><title>Velmar</title>\n"
    "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n"
    "<style>body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:"
    "center;background:#021336;color:#fff;font-family:system-ui,-apple-system,\"Segoe UI\","
    "sans-serif}\n"
    "main{max-width:420px;padding:32px;text-align:center}.point{width:14px;height:14px;"
    "border-radius:50%;background:#7FA6FF;margin:0 auto 24px}\n"
    "h1{font-size:26px;margin:0 0 12px}p{color:#B9C8EA;font-size:16px;line-height:1.5;margin:0}"
    "</style></head>\n"
    "<body><main><div class=\"point\"></div><h1>C'est fait.</h1><p>Vous pouvez fermer cet onglet "
    "et revenir dans Velmar : la connexion se termine dans l'application.</p></main></body></html>";

// Sent on its own, before the page.
inline constexpr std::string_view ENTETE_SUCCES =
    "HTTP/1.1 200 OK\r\n"
    "Content-Type: text/html; charset=utf-8\r\n"
    "Content-Length: 759\r\n"
    "Cache-Control: no-store\r\n"
    "Connection: close\r\n"
    "\r\n";

inline constexpr std::string_view REPONSE_REFUS =
    "HTTP/1.1 404 Not Found\r\n"
    "Content-Length: 0\r\n"
    "Connection: close\r\n"
    "\r\n";

static_assert(PAGE_RETOUR.size() == 759, "Content-Length of the header names 759");
static_assert(ENTETE_SUCCES.size() == 124);
static_assert(REPONSE_REFUS.size() == 64);

// The payload of the event: the received query as one JSON string.
inline pont::Json charge_evenement_retour(std::string_view charge) {
    // The query travels raw as one JSON string and is not parsed into fields.
    return pont::Json(std::string(charge));
}

}  // namespace velmar::oauth
