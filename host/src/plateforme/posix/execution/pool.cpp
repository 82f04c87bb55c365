#include "plateforme/posix/execution/pool.hpp"

#include <cstdio>
#include <exception>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

namespace velmar::execution {

struct Pool::Interne {
    explicit Interne(std::size_t fils) : pool(fils) {}
    asio::thread_pool pool;
};

Pool::Pool(std::size_t fils) : interne_(std::make_unique<Interne>(fils)) {}

Pool::~Pool() { interne_->pool.join(); }

void Pool::poster(std::function<void()> travail) {
    asio::post(interne_->pool, [travail = std::move(travail)] {
        // A task that throws must not take a pool thread, and with it the host, down.
        try {
            travail();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "a background task failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "a background task failed\n");
        }
    });
}

}  // namespace velmar::execution
