#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace velmar::processus {

// The running children of this process whose program is one of the given files (compared after
// resolving links). Children that have ended but are not yet reaped are not counted.
std::vector<pid_t> enfants_executant(const std::vector<std::string>& programmes);

// A descriptor that becomes readable when the process ends, or -1 when it has already ended.
int descripteur_fin(pid_t pid);

// Ends the process of such a descriptor at once (SIGKILL); the descriptor names that process
// only, whatever has happened to its id since.
void tuer(int descripteur);

}  // namespace velmar::processus
