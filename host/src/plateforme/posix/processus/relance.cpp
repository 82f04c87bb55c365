/*
 * Reads the running program's path from /proc/self/exe and starts a program file through
 * posix_spawn, with the caller's argument list and this process's environment. The spawned process
 * is not waited for here.
 */
#include "plateforme/posix/processus/relance.hpp"

#include <limits.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>

#include "plateforme/posix/processus/fil.hpp"

extern char** environ;

namespace velmar::processus {

std::string programme_en_cours() {
    char chemin[PATH_MAX];
    // The link text has no terminator, so the string is built from its length n; an empty string
    // is returned on failure.
    const auto n = readlink("/proc/self/exe", chemin, sizeof chemin - 1);
    if (n <= 0) return {};
    return std::string(chemin, static_cast<std::size_t>(n));
}

tl::expected<void, std::string> relancer(const std::string& programme,
                                         const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    // posix_spawn takes char* const[]; the strings stay owned by arguments, which outlives the
    // call.
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // glibc reports a file that cannot be executed here, not in the child.
    pid_t pid;
    // An empty path skips the spawn and yields ": No such file or directory (os error 2)".
    const int code = programme.empty() ? ENOENT
                                       : posix_spawn(&pid, programme.c_str(), nullptr, nullptr,
                                                     argv.data(), environ);
    // The path leads the message, e.g. "/opt/x: Permission denied (os error 13)".
    if (code != 0) return tl::unexpected(programme + ": " + texte_erreur_systeme(code));
    return {};
}

}  // namespace velmar::processus
