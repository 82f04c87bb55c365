#pragma once

#include <string_view>

#include "noyau/pont/hote.hpp"
#include "noyau/pont/service.hpp"

namespace velmar::services {

// The "image" service: images kept in the resource table, named by resource ids. from_bytes and
// from_path decode on the host's executor and answer from there.
//   new {rgba, width, height}  from_bytes {bytes}  from_path {path}  → the image's rid
//   rgba {rid}  → the pixels as raw bytes        size {rid}  → {width, height}
class ServiceImage final : public pont::Service {
  public:
    explicit ServiceImage(pont::Hote& hote) : hote_(hote) {}

    std::string_view nom() const override { return "image"; }
    bool traiter(const pont::Invocation& invocation) override;

  private:
    pont::Hote& hote_;
};

}  // namespace velmar::services
