#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace velmar::icone {

// One image of an icon group (.ico) stored as PNG, as its directory declares it.
struct ImageIcone {
    std::uint32_t largeur = 0;
    std::uint32_t hauteur = 0;
    std::string_view png;  // inside the group's bytes
};

// The PNG images of an icon group, in the directory's order. Images stored as bitmaps are
// skipped: nothing here can show them. A directory that points outside the bytes is an error.
tl::expected<std::vector<ImageIcone>, std::string> images_png(std::string_view groupe);

}  // namespace velmar::icone
