#pragma once

#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "noyau/execution/executeur.hpp"

namespace velmar::execution {

// Each task on a thread of its own, started at once: a task that blocks holds no other. Whoever
// posts bounds how many run at once.
class FilsIndependants final : public Executeur {
  public:
    FilsIndependants() = default;
    ~FilsIndependants() override;  // waits for every task posted
    FilsIndependants(const FilsIndependants&) = delete;
    FilsIndependants& operator=(const FilsIndependants&) = delete;

    // Throws std::system_error when the system gives no further thread.
    void poster(std::function<void()> travail) override;

  private:
    void ramasser();  // joins the threads whose task has ended; under verrou_

    std::mutex verrou_;
    std::list<std::thread> fils_;
    std::vector<std::list<std::thread>::iterator> finis_;
};

}  // namespace velmar::execution
