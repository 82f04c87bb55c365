/*
 * Declares the GTK host that the bridge core sees as pont::Hote. It owns the configuration, the
 * worker pool, the object table and the windows keyed by label. It reaches the page through a
 * PontGtk that brancher attaches later. code_sortie_ is atomic so it can be written and read on
 * different threads.
 */
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "noyau/configuration/configuration_hote.hpp"
#include "noyau/pont/hote.hpp"
#include "noyau/pont/service.hpp"
#include "plateforme/coquille.hpp"
#include "plateforme/posix/execution/pool.hpp"

namespace velmar::plateforme::gtk {

class PontGtk;

// The value that redemarrer stores in code_sortie_ before quitting.
inline constexpr int CODE_REDEMARRAGE = 2147483647;

// Pairs a window with its web view. Nothing in this struct releases either one.
struct FenetreGtk {
    GtkWindow* fenetre = nullptr;
    WebKitWebView* vue = nullptr;
};

// The running host: configuration, runtime, windows and the services the page reaches.
class HoteGtk final : public pont::Hote {
  public:
    explicit HoteGtk(configuration::ConfigurationHote configuration);
    ~HoteGtk() override;

    const configuration::ConfigurationHote& configuration() const override {
        return configuration_;
    }
    execution::Executeur& executeur() override { return pool_; }
    pont::TableObjets& objets() override { return objets_; }
    tl::expected<void, std::string> emettre(std::string_view evenement,
                                            const pont::Json& charge) override;
    std::shared_ptr<pont::Canal> canal(pont::IdCanal id, const std::string& webview) override;
    void sur_fil_ui(std::function<void()> travail) override;
    void restaurer_fenetre(std::string_view label) override;
    void quitter() override;
    void redemarrer() override;

    // Keeps only a pointer to pont. The PontGtk must outlive every emettre or canal call.
    void brancher(PontGtk& pont) { pont_ = &pont; }

    // UI thread only.
    std::map<std::string, FenetreGtk, std::less<>>& fenetres() { return fenetres_; }
    int code_sortie() const { return code_sortie_.load(); }

  private:
    configuration::ConfigurationHote configuration_;
    execution::Pool pool_;
    pont::TableObjets objets_;
    // With std::less<>, find accepts a string_view or C string without building a temporary
    // std::string.
    std::map<std::string, FenetreGtk, std::less<>> fenetres_;
    PontGtk* pont_ = nullptr;
    std::atomic<int> code_sortie_{0};
};

}  // namespace velmar::plateforme::gtk
