#pragma once
// What every embedded HTTP server of ours (the devserver, the test-build listener) needs from
// cpp-httplib beyond its defaults.
//
// Workers: a pool that starts another thread whenever a connection arrives and none is idle (up
// to a cap), so a request held up on one path (a delay, a slow client, a kept-alive connection)
// never makes requests to other paths wait while the cap allows. Threads idle for a while end.
//
// Sockets: TCP_NODELAY on the listening socket (accepted sockets inherit it), SO_REUSEADDR
// without SO_REUSEPORT, and a listen backlog wider than the library's 5.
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

namespace engine::web {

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

// Makes the server run its connections on an ElasticWorkerPool of at most maxWorkers threads;
// connections beyond that wait for a worker.
void UseElasticWorkers(httplib::Server& server, std::size_t maxWorkers = ElasticWorkerPool::kDefaultMaxWorkers);

class HttpServer : public httplib::Server {
 public:
  // Sets TCP_NODELAY on the listening socket, which every accepted socket inherits, so a
  // response written in more than one piece never waits for the client's delayed
  // acknowledgement; SO_REUSEADDR alone, so a port that a running server holds fails the bind
  // (the library's default adds SO_REUSEPORT, under which a second server binds the same port
  // without an error and takes a share of its connections). Call before binding.
  void ApplySocketSettings(std::size_t keepAliveMaxRequests);
  // After a successful bind: lets the kernel queue as many unaccepted connections as it allows
  // (a burst of new connections overflows the library's 5, and every dropped SYN costs the
  // client a one-second retransmission).
  bool WidenListenBacklog();
};

}  // namespace engine::web
