/*
 * Turns a sign-in request into a LoginEventArgs event along two separate paths that share that
 * type and Backend(). LoginClient passes its calls to a bridge chosen when the client is built,
 * and raises the bridge's OnLogin again as its own. FacebookManager chains SDK calls: Login()
 * leads to OnLoginResult(), which asks for the profile, and OnProfileResult() saves it in
 * PlayerPrefs before it raises OnLogined. A later Login(false) answers from those saved values
 * while the SDK is still logged in. With the Android bridge a player id waits for Update(), so
 * that has to be called regularly.
 */
#include "host/platform/login_client.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "host/platform/platform_interface.h"

namespace Tarrow {
namespace {

// A function-local static is built on first use, so no other static's start-up order matters.
// Instance() fills the slot and Reset() empties it; a reference taken before Reset() is dangling
// afterwards.
std::unique_ptr<LoginClient>& LoginSlot() {
  static std::unique_ptr<LoginClient> instance;
  return instance;
}
std::unique_ptr<FacebookManager>& FacebookSlot() {
  static std::unique_ptr<FacebookManager> instance;
  return instance;
}

// OnProfileResult() writes these keys, Login() reads them and Logout() blanks them. Renaming one
// loses the details already saved on a device.
constexpr const char* kNameKey = "facebook_name";
constexpr const char* kEmailKey = "facebook_email";
constexpr const char* kPictureKey = "facebook_picture";

// A member of a JSON object as text: strings as they are, anything else as compact JSON; ""
// when absent, null or empty.
std::string MemberText(const rapidjson::Document& doc, const char* name, bool asJson) {
  // FindMember() may be called only on an object, and valid JSON such as [1] parses without being
  // one.
  if (!doc.IsObject()) return "";
  auto it = doc.FindMember(name);
  if (it == doc.MemberEnd() || it->value.IsNull()) return "";
  // With asJson set, a string skips this return and comes out quoted: Ann gives Ann when asJson is
  // false, and "Ann" with its quotes when it is true.
  if (it->value.IsString() && !asJson) return std::string(it->value.GetString(), it->value.GetStringLength());
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  it->value.Accept(writer);
  std::string text(buffer.GetString(), buffer.GetSize());
  // The writer renders an empty string, object or array as exactly two characters, so these three
  // comparisons catch every empty value.
  return text == "\"\"" || text == "{}" || text == "[]" ? "" : text;
}

}  // namespace

// --- platform sign-in ---

std::unique_ptr<ILoginClientBridge> LoginClientBridge::createInstance() {
  // The choice is made once per LoginClient: a Java bridge installed later is picked up only after
  // LoginClient::Reset().
  if (Java::Bridge* java = Backend().java) return std::make_unique<LoginClientBridgeAndroid>(*java);
  return std::make_unique<LoginClientBridge>();
}

// Answers at once, inside the call, so a caller must have subscribed to OnLogin beforehand to hear
// the refusal.
void LoginClientBridge::Login(const std::string&) {
  LoginEventArgs args;
  args.Result = false;
  args.Log = "Not Support.";
  OnLogin.Invoke(args);
}

LoginClientBridgeAndroid::LoginClientBridgeAndroid(Java::Bridge& bridge)
    : androidLoginImpl(bridge.NewGoogleLoginClient(this)) {}

void LoginClientBridgeAndroid::Login(const std::string&) {
  if (androidLoginImpl) androidLoginImpl->login();
}
void LoginClientBridgeAndroid::Logout() {
  if (androidLoginImpl) androidLoginImpl->logout();
}
// The callback is stored before the request goes out, so an immediate answer still finds it. There
// is one slot: a second request made before the first is delivered replaces the first callback.
void LoginClientBridgeAndroid::GetGoogleGamePlayerID(OnPGSCallback callback) {
  _pgsCallback = std::move(callback);
  if (androidLoginImpl) androidLoginImpl->getGamePlayerID();
}

void LoginClientBridgeAndroid::OnSignInCallback(bool ret, const std::string& uniqueId, const std::string& fullName,
                                                const std::string& email, const std::string& message) {
  LoginEventArgs args;
  args.Result = ret;
  args.UserId = uniqueId;
  args.Name = fullName;
  args.Email = email;
  args.Log = message;
  OnLogin.Invoke(args);
}

// Only stores the result; the callback itself runs in Update(). There is room for one result, so
// if two arrive between updates the later one is delivered.
void LoginClientBridgeAndroid::OnGamePlayerAuthCallback(bool ret, const std::string& value) {
  {
    std::lock_guard lock(resultMutex_);
    _callbackRet = ret;
    _callbackValue = value;
  }
  _shouldCallback.store(true, std::memory_order_release);
  engine::Log::Info("LoginClient OnGamePlayerAuthCallback: ret=" + std::string(ret ? "True" : "False") +
                    ", value=" + value);
}

void LoginClientBridgeAndroid::Update() {
  if (!_shouldCallback.load(std::memory_order_acquire) || !_pgsCallback) return;
  bool ret;
  std::string value;
  {
    // The values are copied out so that the callback runs without the lock; holding it would block
    // the Java thread for as long as the callback takes.
    std::lock_guard lock(resultMutex_);
    ret = _callbackRet;
    value = _callbackValue;
  }
  // Cleared before the call, so a callback that asks again keeps its new request.
  _shouldCallback.store(false, std::memory_order_relaxed);
  OnPGSCallback callback = std::move(_pgsCallback);
  // A moved-from std::function is in an unspecified state, so the explicit null is what lets the
  // check at the top of Update() see that no request is pending.
  _pgsCallback = nullptr;
  engine::Log::Info("LoginClient OnGamePlayerAuthCallback: _pgsCallback start.");
  callback(ret, value);
  engine::Log::Info("LoginClient OnGamePlayerAuthCallback: _pgsCallback end.");
}

LoginClient& LoginClient::Instance() {
  if (!LoginSlot()) LoginSlot() = std::make_unique<LoginClient>(LoginClientBridge::createInstance());
  return *LoginSlot();
}
void LoginClient::Reset() { LoginSlot().reset(); }

LoginClient::LoginClient(std::unique_ptr<ILoginClientBridge> bridge) : loginClientBridge(std::move(bridge)) {
  // Capturing this is sound because the client owns the bridge. The bridge is also declared after
  // OnLogin and so is destroyed first, which means the event outlives its source.
  loginClientBridge->OnLogin.Add([this](const LoginEventArgs& a) { OnLogin.Invoke(a); });
}

// --- social account ---

FacebookManager& FacebookManager::Instance() {
  if (!FacebookSlot()) FacebookSlot() = std::make_unique<FacebookManager>();
  return *FacebookSlot();
}
void FacebookManager::Reset() { FacebookSlot().reset(); }

// Does nothing without a social SDK. An SDK that is already running only gets ActivateApp(); the
// tracking setting is made in OnInitComplete(), after a first start.
void FacebookManager::Init() {
  SocialSdk* sdk = Backend().social;
  if (!sdk) return;
  if (sdk->IsInitialized()) {
    sdk->ActivateApp();
    return;
  }
  sdk->Init([this] { OnInitComplete(); });
}

void FacebookManager::OnInitComplete() {
  SocialSdk* sdk = Backend().social;
  if (!sdk) return;
  const bool initialized = sdk->IsInitialized();
  engine::Log::Info(std::string("OnInitCompleteCalled IsLoggedIn='") + (sdk->IsLoggedIn() ? "True" : "False") +
                    "' IsInitialized='" + (initialized ? "True" : "False") + "'");
  if (!initialized) return;
  sdk->ActivateApp();
  // Tracking is switched on for status 3 alone; every other status passes false.
  sdk->SetAdvertiserTracking(PlatformInterface::Instance().GetATTStatus() == 3);
}

// Passing request = true always opens the SDK's login. Passing false does so only when nobody is
// logged in; otherwise OnLogined is raised before this returns, with the SDK's current token and
// the saved name, email and picture.
void FacebookManager::Login(bool request) {
  SocialSdk* sdk = Backend().social;
  if (!sdk) return;
  if (request || !sdk->IsLoggedIn()) {
    sdk->LogInWithReadPermissions({"public_profile", "email"},
                                  [this](const SocialSdk::LoginResult& r) { OnLoginResult(r); });
    return;
  }
  engine::Log::Info("Login cached status");
  const SocialSdk::AccessToken token = sdk->CurrentAccessToken();
  LoginEventArgs args;
  args.Result = true;
  args.UserId = token.userId;
  args.AccessToken = token.token;
  args.Name = engine::PlayerPrefs::GetString(kNameKey);
  args.Email = engine::PlayerPrefs::GetString(kEmailKey);
  args.Picture = engine::PlayerPrefs::GetString(kPictureKey);
  args.Log = "Login cached status";
  OnLogined.Invoke(args);
}

void FacebookManager::OnLoginResult(const SocialSdk::LoginResult& result) {
  SocialSdk* sdk = Backend().social;
  if (!result.hasResult || !sdk) {
    engine::Log::Info("Login Null Response");
    LoginEventArgs args;
    args.Log = "Login Null Response";
    OnLogined.Invoke(args);
    return;
  }
  std::string text;
  // The first match wins, and the text is only for the log and the event. Whether to go on to the
  // profile is decided below from the login state and the token.
  if (!result.error.empty()) {
    text = "Login Error - Check log for details\nError Response:\n" + result.error;
  } else if (result.cancelled) {
    text = "Login Cancelled - Check log for details";
  } else if (result.rawResult.empty()) {
    text = "Login Empty Response";
  } else {
    text = "Login Success Response: user id " + sdk->CurrentAccessToken().userId;
  }
  engine::Log::Info(text);
  if (sdk->IsLoggedIn() && result.hasAccessToken) {
    sdk->GraphGet("/me?fields=name,email,picture", [this](const SocialSdk::GraphResult& r) { OnProfileResult(r); });
    return;
  }
  LoginEventArgs args;
  // Reached when the SDK is not logged in or no token came. A cancelled login without a token, for
  // instance, reports Result false and the "Login Cancelled" text.
  args.Result = result.hasAccessToken;
  args.Log = text;
  args.RawResult = result.rawResult;
  OnLogined.Invoke(args);
}

void FacebookManager::OnProfileResult(const SocialSdk::GraphResult& result) {
  engine::Log::Info("Request profile result");
  SocialSdk* sdk = Backend().social;
  if (!result.hasResult || !sdk) {
    engine::Log::Info("Profile Null Response");
    LoginEventArgs args;
    args.Log = "Profile Null Response";
    OnLogined.Invoke(args);
    return;
  }
  // The empty object stays in place on an error, a cancel or an empty reply, so the parsing below
  // needs no special case and the three profile fields come out empty.
  std::string json = "{}";
  std::string text;
  if (!result.error.empty()) {
    text = "Profile Error - Check log for details\nError Response:\n" + result.error;
  } else if (result.cancelled) {
    text = "Profile Cancelled - Check log for details";
  } else if (result.rawJson.empty()) {
    text = "Profile Empty Response";
  } else {
    json = result.rawJson;
    text = "Profile Success Response='" + json + "'";
  }
  engine::Log::Info(text);
  rapidjson::Document doc;
  doc.Parse(json.c_str(), json.size());
  if (doc.HasParseError()) doc.SetObject();
  const SocialSdk::AccessToken token = sdk->CurrentAccessToken();
  LoginEventArgs args;
  // The login itself has already succeeded by this point, so Result is true even when the profile
  // could not be fetched; Log tells the two cases apart.
  args.Result = true;
  args.UserId = token.userId;
  args.AccessToken = token.token;
  args.RawResult = json;
  args.Log = text;
  args.Name = MemberText(doc, "name", false);
  args.Email = MemberText(doc, "email", false);
  // The picture is kept as JSON text: {"data":{"url":"u"}} is stored and reported in that form,
  // and the receiver has to parse it.
  args.Picture = MemberText(doc, "picture", true);
  engine::PlayerPrefs::SetString(kNameKey, args.Name);
  engine::Log::Info("facebook save name " + args.Name);
  engine::PlayerPrefs::SetString(kEmailKey, args.Email);
  engine::Log::Info("facebook save email " + args.Email);
  engine::PlayerPrefs::SetString(kPictureKey, args.Picture);
  engine::Log::Info("facebook save picture " + args.Picture);
  OnLogined.Invoke(args);
}

// Asks for both a token and a user id, while Login() relies on the SDK's own IsLoggedIn().
bool FacebookManager::isLogined() {
  SocialSdk* sdk = Backend().social;
  return sdk && !sdk->CurrentAccessToken().token.empty() && !sdk->CurrentAccessToken().userId.empty();
}

void FacebookManager::Logout() {
  if (SocialSdk* sdk = Backend().social) sdk->LogOut();
  // Blanked even without an SDK, so a later cached login cannot report the previous account's
  // details.
  engine::PlayerPrefs::SetString(kNameKey, "");
  engine::PlayerPrefs::SetString(kEmailKey, "");
  engine::PlayerPrefs::SetString(kPictureKey, "");
}

void FacebookManager::LogEvent(const std::string& logEvent) {
  if (SocialSdk* sdk = Backend().social) sdk->LogAppEvent(logEvent);
}

}  // namespace Tarrow
