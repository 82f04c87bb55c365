/*
 * A test double for the host bridge that records what a listener asks of it, so a test thread can
 * wait on activity coming from another thread. emettre and restaurer_fenetre both append to one
 * call log under the same mutex, which keeps their relative order. emettre also keeps each payload
 * and wakes any waiter. attendre_charges blocks on that signal until enough payloads exist or the
 * delay runs out. configuration and executeur abort, so the code under test must never reach them.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "noyau/pont/hote.hpp"

namespace velmar::oauth::test {

// Records what the listener asks of the host, in order: "emettre:<name>" and
// "restaurer:<label>", and the payloads of the events.
class HoteFactice : public pont::Hote {
  public:
    // Aborting ends the whole test process, so any call here shows at once that the code took a
    // path the test did not expect.
    const configuration::ConfigurationHote& configuration() const override { std::abort(); }
    execution::Executeur& executeur() override { std::abort(); }
    pont::TableObjets& objets() override { return objets_; }

    tl::expected<void, std::string> emettre(std::string_view evenement,
                                            const pont::Json& charge) override {
        std::lock_guard verrou(verrou_);
        appels_.push_back("emettre:" + std::string(evenement));
        charges_.push_back(charge);
        signal_.notify_all();
        return {};
    }
    std::shared_ptr<pont::Canal> canal(pont::IdCanal, const std::string&) override { return {}; }
    // The work runs inline on the calling thread and has finished before this returns.
    void sur_fil_ui(std::function<void()> travail) override { travail(); }
    void restaurer_fenetre(std::string_view label) override {
        std::lock_guard verrou(verrou_);
        appels_.push_back("restaurer:" + std::string(label));
        signal_.notify_all();
    }
    void quitter() override {}
    void redemarrer() override {}

    // Waits until `n` events were emitted (or the time is up) and returns the payloads so far.
    std::vector<pont::Json> attendre_charges(
        std::size_t n, std::chrono::seconds delai = std::chrono::seconds(20)) {
        std::unique_lock verrou(verrou_);
        // The predicate form ignores spurious wakeups. On timeout the copy can hold fewer than n
        // payloads, so callers must check its size.
        signal_.wait_for(verrou, delai, [&] { return charges_.size() >= n; });
        return charges_;
    }
    std::vector<pont::Json> charges() {
        std::lock_guard verrou(verrou_);
        return charges_;
    }
    std::vector<std::string> appels() {
        std::lock_guard verrou(verrou_);
        return appels_;
    }

  private:
    pont::TableObjets objets_{[] { return 1u; }};
    // One mutex guards both vectors, so a reader never sees a call logged without its payload.
    std::mutex verrou_;
    std::condition_variable signal_;
    std::vector<std::string> appels_;
    std::vector<pont::Json> charges_;
};

}  // namespace velmar::oauth::test
