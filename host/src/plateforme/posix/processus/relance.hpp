#pragma once

#include <string>
#include <vector>

namespace velmar::processus {

// Starts the running program's executable again with the given arguments (argv[0] first),
// directly, without a shell. The result is not examined.
void relancer(const std::vector<std::string>& arguments);

}  // namespace velmar::processus
