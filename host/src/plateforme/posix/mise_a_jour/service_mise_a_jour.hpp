#pragma once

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

// Threads of the updater's own: its requests block on the network for as long as the server
// takes, and must never hold the threads that serve assets, events and the other commands.
inline constexpr std::size_t FILS_MISE_A_JOUR = 4;

// What the service works with; each member left empty takes the real one.
struct DependancesMiseAJour {
    std::shared_ptr<execution::Executeur> executeur;  // FILS_MISE_A_JOUR threads of its own
    std::shared_ptr<ClientHttp> client;               // libcurl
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

// The page's "updater" plugin: check, download, install, download_and_install. Every command
// runs on the updater's own executor; a successful installation ends the host without answering.
class ServiceMiseAJour final : public pont::Service {
  public:
    explicit ServiceMiseAJour(DependancesMiseAJour dependances = {});
    // Waits for the commands under way, which use the rest of the service.
    ~ServiceMiseAJour() override;

    std::string_view nom() const override { return "updater"; }
    // Reads the settings section; an insecure endpoint or a malformed section stops start-up.
    tl::expected<void, std::string> initialiser(pont::Hote& hote,
                                                const pont::Json* reglages) override;
    bool traiter(const pont::Invocation& invocation) override;

  private:
    void verifier(const pont::Invocation& inv);
    void telecharger_commande(const pont::Invocation& inv, bool installer_ensuite);
    void installer_commande(const pont::Invocation& inv);
    tl::expected<void, std::string> installer_paquet(const MiseAJourTrouvee& trouvee,
                                                     std::span<const std::uint8_t> octets);

    DependancesMiseAJour dependances_;
    pont::Hote* hote_ = nullptr;
    std::shared_ptr<const ReglagesMiseAJour> reglages_;
    IdentiteExecution identite_;
    std::vector<std::string> arguments_demarrage_;
};

}  // namespace velmar::mise_a_jour
