/*
 * Runs an embedded HTTP listener in test builds and answers its requests on the main thread. Start
 * prepares the writable folder and then the listener; from there each Update drains the queue,
 * wraps a request in a stack-allocated AutoTestingContext, lets the handlers fill its response and
 * hands that back to the waiting worker. While handlers run, current_ points at that context, so
 * OnDestroy can still answer it if a handler tears the server down. Apart from that path,
 * DownloadFile saves a fetched body below the folder chosen in Start, and ShowClickPoint turns a
 * recorded input event into a screen position.
 */
#include "host/autotest/auto_testing_server.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <filesystem>
#include <glm/glm.hpp>

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/serial/component_registry.h"
#include "engine/ui/camera.h"
#include "engine/ui/screen.h"
#include "host/boot/project_config.h"
#include "host/common/config.h"
#include "host/content/cdn_writer.h"
#include "host/net/net_lib_manager_core.h"

namespace vorlan {
namespace {

namespace fs = std::filesystem;

// The size test comes first because this form of std::equal reads as many characters from b as a
// has. The casts are needed since std::tolower is undefined for negative char values.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Returns -1 for a character that is not a hex digit; PercentDecode tests for that before it
// combines two digits.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "a%2Fb+c" becomes "a/b c": 2 * 16 + 15 = 47, which is '/'. An incomplete or malformed escape
// such as "%2" or "%zz" is kept as it stands instead of failing the whole text.
std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// A relative path that stays below its base: not empty, not absolute, no ".." segment.
bool IsPlainRelativePath(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.front() == '\\') return false;
  std::size_t start = 0;
  // Both separators split on every platform, and whole segments are compared: "a/../b" is refused
  // at its second segment, while "a/..b" passes. The text test also refuses paths that would come
  // back inside the base.
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

// True when target, with every link that exists resolved, is base or below it.
bool StaysBelow(const fs::path& base, const fs::path& target) {
  // The error_code overloads keep file system errors from throwing; a path that cannot be resolved
  // counts as outside. weakly_canonical is used because the target file usually does not exist
  // yet.
  std::error_code ec;
  const fs::path canonicalBase = fs::weakly_canonical(base, ec);
  if (ec) return false;
  const fs::path canonicalTarget = fs::weakly_canonical(target, ec);
  if (ec) return false;
  // The comparison goes path element by path element, not character by character, so
  // "/data/AutoTesting2" does not pass as being below "/data/AutoTesting".
  auto [baseEnd, targetAt] = std::mismatch(canonicalBase.begin(), canonicalBase.end(), canonicalTarget.begin(),
                                           canonicalTarget.end());
  // A trailing separator of the base reads as one empty element.
  return baseEnd == canonicalBase.end() || (std::next(baseEnd) == canonicalBase.end() && baseEnd->empty());
}

}  // namespace

// ---- settings ----

AutoTestSettings AutoTestSettings::Read(const Config& config) {
  // The struct's own defaults are passed as fallbacks, so a key missing from the configuration
  // keeps the value written in the header.
  AutoTestSettings s;
  s.port = static_cast<int>(config.GetInt("autotest.port", s.port));
  s.bind = config.GetString("autotest.bind", s.bind);
  s.allowedOrigins = config.GetStrings("autotest.allowed_origins");
  s.maxBodyBytes = config.GetInt("autotest.max_body_bytes", s.maxBodyBytes);
  s.answerTimeoutMs = config.GetInt("autotest.answer_timeout_ms", s.answerTimeoutMs);
  return s;
}

// ---- AutoTestingContext ----

AutoTestingContext::AutoTestingContext(std::shared_ptr<engine::web::PendingRequest> pending)
    : pending_(std::move(pending)) {}

std::optional<std::string> AutoTestingContext::Header(std::string_view name) const {
  for (const auto& [key, value] : headers())
    if (EqualsIgnoreCase(key, name)) return value;
  return std::nullopt;
}

// Pairs are split before they are decoded, so an encoded "%26" inside a value does not end it.
// With "a=1&b=x%20y", Param("b") gives "x y". A key without "=" gives an empty string, which
// differs from nothing for an absent key.
std::optional<std::string> AutoTestingContext::Param(std::string_view name) const {
  std::string_view rest = query();
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    const std::size_t eq = pair.find('=');
    if (PercentDecode(pair.substr(0, eq)) != name) continue;
    return eq == std::string_view::npos ? std::string() : PercentDecode(pair.substr(eq + 1));
  }
  return std::nullopt;
}

// The response is given up by move, so nothing should be read from it after this call.
bool AutoTestingContext::Answer() { return pending_->Answer(std::move(response)); }

// ---- AutoTestingServer ----

void AutoTestingServer::SetRequestHandleFunc(RequestHandler handler) {
  // An empty std::function is dropped here because calling it later would throw.
  if (handler) m_requestHandler.push_back(std::move(handler));
}

void AutoTestingServer::ClearRequestHandleFuncs() { m_requestHandler.clear(); }

bool AutoTestingServer::FillResponseWithStr(AutoTestingContext* context, std::string_view strData, bool /*bSetLength*/) {
  if (context == nullptr) {
    engine::Log::Error("[WebServer] FillResponseWithStr: the request was already answered");
    return false;
  }
  // The explicit size keeps zero bytes inside the data, so binary content reaches the body whole.
  context->response.body.assign(strData.data(), strData.size());
  return true;
}

engine::web::ListenerSettings AutoTestingServer::ListenerSettingsFor(const AutoTestSettings& settings) const {
  engine::web::ListenerSettings out;
  out.bind = settings.bind;
  out.port = settings.port;
  // The limits are applied before the casts to unsigned, where -1 would turn into a huge number. A
  // concurrentCount of 0 or less still gives one worker, and the answer time-out is at least 1 ms.
  out.workers = static_cast<std::size_t>(std::max<std::int32_t>(1, concurrentCount));
  out.maxBodyBytes = static_cast<std::size_t>(std::max<std::int64_t>(0, settings.maxBodyBytes));
  out.allowedOrigins = settings.allowedOrigins;
  out.answerTimeout = std::chrono::milliseconds(std::max<std::int64_t>(1, settings.answerTimeoutMs));
  return out;
}

void AutoTestingServer::Start() {
  // An instance that is not the registered one stops here, so it does not compete for the port.
  // writableFilePath then stays empty, which is what DownloadFile tests.
  if (!IsRegisteredInstance() || !ProjectConfig::IS_TEST_MODE()) return;
  // The trailing slash matters because DownloadFile builds its target by plain string
  // concatenation.
  writableFilePath = (engine::Paths::PersistentDataPath() / "AutoTesting").string() + "/";
  std::error_code ec;
  fs::create_directories(writableFilePath, ec);
  // A folder that cannot be created is only logged; the listener starts all the same, since
  // answering requests does not depend on it.
  if (ec) engine::Log::Error("[WebServer] cannot create " + writableFilePath + ": " + ec.message());
  StartListening();
}

void AutoTestingServer::StartListening() {
  const AutoTestSettings settings = AutoTestSettings::Read(Config::Current());
  // This is a text comparison, so other spellings of the local machine, such as "localhost", give
  // the warning too.
  if (settings.bind != "127.0.0.1") {
    engine::Log::Warning("[WebServer] autotest.bind is " + settings.bind +
                         " instead of 127.0.0.1: other machines may reach the test server");
  }
  // The listener stays in a local until it has started. A non-null listener_ therefore means a
  // successful start, which Update, Port and Listening rely on.
  auto listener = std::make_unique<engine::web::HttpListener>(ListenerSettingsFor(settings));
  std::string error;
  if (!listener->Start(&error)) {
    engine::Log::Error("[WebServer] " + error);
    return;
  }
  listener_ = std::move(listener);
  // The port is asked from the listener, not taken from the settings, because a configured 0 lets
  // the system pick one.
  serverUrl = "http://" + settings.bind + ":" + std::to_string(listener_->port()) + "/";
  engine::Log::Info("WebServer url: " + serverUrl);
}

void AutoTestingServer::Update() {
  if (!listener_) return;
  // The queue is emptied within one frame, so slow handlers lengthen that frame.
  while (std::shared_ptr<engine::web::PendingRequest> pending = listener_->Next()) {
    AutoTestingContext context(std::move(pending));
    current_ = &context;
    Handle(context);
    // The context lives on this loop's stack, so the pointer must be cleared before the iteration
    // ends.
    current_ = nullptr;
    context.Answer();
    if (!listener_) return;  // a handler destroyed the server
  }
}

void AutoTestingServer::Handle(AutoTestingContext& context) {
  bool handled = false;
  // A handler may add or clear handlers while it runs: walk a copy.
  const std::vector<RequestHandler> handlers = m_requestHandler;
  for (const RequestHandler& handler : handlers) {
    try {
      handled = handler(context);
    } catch (const std::exception& e) {
      // A handler that raised counts as not having answered, so the next one gets its turn. What
      // the failed one already wrote to the response is still there.
      engine::Log::Exception(std::string("[WebServer] request handler failed: ") + e.what());
      handled = false;
    }
    if (handled) break;  // answered: later handlers would only overwrite it
  }
  // The copy decides between the two default answers, so a handler that clears the list while
  // running does not change the outcome for this request.
  if (!handled) AnswerDefault(context, !handlers.empty());
}

void AutoTestingServer::AnswerDefault(AutoTestingContext& context, bool handlersSet) {
  engine::Log::Info("WebServer:url Request=" + context.path());
  engine::web::ListenerResponse& response = context.response;
  // The root path is tested first, so a tool can probe the server before any handler exists.
  // Otherwise 404 means no handler took the path, and 503 that none was set when the request was
  // handled.
  if (context.path() == "/") {
    response.status = 200;
    response.body = "Server is Up.";
  } else if (handlersSet) {
    response.status = 404;
    response.body = "Cannot find any handler to handle path:" + context.path();
  } else {
    response.status = 503;
    response.body = "Lua Handler not Ready. Tay again Later";
  }
}

void AutoTestingServer::OnDestroy() {
  SingletonInSceneDontDestroy<AutoTestingServer>::OnDestroy();
  // This request has already left the listener's queue, so Stop would not answer it. It has to be
  // answered before Stop joins the workers, one of which may be waiting for it.
  if (current_ != nullptr) {
    current_->response = engine::web::ListenerResponse{503, {}, "shutting down"};
    current_->Answer();
  }
  if (listener_) {
    listener_->Stop();  // answers the queued requests 503 and joins
    listener_.reset();
  }
}

// A false result means nothing was sent and done will not be called. True only means the request
// went out; success or failure of the transfer and the write comes through done.
bool AutoTestingServer::DownloadFile(const std::string& url, const std::string& fileSaveRelativePath,
                                     std::function<void(bool)> done) {
  auto fail = [&](const std::string& why) {
    engine::Log::Error("[WebServer] DownloadFile refused: " + why);
    return false;
  };
  if (writableFilePath.empty()) return fail("no writable folder (not a test build)");
  // The text is checked first; StaysBelow then catches what text cannot show, such as a link
  // inside the folder that points out of it.
  if (!IsPlainRelativePath(fileSaveRelativePath)) return fail("path must stay inside the test folder: " + fileSaveRelativePath);
  const std::string target = writableFilePath + fileSaveRelativePath;
  if (!StaysBelow(writableFilePath, target)) return fail("path leaves the test folder: " + fileSaveRelativePath);
  NetLib::NetLibManagerCore* net = NetLib::NetLibManagerCore::Instance();
  if (net == nullptr || !net->Working()) return fail("the network library is not running");

  NetLib::GeneralHttpRequest* request =
      net->CreateGeneralHttpRequest(url, "GET", static_cast<std::uint32_t>(std::max(1, defaultTimeOutMs)), 1);
  request->SetHeader("Accept-Encoding", std::string("gzip, deflate"));
  request->SetHeader("Content-Type", std::string("application/octet-stream"));
  request->SetCallback([request, target, done = std::move(done)] {
    if (request->Rcode != NetLib::ResultCode::Succeeded) {
      engine::Log::Error("[WebServer] download of " + request->Url + " failed: " + request->ErrorMsg);
      if (done) done(false);
      return;
    }
    const std::vector<std::uint8_t>& data = request->RespBody.Data;
    // Only the first Bytes bytes of the buffer are taken, bounded by its real size: a 4096-byte
    // buffer with Bytes at 1000 yields 1000, and a negative count yields none.
    const std::string bytes(data.begin(), data.begin() + std::min<std::size_t>(data.size(), static_cast<std::size_t>(
                                                                                      std::max(0, request->RespBody.Bytes))));
    CDNWriter::WriteFileBytesAsync(target, &bytes, [done](bool ok) {
      engine::Log::Info(ok ? "[WebServer][Write File] Succeed." : "[WebServer][Write File] Failed");
      if (done) done(ok);
    });
  });
  request->Send();
  return true;
}

// The members that position the marker are written only at the very end, so an early return leaves
// an earlier marker as it was.
void AutoTestingServer::ShowClickPoint(const std::string& eventJson) {
  rapidjson::Document doc;
  doc.Parse(eventJson.data(), eventJson.size());
  if (doc.HasParseError() || !doc.IsObject()) return;
  auto text = [&](const char* key) -> std::string {
    auto it = doc.FindMember(key);
    return it != doc.MemberEnd() && it->value.IsString() ? it->value.GetString() : std::string();
  };
  const auto position = doc.FindMember("position");
  if (position == doc.MemberEnd() || !position->value.IsObject()) return;
  auto number = [&](const char* key) -> std::optional<float> {
    auto it = position->value.FindMember(key);
    if (it == position->value.MemberEnd() || !it->value.IsNumber()) return std::nullopt;
    return static_cast<float>(it->value.GetDouble());
  };
  const std::optional<float> x = number("x"), y = number("y");
  if (!x || !y) return;
  engine::SceneObject* target = engine::SceneObject::Find(text("path"));
  if (target == nullptr) return;
  const glm::vec4 world = target->transform().localToWorldMatrix() * glm::vec4(*x, *y, 0.0f, 1.0f);
  glm::vec2 screen(world.x, world.y);  // camera "": the point is in screen space already
  if (const std::string cameraPath = text("camera"); !cameraPath.empty()) {
    engine::SceneObject* cameraObject = engine::SceneObject::Find(cameraPath);
    engine::Camera* camera = cameraObject ? cameraObject->GetComponent<engine::Camera>() : nullptr;
    // A perspective camera has no fixed pixels-per-unit scale, and a size of 0 would divide by
    // zero below.
    if (camera == nullptr || !camera->orthographic || camera->orthographicSize <= 0.0f) return;
    // Orthographic: the view's height is 2 * orthographicSize world units around the camera.
    const glm::vec3 eye = cameraObject->transform().position();
    // With a screen of 1920 x 1080 and orthographicSize 5, one unit is 1080 / 10 = 108 pixels. A
    // point 2 units right of the camera lands at x = 960 + 216 = 1176.
    const float pixelsPerUnit = static_cast<float>(engine::Screen::height()) / (2.0f * camera->orthographicSize);
    screen = glm::vec2(engine::Screen::width(), engine::Screen::height()) * 0.5f +
             (glm::vec2(world.x, world.y) - glm::vec2(eye.x, eye.y)) * pixelsPerUnit;
  }
  fPositionX = screen.x;
  fPositionY = screen.y;
  bNeedDraw = true;
}

// The listener reads concurrentCount when it starts, so a later change does not resize the running
// worker pool; defaultTimeOutMs is read anew for each download.
void RegisterAutoTestComponents() {
  engine::ComponentRegistry::Instance()
      .Add<AutoTestingServer>("AutoTestingServer")
      .Field("concurrentCount", &AutoTestingServer::concurrentCount)
      .Field("defaultTimeOutMs", &AutoTestingServer::defaultTimeOutMs);
}

}  // namespace vorlan
