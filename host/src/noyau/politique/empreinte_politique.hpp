#pragma once

#include <string_view>

namespace velmar::politique {

enum class TypeEmpreinte { script, style };

// A "'sha256-…'" source (53 characters) kept with the asset table for a script file or for an
// inline script of a page.
struct EmpreintePolitique {
    TypeEmpreinte type = TypeEmpreinte::script;
    std::string_view source;
};

}  // namespace velmar::politique
