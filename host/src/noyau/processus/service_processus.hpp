#pragma once

#include <string_view>

#include "noyau/pont/hote.hpp"
#include "noyau/pont/service.hpp"

namespace velmar::processus {

// The "process" service: restart answers null, then asks the host to end its loop and start the
// program again.
class ServiceProcessus final : public pont::Service {
  public:
    ServiceProcessus() = default;  // the host is bound when the shell initialises the plugin
    explicit ServiceProcessus(pont::Hote& hote) : hote_(&hote) {}
    tl::expected<void, std::string> initialiser(pont::Hote& hote, const pont::Json*) override {
        hote_ = &hote;
        return {};
    }

    std::string_view nom() const override { return "process"; }
    bool traiter(const pont::Invocation& invocation) override;

  private:
    pont::Hote* hote_ = nullptr;
};

}  // namespace velmar::processus
