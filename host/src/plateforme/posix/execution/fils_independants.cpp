#include "plateforme/posix/execution/fils_independants.hpp"

#include "plateforme/posix/execution/tache_gardee.hpp"

namespace velmar::execution {

FilsIndependants::~FilsIndependants() {
    std::list<std::thread> restants;
    {
        std::lock_guard v(verrou_);
        // Iterators stay valid across the splice: a thread that ends meanwhile still files itself.
        restants.splice(restants.end(), fils_);
    }
    for (auto& fil : restants) fil.join();
}

void FilsIndependants::poster(std::function<void()> travail) {
    std::lock_guard v(verrou_);
    ramasser();
    const auto place = fils_.emplace(fils_.end());
    try {
        // The thread files itself under the lock held here, so never before it is stored.
        *place = std::thread([this, place, travail = std::move(travail)]() mutable {
            executer_gardee(travail);
            travail = nullptr;  // what the task holds goes before its poster may
            std::lock_guard fin(verrou_);
            finis_.push_back(place);
        });
    } catch (...) {
        fils_.erase(place);
        throw;
    }
}

void FilsIndependants::ramasser() {
    for (const auto& place : finis_) {
        place->join();
        fils_.erase(place);
    }
    finis_.clear();
}

}  // namespace velmar::execution
