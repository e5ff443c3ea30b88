#pragma once
// Sign-in: the platform's own (LoginClient, over the plug-in's vorlan.GoogleLoginClient) and the
// social-network account (FacebookManager, over the installed social SDK). Results arrive on
// foreign threads and are raised as events; the player id is handed over by Update() on the
// main thread.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "host/platform/java_bridge.h"
#include "host/platform/sdk_backend.h"
#include "host/platform/sdk_event.h"
#include "host/platform/sdk_payloads.h"

namespace Tarrow {

using OnPGSCallback = std::function<void(bool result, const std::string& value)>;

class ILoginClientBridge {
 public:
  virtual ~ILoginClientBridge() = default;
  virtual void Login(const std::string& param) = 0;
  virtual void Logout() = 0;
  virtual void GetGoogleGamePlayerID(OnPGSCallback callback) = 0;
  virtual void Update() = 0;
  SdkEvent<LoginEventArgs> OnLogin;
};

class LoginClientBridge : public ILoginClientBridge {
 public:
  // The Android bridge when a Java plug-in is installed, else this one.
  static std::unique_ptr<ILoginClientBridge> createInstance();
  void Login(const std::string&) override;
  void Logout() override {}
  void GetGoogleGamePlayerID(OnPGSCallback callback) override {
    if (callback) callback(false, "");
  }
  void Update() override {}
};

class LoginClientBridgeAndroid : public ILoginClientBridge, private Java::GoogleSignInListener {
 public:
  explicit LoginClientBridgeAndroid(Java::Bridge& bridge);
  void Login(const std::string&) override;
  void Logout() override;
  void GetGoogleGamePlayerID(OnPGSCallback callback) override;
  void Update() override;

 private:
  void OnSignInCallback(bool ret, const std::string& uniqueId, const std::string& fullName, const std::string& email,
                        const std::string& message) override;
  void OnGamePlayerAuthCallback(bool ret, const std::string& value) override;

  std::unique_ptr<Java::GoogleLoginClient> androidLoginImpl;
  OnPGSCallback _pgsCallback;  // main thread only
  // The Java thread writes the result under the mutex, then sets the mark with release order;
  // Update() reads the mark with acquire order, so the values are complete when it is seen.
  std::atomic<bool> _shouldCallback{false};
  std::mutex resultMutex_;
  bool _callbackRet = false;
  std::string _callbackValue;
};

class LoginClient {
 public:
  static LoginClient& Instance();
  static void Reset();
  explicit LoginClient(std::unique_ptr<ILoginClientBridge> bridge);

  void Login(const std::string& param) { loginClientBridge->Login(param); }
  void Logout() { loginClientBridge->Logout(); }
  void GetGoogleGamePlayerID(OnPGSCallback callback) { loginClientBridge->GetGoogleGamePlayerID(std::move(callback)); }
  void Update() { loginClientBridge->Update(); }

  SdkEvent<LoginEventArgs> OnLogin;

 private:
  std::unique_ptr<ILoginClientBridge> loginClientBridge;
};

class FacebookManager {
 public:
  static FacebookManager& Instance();
  static void Reset();

  void Init();
  void Login(bool request);
  bool isLogined();
  void Logout();
  void LogEvent(const std::string& logEvent);

  SdkEvent<LoginEventArgs> OnLogined;

 private:
  void OnLoginResult(const SocialSdk::LoginResult& result);
  void OnProfileResult(const SocialSdk::GraphResult& result);
  void OnInitComplete();
};

}  // namespace Tarrow
