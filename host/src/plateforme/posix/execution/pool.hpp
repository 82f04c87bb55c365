#pragma once

#include <cstddef>
#include <memory>

#include "noyau/execution/executeur.hpp"

namespace velmar::execution {

// The host's asynchronous runtime: a fixed pool of threads.
class Pool final : public Executeur {
  public:
    explicit Pool(std::size_t fils);
    ~Pool() override;  // waits for the work already posted
    void poster(std::function<void()> travail) override;

  private:
    struct Interne;
    std::unique_ptr<Interne> interne_;
};

}  // namespace velmar::execution
