#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>

#include "noyau/mise_a_jour/client_http.hpp"

namespace velmar::http {

// Names the update component in every request.
inline constexpr const char* AGENT_UTILISATEUR = "velmar-hote/1.5.27";

struct OptionsClientCurl {
    // An exchange the page gave no time limit is given up after this long without a byte, the
    // connection included: a server that stalls, or a link that died without a word, would
    // otherwise hold its request for ever. A time limit given by the page rules instead.
    std::chrono::seconds silence_maximal{30};
    // For tests only: a certificate authority file trusted in place of the system's. The host
    // itself never sets it; no setting, option or environment variable reaches it.
    std::string fichier_autorite_test;
};

// The update server's client on libcurl: HTTPS only unless the request allows plain HTTP,
// certificate and host-name checks unless the request turns them off, one time limit for the
// whole exchange (or else the silence limit), redirects followed within the allowed schemes.
class ClientCurl final : public mise_a_jour::ClientHttp {
  public:
    explicit ClientCurl(OptionsClientCurl options = {});

    tl::expected<void, mise_a_jour::ErreurHttp> executer(
        const mise_a_jour::RequeteHttp& requete, mise_a_jour::RecepteurHttp& recepteur) override;
    void interrompre() override;

  private:
    OptionsClientCurl options_;
    // Each exchange runs its own multi handle, which another thread can wake at once; an easy
    // handle's transfer could only be given up at its next progress call.
    std::mutex verrou_;
    std::set<void*> en_cours_;  // the multi handles of the exchanges under way
    std::atomic<bool> interrompu_{false};
};

}  // namespace velmar::http
