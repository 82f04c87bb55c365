/*
 * Records each end, drops those at least one period older than the newest, then compares what
 * remains against the limit.
 */
#include "noyau/processus/pannes_rapprochees.hpp"

namespace velmar::processus {

bool PannesRapprochees::noter(Horloge::time_point instant) {
    instants_.push_back(instant);
    while (!instants_.empty() && instant - instants_.front() >= periode_) instants_.pop_front();
    return instants_.size() >= limite_;
}

}  // namespace velmar::processus
