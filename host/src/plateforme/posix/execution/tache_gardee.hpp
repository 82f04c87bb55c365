#pragma once

#include <functional>

namespace velmar::execution {

// Runs a background task so that what it throws is written to standard error and goes no further:
// a task that throws must not take its thread, and with it the host, down.
void executer_gardee(const std::function<void()>& travail) noexcept;

}  // namespace velmar::execution
