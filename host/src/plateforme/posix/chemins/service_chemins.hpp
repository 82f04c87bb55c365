#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "noyau/pont/service.hpp"

namespace velmar::chemins {

// The "path" service, answered on the UI thread with this system's path rules:
//   resolve_directory {directory: 1..23, path?}  the folder (7: downloads), or "unknown path"
//   join {paths}  normalize {path}  resolve {paths}  is_absolute {path}
//   basename {path, ext?}  dirname {path}  extname {path}
// Its page script publishes the separator and the list delimiter as plugins.path.
class ServiceChemins final : public pont::Service {
  public:
    ServiceChemins() = default;

    std::string_view nom() const override { return "path"; }
    std::optional<std::string> script_initialisation() const override;
    bool traiter(const pont::Invocation& invocation) override;
};

}  // namespace velmar::chemins
