#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "noyau/pont/hote.hpp"
#include "noyau/pont/invocation.hpp"

namespace velmar::oauth {

// The port answered to the page.
using PortEcoute = std::uint16_t;

inline constexpr std::chrono::seconds DELAI_ECOUTE{300};
inline constexpr std::chrono::milliseconds INTERVALLE_ATTENTE{150};

// A listening socket on 127.0.0.1 and the port the system chose for it.
struct SocketEcoute {
    int descripteur = -1;
    PortEcoute port = 0;
};

// Creates, binds (port 0), listens (backlog 128), reads the port back and makes the socket
// non-blocking. On failure the socket is closed and the text is the system's message followed
// by " (os error <code>)".
tl::expected<SocketEcoute, std::string> ouvrir_socket_ecoute();

// Opens a listening socket and hands it to a detached listener thread (2 MiB stack). A thread
// that cannot start ends the process.
tl::expected<PortEcoute, std::string> demarrer_ecoute_oauth(pont::Hote& hote);

// The listener thread's body: owns the socket and closes it before returning. Serves one
// browser return, or sends "error=delai_depasse" after 300 s.
void ecoute_retour_oauth(pont::Hote& hote, int ecoute);
// The same with its own deadline and polling interval.
void ecoute_retour_oauth(pont::Hote& hote, int ecoute, std::chrono::steady_clock::duration delai,
                         std::chrono::steady_clock::duration intervalle);

// Sends `oauth-retour` with the payload as a JSON string to every web view, then to the native
// listeners.
tl::expected<void, std::string> emettre_retour_oauth(pont::Hote& hote, std::string_view charge);

// The application's command handler: answers "demarrer_ecoute_oauth" and returns true; returns
// false, answering nothing, for any other name.
bool traiter_commande_application(const pont::Invocation& inv, pont::Hote& hote);

}  // namespace velmar::oauth
