#pragma once

#include <functional>

namespace velmar::execution {

// The host's asynchronous runtime: work posted here runs on a pool thread, in no fixed order.
class Executeur {
  public:
    virtual ~Executeur() = default;
    virtual void poster(std::function<void()> travail) = 0;
};

}  // namespace velmar::execution
