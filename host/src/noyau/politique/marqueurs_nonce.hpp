#pragma once

#include <string_view>

namespace velmar::politique {

// Where a page wants a fresh nonce it carries one of these texts; each occurrence is replaced
// on every answer. The build step that prepares HTML assets and the policy step share them, so
// they must never appear in ordinary page text.
inline constexpr std::string_view MARQUEUR_NONCE_SCRIPT = "__VELMAR_NONCE_SCRIPT_4e1d9b__";
inline constexpr std::string_view MARQUEUR_NONCE_STYLE = "__VELMAR_NONCE_STYLE_4e1d9b__";

}  // namespace velmar::politique
