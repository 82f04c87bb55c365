#pragma once

#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace velmar::processus {

// The running program's file, as the system names it now. Read it at start-up: once the file has
// been replaced (an upgrade renames a new one over it), the system names the old, deleted one.
std::string programme_en_cours();

// Starts the program file at that path with the given arguments (argv[0] first), directly,
// without a shell and without waiting for it. The error says why it could not start.
tl::expected<void, std::string> relancer(const std::string& programme,
                                         const std::vector<std::string>& arguments);

}  // namespace velmar::processus
