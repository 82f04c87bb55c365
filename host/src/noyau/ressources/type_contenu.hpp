#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace velmar::ressources {

// The Content-Type of an answer: from the body's first bytes when they carry a known signature
// (not for ".svg" paths), otherwise from the extension of the requested path.
std::string_view type_contenu(std::span<const std::uint8_t> corps, std::string_view chemin);

// The type for the piece of the path after its last "." (the whole path without one); an
// unknown piece gives "text/html".
std::string_view type_par_extension(std::string_view chemin);

// The type given by the body's signature, or empty when none matches.
std::string_view type_par_signature(std::span<const std::uint8_t> corps);

}  // namespace velmar::ressources
