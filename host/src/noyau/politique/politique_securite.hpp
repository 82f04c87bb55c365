#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "noyau/configuration/projet_cloud.hpp"

namespace velmar::politique {

// The content security policies compiled into the host. Only `production` is ever applied by
// this build; `developpement` is kept beside it for a build that serves a development server.
struct PolitiqueSecurite {
    std::optional<std::string> production;
    std::optional<std::string> developpement;
    // Directives that the nonce and hash step leaves exactly as configured.
    std::vector<std::string> directivesExclues;
};

// "ipc:" and "http://ipc.localhost" are the two forms of the command channel's origin: the
// scheme alone admits every address of it, the pseudo-host is how the web view may name it.
inline constexpr std::string_view POLITIQUE_PRODUCTION =
    "default-src 'self'; "
    "connect-src 'self' ipc: http://ipc.localhost https://*.googleapis.com "
    "https://*.firebaseio.com wss://*.firebaseio.com https://*.cloudfunctions.net "
    "https://identitytoolkit.googleapis.com https://securetoken.googleapis.com "
    "https://firestore.googleapis.com https://firebasestorage.googleapis.com "
    "https://recherche-entreprises.api.gouv.fr https://api.insee.fr "
    "https://api-adresse.data.gouv.fr https://data.geopf.fr https://*.ingest.de.sentry.io; "
    "img-src 'self' data: blob: https://firebasestorage.googleapis.com "
    "https://storage.googleapis.com; "
    "font-src 'self' data:; "
    "media-src 'self' blob: data:; "
    "worker-src 'self' blob:; "
    "style-src 'self' 'unsafe-inline'; "
    "script-src 'self' 'wasm-unsafe-eval' https://apis.google.com; "
    "frame-src 'self' blob: https://storage.googleapis.com https://*.googleapis.com "
    "https://firebasestorage.googleapis.com https://" VELMAR_PROJET_CLOUD
    ".firebaseapp.com; "
    "object-src 'none'; "
    "base-uri 'self'; "
    "form-action 'self';";

inline constexpr std::string_view POLITIQUE_DEVELOPPEMENT =
    "default-src 'self' 'unsafe-inline' 'unsafe-eval'; "
    "connect-src 'self' ipc: http://ipc.localhost https://*.googleapis.com "
    "https://*.firebaseio.com wss://*.firebaseio.com https://*.cloudfunctions.net "
    "https://identitytoolkit.googleapis.com https://securetoken.googleapis.com "
    "https://firestore.googleapis.com https://firebasestorage.googleapis.com "
    "https://recherche-entreprises.api.gouv.fr https://api.insee.fr "
    "https://api-adresse.data.gouv.fr https://data.geopf.fr https://*.ingest.de.sentry.io "
    "http://127.0.0.1:* http://localhost:* ws://127.0.0.1:* ws://localhost:*; "
    "img-src 'self' data: blob: https://firebasestorage.googleapis.com "
    "https://storage.googleapis.com http://127.0.0.1:* http://localhost:*; "
    "font-src 'self' data:; "
    "media-src 'self' blob: data:; "
    "worker-src 'self' blob:; "
    "style-src 'self' 'unsafe-inline'; "
    "script-src 'self' 'unsafe-inline' 'unsafe-eval'; "
    "frame-src 'self' blob: https://storage.googleapis.com https://*.googleapis.com "
    "https://firebasestorage.googleapis.com; "
    "object-src 'none';";

// The record as this build holds it.
PolitiqueSecurite politique_securite_compilee();

// False exactly when the directive is one of `directivesExclues` (case-sensitive).
bool peut_modifier(const PolitiqueSecurite& politique, std::string_view directive);

}  // namespace velmar::politique
