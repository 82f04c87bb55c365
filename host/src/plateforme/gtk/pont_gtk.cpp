#include "plateforme/gtk/pont_gtk.hpp"

#include "plateforme/gtk/hote_gtk.hpp"

namespace velmar::plateforme::gtk {

struct PontGtk::Interne {
    std::vector<std::unique_ptr<pont::Service>> services;
    GestionnaireCommandes gestionnaire;
    HoteGtk* hote = nullptr;
};

PontGtk::PontGtk() : interne_(std::make_unique<Interne>()) {}
PontGtk::~PontGtk() = default;

void PontGtk::enregistrer_service(std::unique_ptr<pont::Service> service) {
    interne_->services.push_back(std::move(service));
}

void PontGtk::definir_gestionnaire(GestionnaireCommandes gestionnaire) {
    interne_->gestionnaire = std::move(gestionnaire);
}

tl::expected<void, std::string> PontGtk::preparer(HoteGtk& hote, WebKitWebContext*) {
    interne_->hote = &hote;
    for (auto& service : interne_->services) {
        const auto* reglages = hote.configuration().reglages_plugin(std::string(service->nom()));
        if (auto initialise = service->initialiser(hote, reglages); !initialise)
            return tl::unexpected(initialise.error());
    }
    return {};
}

WebKitWebView* PontGtk::creer_vue(WebKitWebContext* contexte, const std::string&) {
    WebKitUserContentManager* contenu = webkit_user_content_manager_new();
    auto* vue = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexte,
                                             "user-content-manager", contenu, nullptr));
    g_object_unref(contenu);
#ifdef VELMAR_TEST_CONSOLE
    webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(vue), TRUE);
#endif
    return vue;
}

}  // namespace velmar::plateforme::gtk
