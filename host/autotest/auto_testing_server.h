#pragma once
// The auto-testing server of test builds: an embedded HTTP listener (engine::web::HttpListener)
// through which an external test tool drives the game. Requests wait in the listener's queue
// until this behaviour's Update takes them on the main thread and hands each one, as an
// AutoTestingContext, to the request handlers (the routes live in Lua); a request no handler
// takes gets the default answer. Outside test builds nothing listens; the other members still
// work on their own.
//
// Settings come from [autotest] (docs/configuration.md): port, bind, allowed_origins,
// max_body_bytes, answer_timeout_ms; `concurrentCount` sizes the listener's worker pool.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"
#include "engine/web/http_listener.h"
#include "host/common/singleton.h"

namespace vorlan {

class Config;

struct AutoTestSettings {
  int port = 9000;  // 0: a free port, logged
  std::string bind = "127.0.0.1";
  std::vector<std::string> allowedOrigins;
  std::int64_t maxBodyBytes = 1024 * 1024;
  std::int64_t answerTimeoutMs = 30000;

  static AutoTestSettings Read(const Config& config);
};

// One request while the main thread answers it. An engine object, so a script that keeps it
// reads nil once it is answered (the server frees it then).
class AutoTestingContext : public engine::Object {
 public:
  explicit AutoTestingContext(std::shared_ptr<engine::web::PendingRequest> pending);

  const std::string& method() const { return pending_->request().method; }
  const std::string& path() const { return pending_->request().path; }
  const std::string& query() const { return pending_->request().query; }
  const std::string& body() const { return pending_->request().body; }
  const engine::web::HeaderList& headers() const { return pending_->request().headers; }
  // The value of the first header of that name (any case), or nothing.
  std::optional<std::string> Header(std::string_view name) const;
  // The first query parameter of that name, percent-decoded ("+" is a space), or nothing.
  std::optional<std::string> Param(std::string_view name) const;

  engine::web::ListenerResponse response;

  // Hands the response to the waiting worker; false when it gave up (time-out, shutdown).
  bool Answer();
  std::string_view TypeName() const override { return "AutoTestingContext"; }

 protected:
  void DestroyNow() override {}  // owned by the server, which frees it once answered

 private:
  std::shared_ptr<engine::web::PendingRequest> pending_;
};

class AutoTestingServer : public SingletonInSceneDontDestroy<AutoTestingServer> {
 public:
  static constexpr const char* kTypeName = "AutoTestingServer";
  using RequestHandler = std::function<bool(AutoTestingContext&)>;

  std::int32_t concurrentCount = 20;     // worker threads of the listener
  std::int32_t defaultTimeOutMs = 20000;  // time limit of DownloadFile's request
  std::string serverUrl;
  std::string writableFilePath;  // the writable data directory + "AutoTesting/"
  bool bNeedDraw = false;
  float fPositionX = 0.0f, fPositionY = 0.0f;  // click point, screen pixels from the bottom left

  // Handlers accumulate; a request goes to them in order until one returns true (it answered).
  // When none does (a handler that raised counts as false) the default answer is given. Asking
  // only the last one, as a multicast call would, let a later handler that knows nothing of a
  // route undo the answer of the one that served it.
  void SetRequestHandleFunc(RequestHandler handler);
  void ClearRequestHandleFuncs();
  std::size_t HandlerCount() const { return m_requestHandler.size(); }

  // Sets the response body to exactly these bytes (Content-Length always follows the body;
  // setLength is kept for the callers that pass it). False, with an error line, for a context
  // that is gone.
  static bool FillResponseWithStr(AutoTestingContext* context, std::string_view strData, bool bSetLength);

  // GETs url and writes the body, bytes unchanged, to writableFilePath + fileSaveRelativePath.
  // Refused (false, nothing sent or written) for an empty, absolute or ".." path, or one whose
  // canonical form leaves writableFilePath; done(true/false) follows on the main thread.
  bool DownloadFile(const std::string& url, const std::string& fileSaveRelativePath,
                    std::function<void(bool)> done = {});

  // Marks the point of a recorded input event (one JSON record: "path", "camera", "position")
  // on the screen; does nothing when it does not parse or an object is missing.
  void ShowClickPoint(const std::string& eventJson);
  void HideClickPoint() { bNeedDraw = false; }

  // The bound port while listening, else 0.
  int Port() const { return listener_ ? listener_->port() : 0; }
  bool Listening() const { return static_cast<bool>(listener_); }
  // Requests waiting for the main thread.
  std::size_t QueuedCount() const { return listener_ ? listener_->QueuedCount() : 0; }

  // The listener settings this server starts with (from [autotest] and concurrentCount).
  engine::web::ListenerSettings ListenerSettingsFor(const AutoTestSettings& settings) const;

 protected:
  // Before the first frame, in test builds: the test folder and the listener.
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void StartListening();
  void Handle(AutoTestingContext& context);
  static void AnswerDefault(AutoTestingContext& context, bool handlersSet);

  std::vector<RequestHandler> m_requestHandler;
  std::unique_ptr<engine::web::HttpListener> listener_;
  AutoTestingContext* current_ = nullptr;  // the request being handled
};

// Adds "AutoTestingServer" to the component registry, for templates.
void RegisterAutoTestComponents();

}  // namespace vorlan
