/*
 * Runs posted tasks on a fixed asio thread pool, held behind a pointer so that asio stays out of
 * the header. Each task goes through executer_gardee, so what it throws cannot end a pool thread.
 */
#include "plateforme/posix/execution/pool.hpp"

#include "plateforme/posix/execution/tache_gardee.hpp"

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
    asio::post(interne_->pool, [travail = std::move(travail)] { executer_gardee(travail); });
}

}  // namespace velmar::execution
