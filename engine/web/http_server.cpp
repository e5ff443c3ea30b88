/*
 * Runs queued tasks on threads that are started on demand, and adjusts the sockets of an
 * HttpServer. enqueue adds a task and wakes or starts a worker, and Work takes tasks until it has
 * been idle for idleExit_ or the pool shuts down. A thread cannot join itself, so an expiring
 * worker leaves its id in retired_ for the next enqueue. mutex_ guards all the changing state.
 */
#include "engine/web/http_server.h"

#include <sys/socket.h>

namespace engine::web {

ElasticWorkerPool::ElasticWorkerPool(std::size_t maxWorkers, std::chrono::milliseconds idleExit)
    : maxWorkers_(maxWorkers == 0 ? 1 : maxWorkers), idleExit_(idleExit) {}

ElasticWorkerPool::~ElasticWorkerPool() { shutdown(); }

void ElasticWorkerPool::enqueue(std::function<void()> fn) {
  std::unique_lock lock(mutex_);
  if (shutdown_) return;
  JoinRetired(lock);
  // JoinRetired releases the mutex, so shutdown() may have run meanwhile, and a thread started now
  // would enter threads_ after it was emptied.
  if (shutdown_) return;
  tasks_.push_back(std::move(fn));
  // A notified worker counts as idle until it runs. With one idle worker and two quick tasks, 1 >=
  // 1 wakes it for the first, but 1 >= 2 fails and the second gets its own thread.
  if (idle_ >= tasks_.size() || threads_.size() >= maxWorkers_) {
    wake_.notify_one();
    return;
  }
  std::thread thread([this] { Work(); });
  threads_.emplace(thread.get_id(), std::move(thread));
}

void ElasticWorkerPool::shutdown() {
  std::map<std::thread::id, std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    shutdown_ = true;
    // Swapped out so that the joins run without the mutex, which the workers need in order to
    // finish.
    threads.swap(threads_);
    retired_.clear();
  }
  wake_.notify_all();
  for (auto& [id, thread] : threads) thread.join();
}

std::size_t ElasticWorkerPool::Workers() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void ElasticWorkerPool::Work() {
  std::unique_lock lock(mutex_);
  while (true) {
    ++idle_;
    const bool woken = wake_.wait_for(lock, idleExit_, [this] { return shutdown_ || !tasks_.empty(); });
    --idle_;
    if (!woken) {
      if (shutdown_) return;
      retired_.push_back(std::this_thread::get_id());  // joined by the next enqueue
      return;
    }
    // Reached only on shutdown, after the tasks left in the queue have been run.
    if (tasks_.empty()) return;  // shut down with nothing left to run
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
}

void ElasticWorkerPool::JoinRetired(std::unique_lock<std::mutex>& lock) {
  if (retired_.empty()) return;
  std::vector<std::thread> finished;
  for (std::thread::id id : retired_) {
    auto it = threads_.find(id);
    if (it == threads_.end()) continue;
    finished.push_back(std::move(it->second));
    // Erased before the join, after which the system may give the same id to a new thread.
    threads_.erase(it);
  }
  retired_.clear();
  lock.unlock();
  for (std::thread& thread : finished) thread.join();
  lock.lock();
}

void UseElasticWorkers(httplib::Server& server, std::size_t maxWorkers) {
  server.new_task_queue = [maxWorkers] { return new ElasticWorkerPool(maxWorkers); };
}

void HttpServer::ApplySocketSettings(std::size_t keepAliveMaxRequests) {
  set_tcp_nodelay(true);
  set_socket_options([](socket_t sock) {
    const int on = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  });
  set_keep_alive_max_count(keepAliveMaxRequests);
}

// Calling listen again on a listening socket only changes its backlog.
bool HttpServer::WidenListenBacklog() { return ::listen(svr_sock_, SOMAXCONN) == 0; }

}  // namespace engine::web
