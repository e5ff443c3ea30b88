#pragma once
// Small fixtures of the host network tests: a loopback HTTP server run by the test, a fresh
// preferences file, signing settings, and a pump that steps the manager until a condition holds.
#include <httplib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/prefs.h"
#include "host/net/net_lib_manager_core.h"
#include "host/net/request_signing.h"

namespace net_test {

inline NetLib::SigningSettings TestSigning() {
  return {"vorlan-dev-signing-secret-NOT-FOR-PRODUCTION-0123456789abcdef", "vorlan-http-k1", "vorlan-udp-k1"};
}

// An httplib server on 127.0.0.1 and a free port, listening on its own thread until destroyed.
class LoopbackServer {
 public:
  httplib::Server server;

  // Call after the routes are mounted.
  void Start() {
    port_ = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server.listen_after_bind(); });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server.is_running() && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(server.is_running()) << "the loopback server did not start within 10 s";
  }
  ~LoopbackServer() {
    server.stop();
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int port_ = 0;
  std::thread thread_;
};

inline std::filesystem::path TempPath(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() / "vorlan-host-net-tests";
  std::filesystem::create_directories(dir);
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return dir / (std::string(info->test_suite_name()) + "." + info->name() + "." + name);
}

inline NetLib::NetLibManagerOptions ProductionOptions(const std::string& base) {
  NetLib::NetLibManagerOptions options;
  options.testMode = false;
  for (const char* tag : {"BL-UDP", "BL", "S3", "SO", "DA", "AC"}) {
    options.urls.production.emplace_back(tag, std::vector<std::string>{base, base, base});
  }
  options.urls.production[0].second = {"udp://127.0.0.1:9"};
  return options;
}

// Steps frames until done() or the time limit; true when done() held.
inline bool PumpUntil(NetLib::NetLibManagerCore& manager, const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    manager.Update(0.016f);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A fresh preferences store and signing settings for each test.
class NetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefsFile_ = TempPath("prefs.json");
    std::filesystem::remove(prefsFile_);
    engine::PlayerPrefs::Open(prefsFile_);
    NetLib::SigningSettings::SetCurrent(TestSigning());
  }
  std::filesystem::path prefsFile_;
};

}  // namespace net_test
