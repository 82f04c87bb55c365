#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "noyau/autorisations/acces_commande.hpp"
#include "noyau/pont/hote.hpp"
#include "noyau/pont/service.hpp"
#include "plateforme/posix/ouverture/systeme.hpp"

namespace velmar::autorisations {
class Autorisations;
}

namespace velmar::ouverture {

// A whole open URL request once its arguments are read: the scope of its grants (and the
// opener's plugin-wide scope), the decision, then the opening. `autorisations` may be null (no
// access list: every scope is empty and everything is refused).
tl::expected<void, std::string> ouvrir_url_dans_portee(
    const autorisations::Autorisations* autorisations,
    const std::vector<autorisations::AccesCommande>& acces, const std::string& url,
    const std::optional<std::string>& avec, const Lanceur& lanceur,
    const GestionnaireDefaut& defaut);

// The same for open path: the pattern sets are built for this request from the disk as it is now,
// and what is opened is the checked path, not the name as sent.
tl::expected<void, std::string> ouvrir_chemin_dans_portee(
    const autorisations::Autorisations* autorisations,
    const std::vector<autorisations::AccesCommande>& acces, const std::string& chemin,
    const std::optional<std::string>& avec, const Lanceur& lanceur,
    const GestionnaireDefaut& defaut);

// The "opener" service: open_url {url, with?} and open_path {path, with?}, both answered with null
// once the target is handed to the system. Arguments are read on the UI thread; the scope check
// and the opening run on the host's executor. Its page script sends some link clicks to open_url.
class ServiceOuverture final : public pont::Service {
  public:
    // The host is bound when the shell initialises the plugin.
    // `lanceur` starts the program the page names ("with"); `defaut` hands the target to the
    // desktop's own handler.
    ServiceOuverture(Lanceur lanceur, GestionnaireDefaut defaut);
    ServiceOuverture(pont::Hote& hote, Lanceur lanceur, GestionnaireDefaut defaut);

    tl::expected<void, std::string> initialiser(pont::Hote& hote, const pont::Json*) override {
        hote_ = &hote;
        return {};
    }

    std::string_view nom() const override { return "opener"; }
    std::optional<std::string> script_initialisation() const override;
    bool traiter(const pont::Invocation& invocation) override;

  private:
    pont::Hote* hote_ = nullptr;
    Lanceur lanceur_;
    GestionnaireDefaut defaut_;
};

}  // namespace velmar::ouverture
