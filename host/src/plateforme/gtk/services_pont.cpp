/*
 * Builds the GTK shell's services and defines the small resources service, which lets the page
 * release an object the host keeps for it. services_hote binds most services to the host; the
 * event service gets the event registry and the host's executor instead. They come back in a fixed
 * order, and the caller owns each one through its unique_ptr.
 */
#include "plateforme/gtk/services_pont.hpp"

#include "noyau/pont/arguments.hpp"
#include "plateforme/gtk/hote_gtk.hpp"
#include "plateforme/gtk/services/service_application.hpp"
#include "plateforme/gtk/services/service_fenetre.hpp"
#include "plateforme/gtk/services/service_image.hpp"
#include "plateforme/gtk/services/service_menu.hpp"
#include "plateforme/gtk/services/service_vue.hpp"
#include "plateforme/posix/chemins/service_chemins.hpp"

namespace velmar::plateforme::gtk {
namespace {

// "resources": releases an object kept for the page.
class ServiceRessources final : public pont::Service {
  public:
    explicit ServiceRessources(pont::Hote& hote) : hote_(hote) {}
    std::string_view nom() const override { return "resources"; }
    // Handles only close: it reads the numeric `rid`, asks the host's object table to release it
    // and replies null. A missing or malformed rid, or a failed release, becomes the reply's
    // error, and the command still counts as handled.
    bool traiter(const pont::Invocation& inv) override {
        if (inv.commande != "close") return false;
        auto rid = pont::argument<std::uint32_t>(inv, "rid");
        // The comma operator sends the error first, then returns true.
        if (!rid) return inv.erreur(rid.error()), true;
        auto ferme = hote_.objets().fermer(*rid);
        if (!ferme) return inv.erreur(ferme.error()), true;
        inv.repondre(pont::ReponseCommande::ok());
        return true;
    }

  private:
    pont::Hote& hote_;
};

}  // namespace

std::vector<std::unique_ptr<pont::Service>> services_hote(HoteGtk& hote,
                                                          pont::RegistreEvenements& evenements) {
    std::vector<std::unique_ptr<pont::Service>> services;
    services.push_back(std::make_unique<chemins::ServiceChemins>());
    services.push_back(std::make_unique<pont::ServiceEvenements>(evenements, hote.executeur()));
    services.push_back(std::make_unique<services::ServiceFenetre>(hote));
    services.push_back(std::make_unique<services::ServiceVue>(hote));
    services.push_back(std::make_unique<services::ServiceApplication>(hote));
    services.push_back(std::make_unique<ServiceRessources>(hote));
    services.push_back(std::make_unique<services::ServiceImage>(hote));
    services.push_back(std::make_unique<services::ServiceMenu>(hote));
    return services;
}

}  // namespace velmar::plateforme::gtk
