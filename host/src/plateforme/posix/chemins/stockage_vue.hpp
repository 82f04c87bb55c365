#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace velmar::chemins {

// The folder under `base` where the web view keeps its data for the application `identifiant`.
// When that folder does not exist yet and `base/ancien` holds nothing but what the web view itself
// writes, `ancien` is moved there first; any other folder of that name, or one that cannot move,
// stays where it is.
std::filesystem::path dossier_stockage(const std::filesystem::path& base,
                                       std::string_view identifiant, std::string_view ancien);

// Whether files can be written into the folder, which is made when missing: nothing, or why not.
tl::expected<void, std::string> verifier_ecriture(const std::filesystem::path& dossier);

}  // namespace velmar::chemins
