#pragma once
// The HTTP server's workers: a pool that starts another thread whenever a connection arrives and
// none is idle (up to a cap), so a request held up on one path (a delay, a slow client, a kept-
// alive connection) never makes requests to other paths wait. Threads idle for a while end.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace vorlan::devserver {

class ElasticWorkerPool : public httplib::TaskQueue {
 public:
  static constexpr std::size_t kDefaultMaxWorkers = 256;

  explicit ElasticWorkerPool(std::size_t maxWorkers = kDefaultMaxWorkers,
                             std::chrono::milliseconds idleExit = std::chrono::seconds(30));
  ~ElasticWorkerPool() override;

  void enqueue(std::function<void()> fn) override;
  void shutdown() override;

  std::size_t Workers() const;

 private:
  void Work();
  void JoinRetired(std::unique_lock<std::mutex>& lock);

  const std::size_t maxWorkers_;
  const std::chrono::milliseconds idleExit_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::map<std::thread::id, std::thread> threads_;
  std::vector<std::thread::id> retired_;
  std::size_t idle_ = 0;
  bool shutdown_ = false;
};

// Makes the server run its connections on an ElasticWorkerPool.
void UseElasticWorkers(httplib::Server& server, std::size_t maxWorkers = ElasticWorkerPool::kDefaultMaxWorkers);

}  // namespace vorlan::devserver
