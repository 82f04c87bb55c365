#pragma once

#include <string_view>

#include "noyau/pont/hote.hpp"
#include "noyau/pont/service.hpp"

namespace velmar::services {

inline constexpr std::string_view TEXTE_MENUS_ABSENTS =
    "native menus are not available in this host";

// The "menu" service: the host builds no native menu, so each of its commands fails with
// TEXTE_MENUS_ABSENTS.
class ServiceMenu final : public pont::Service {
  public:
    explicit ServiceMenu(pont::Hote&) {}

    std::string_view nom() const override { return "menu"; }
    bool traiter(const pont::Invocation& invocation) override;
};

}  // namespace velmar::services
