#pragma once
// The desktop sandbox: a working stand-in for the Java plug-in and the SDKs beneath the platform
// services, driven by the [sandbox] settings, so game flows run without a phone. Like the real
// services, it answers on a thread of its own: rewarded videos become ready after a delay and run
// their show to a reward over time, the store completes purchases with a record signed with the
// sandbox key and keeps them until they are finished, sign-in answers the configured player,
// analytics and attribution calls are appended as JSON lines to a file, scheduled notifications
// are logged when due and the install referrer answers the configured code and text.
//
// Stop() (or the destructor) joins the thread; call it before the services it answers are reset.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/platform/sandbox_events.h"
#include "host/platform/sdk_backend.h"

namespace Tarrow::Sandbox {

// Store answers of the sandbox.
inline constexpr std::int32_t kPurchaseSucceeded = 0;
inline constexpr std::int32_t kPurchaseFailed = 1;

struct Settings {
  double adLoadSeconds = 1.0;    // sandbox.ad_load_seconds: until a loaded video is ready
  double adShowSeconds = 1.0;    // sandbox.ad_show_seconds: from the show to the close
  std::string adShowFailure;     // sandbox.ad_show_failure: when set, every show fails with it
  double adRevenue = 0.01;       // sandbox.ad_revenue: reported per impression
  std::string adNetwork = "sandbox";      // sandbox.ad_network
  std::vector<std::string> products;      // sandbox.products: what the store sells
  std::vector<std::string> failingProducts;  // sandbox.failing_products: purchases that fail
  double purchaseSeconds = 0.1;  // sandbox.purchase_seconds: from the purchase to its answer
  std::string signingKey;        // sandbox.signing_key: signs purchase records (never logged)
  std::string playerId = "sandbox-player";  // sandbox.player_id
  std::string playerName = "Sandbox Player";  // sandbox.player_name
  std::string playerEmail;       // sandbox.player_email
  std::filesystem::path analyticsFile;  // sandbox.analytics_file, under paths.writable when relative
  std::int32_t referrerCode = 0;  // sandbox.referrer_code
  std::string referrerText;       // sandbox.referrer_text
  std::int32_t unreadMessages = 0;  // sandbox.unread_messages: the first unread count reported
  std::string eventsUrl;          // sandbox.events_url: the devserver's events to poll ("" off)
  double eventsPollSeconds = 0.5;  // sandbox.events_poll_ms
  static Settings FromConfig();
};

// Hex HMAC-SHA256 of data with key: the signature the sandbox store gives a purchase record.
std::string Sign(const std::string& key, const std::string& data);

// Runs tasks at their due time on one thread of its own, in due order (ties in posting order).
class Worker {
 public:
  Worker();
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  void Post(double delaySeconds, std::function<void()> task);
  // Drops what is still pending and joins the thread. Idempotent.
  void Stop();
  std::thread::id threadId() const { return thread_.get_id(); }

 private:
  using Clock = std::chrono::steady_clock;
  void Run();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::multimap<std::pair<Clock::time_point, std::uint64_t>, std::function<void()>> tasks_;
  std::uint64_t seq_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

// Appends one JSON object per line; safe from any thread.
class JsonLines {
 public:
  explicit JsonLines(std::filesystem::path file) : file_(std::move(file)) {}
  void Append(const std::string& sdk, const std::string& call, const std::map<std::string, std::string>& args);
  const std::filesystem::path& file() const { return file_; }

 private:
  std::mutex mutex_;
  std::filesystem::path file_;
};

class Sandbox : public Java::Bridge {
 public:
  explicit Sandbox(Settings settings);
  ~Sandbox() override;

  // Points every entry of the backend at this sandbox.
  void Install(SdkBackend& backend);
  void Stop();

  // Events from outside the game, as a store or support desk would push them (also what the
  // devserver's events become when sandbox.events_url is set).
  void PushPurchase(const std::string& productId);
  void PushUnreadMessages(std::int32_t count);

  const Settings& settings() const { return settings_; }
  std::thread::id callbackThread() const { return worker_.threadId(); }
  const std::filesystem::path& analyticsFile() const { return lines_.file(); }
  // Answered polls of the devserver's events (0 without sandbox.events_url).
  std::uint64_t eventPolls() const { return poller_ ? poller_->answeredPolls() : 0; }
  // Product ids bought and not yet finished.
  std::vector<std::string> Unfinished();

  // Java::Bridge
  Java::PlatformClass& platform() override;
  Java::Activity& activity() override;
  Java::FirebaseUtil& firebase() override;
  std::unique_ptr<Java::AdMobClient> NewAdMobClient(Java::AdsListener* listener) override;
  Java::BillingClient& BillingInstance(bool amazon) override;
  std::unique_ptr<Java::GoogleLoginClient> NewGoogleLoginClient(Java::GoogleSignInListener* listener) override;
  std::unique_ptr<Java::InstallReferrerClient> NewInstallReferrerClient(
      Java::InstallReferrerListener* listener) override;

  class Store;
  class Services;

 private:
  Settings settings_;
  JsonLines lines_;
  std::unique_ptr<Services> services_;
  std::unique_ptr<Store> store_;
  Worker worker_;  // stopped before the parts its tasks use are gone
  std::unique_ptr<EventPoller> poller_;  // last: it posts to the store and the worker
};

// The desktop host's sandbox, built from the current settings and installed as the backend for
// as long as this lives. Leaving stops its thread, resets the services that hold its parts and
// clears the backend; scene objects using it (the ad managers) must be gone first.
class Installation {
 public:
  Installation();
  ~Installation();
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;
  Sandbox& sandbox() { return *sandbox_; }

 private:
  std::unique_ptr<Sandbox> sandbox_;
};

}  // namespace Tarrow::Sandbox
