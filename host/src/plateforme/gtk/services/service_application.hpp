#pragma once

#include <string>
#include <string_view>

#include "noyau/pont/hote.hpp"
#include "noyau/pont/service.hpp"

namespace velmar::services {

// The "app" service: what the program says about itself.
//   version, name, identifier  from the compiled configuration ("1.5.27", "Velmar",
//   "com.velmar.app") bundle_type                the installer kind of the packaging marker, null
//   when unpackaged supports_multiple_windows  true register_listener, remove_listener  null: the
//   host emits no application events here version_coquille           the web-view runtime's version
//   ("2.50.6")
class ServiceApplication final : public pont::Service {
  public:
    explicit ServiceApplication(pont::Hote& hote) : hote_(hote) {}

    std::string_view nom() const override { return "app"; }
    bool traiter(const pont::Invocation& invocation) override;

  private:
    pont::Hote& hote_;
};

// "<major>.<minor>.<micro>" of the WebKitGTK library the program runs with.
std::string version_webkit();

}  // namespace velmar::services
