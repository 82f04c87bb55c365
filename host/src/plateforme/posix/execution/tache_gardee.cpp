/*
 * Calls the task and writes anything it throws to standard error, with the message when it is a
 * std::exception, so nothing escapes this noexcept function.
 */
#include "plateforme/posix/execution/tache_gardee.hpp"

#include <cstdio>
#include <exception>

namespace velmar::execution {

void executer_gardee(const std::function<void()>& travail) noexcept {
    try {
        travail();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "a background task failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "a background task failed\n");
    }
}

}  // namespace velmar::execution
