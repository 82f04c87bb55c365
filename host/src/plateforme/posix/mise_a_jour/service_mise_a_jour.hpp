#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "noyau/execution/executeur.hpp"
#include "noyau/mise_a_jour/client_http.hpp"
#include "noyau/mise_a_jour/identite.hpp"
#include "noyau/mise_a_jour/reglages.hpp"
#include "noyau/mise_a_jour/telechargement.hpp"
#include "noyau/pont/hote.hpp"
#include "noyau/pont/service.hpp"
#include "plateforme/posix/mise_a_jour/installation.hpp"

namespace velmar::mise_a_jour {

using Installateur = std::function<tl::expected<void, std::string>(std::span<const std::uint8_t>,
                                                                   const ContexteInstallation&)>;

// The packages are Windows installers: on this system the install step has nothing it could
// start, and says so rather than ending the host as if it had.
inline constexpr const char* TEXTE_INSTALLATION_INDISPONIBLE =
    "Installing updates is not available on this system";

// Update commands that wait on the network at once. Each has a thread of its own, so none waits
// for another; a page that keeps asking a server that never answers is refused beyond this
// rather than growing the host.
inline constexpr std::size_t COMMANDES_MISE_A_JOUR_MAX = 16;
inline constexpr const char* TEXTE_TROP_DE_COMMANDES = "too many update requests in flight";

// What the service works with; each member left empty takes the real one.
struct DependancesMiseAJour {
    // A thread of its own for each command: its requests block on the network for as long as
    // the server takes, and must hold neither the other commands nor the host's own threads.
    std::shared_ptr<execution::Executeur> executeur;
    std::shared_ptr<ClientHttp> client;         // libcurl
    std::optional<IdentiteExecution> identite;  // this program's, from the package information
    VerificateurSignature verifier;             // minisign
    FabriqueEmpreinte empreinte;                // digest taken during the download
    PreparateurTampon preparer_tampon;          // pages of the download buffer mapped ahead
    // None: the install step answers TEXTE_INSTALLATION_INDISPONIBLE, writes nothing and keeps
    // the host running. One that succeeds ends the host without an answer.
    Installateur installer;
    LanceurProgramme lanceur;  // handed to the installation
    std::function<tl::expected<void, std::string>()> controler_executable;  // /proc/self/exe
    std::function<std::vector<std::string>()> arguments_demarrage;          // /proc/self/cmdline
};

// The page's "updater" plugin: check, download, install, download_and_install. A command's
// arguments and resources are read where it arrives, so one that needs no network answers at
// once; the rest runs on the updater's own executor. A successful installation ends the host
// without answering.
class ServiceMiseAJour final : public pont::Service {
  public:
    explicit ServiceMiseAJour(DependancesMiseAJour dependances = {});
    // Ends the transfers under way and waits for their commands, which use the rest of the
    // service.
    ~ServiceMiseAJour() override;

    std::string_view nom() const override { return "updater"; }
    // Reads the settings section; an insecure endpoint or a malformed section stops start-up.
    tl::expected<void, std::string> initialiser(pont::Hote& hote,
                                                const pont::Json* reglages) override;
    bool traiter(const pont::Invocation& invocation) override;
    // Ends every transfer under way at once: each command answers its sending error.
    void arreter() override;

  private:
    // Each reads the command's arguments and answers at once when they fail; otherwise returns
    // the work that remains.
    using Travail = std::function<void()>;
    Travail verifier(const pont::Invocation& inv);
    Travail telecharger_commande(const pont::Invocation& inv, bool installer_ensuite);
    Travail installer_commande(const pont::Invocation& inv);
    void lancer(const pont::Invocation& inv, Travail travail);
    tl::expected<void, std::string> installer_paquet(const MiseAJourTrouvee& trouvee,
                                                     std::span<const std::uint8_t> octets);

    DependancesMiseAJour dependances_;
    pont::Hote* hote_ = nullptr;
    std::shared_ptr<const ReglagesMiseAJour> reglages_;
    IdentiteExecution identite_;
    std::vector<std::string> arguments_demarrage_;
    std::atomic<std::size_t> en_cours_{0};
};

}  // namespace velmar::mise_a_jour
