#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace velmar::processus {

// The ends of a helper process that nobody asked for: starting it again helps until they come too
// close together, when it only turns into a loop.
class PannesRapprochees {
  public:
    using Horloge = std::chrono::steady_clock;

    PannesRapprochees(std::size_t limite, Horloge::duration periode)
        : limite_(limite), periode_(periode) {}

    // Records an end at that instant: true when it is the limit-th within the period.
    bool noter(Horloge::time_point instant);

  private:
    std::size_t limite_;
    Horloge::duration periode_;
    std::deque<Horloge::time_point> instants_;
};

}  // namespace velmar::processus
