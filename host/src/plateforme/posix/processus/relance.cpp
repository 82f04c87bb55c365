#include "plateforme/posix/processus/relance.hpp"

#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace velmar::processus {

void relancer(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    char chemin[4096];
    const auto n = readlink("/proc/self/exe", chemin, sizeof chemin - 1);
    if (n <= 0) return;
    chemin[n] = '\0';
    pid_t pid;
    posix_spawn(&pid, chemin, nullptr, nullptr, argv.data(), environ);
}

}  // namespace velmar::processus
