#pragma once

#include <string_view>

#include "noyau/pont/service.hpp"
#include "plateforme/gtk/hote_gtk.hpp"

namespace velmar::services {

// The "webview" service, on the UI thread, for the calling web view or the one named by `label`:
//   get_all_webviews  [{label, windowLabel}]
//   webview_position  {x, y}: its place in its window, physical pixels
//   webview_size      {width, height}, physical pixels
//   internal_toggle_devtools  null: this host ships no developer tools
class ServiceVue final : public pont::Service {
  public:
    explicit ServiceVue(plateforme::gtk::HoteGtk& hote) : hote_(hote) {}

    std::string_view nom() const override { return "webview"; }
    bool traiter(const pont::Invocation& invocation) override;

  private:
    plateforme::gtk::HoteGtk& hote_;
};

}  // namespace velmar::services
