// A request reaches Lua as an AutoTestingContext handle that reads nil once the request is
// answered (when the handlers have returned); request headers cross as a table copy, response
// headers are set by assigning a whole table.
#include "host/autotest/lua_autotest.h"

#include <map>

#include "engine/core/log.h"
#include "host/autotest/auto_testing_server.h"
#include "host/lua/bridge/bridge.h"

namespace vorlan {
namespace {

using HeaderMap = std::map<std::string, std::string>;

// These wrappers return copies, so a string a script has read does not depend on the request
// staying alive.
std::string Method(const AutoTestingContext& c) { return c.method(); }
std::string Path(const AutoTestingContext& c) { return c.path(); }
std::string Query(const AutoTestingContext& c) { return c.query(); }
std::string Body(const AutoTestingContext& c) { return c.body(); }
// Repeated headers read as one value joined with ", ".
HeaderMap Headers(const AutoTestingContext& c) {
  // emplace leaves an existing entry alone, so the second value is appended: "1" and "2" under one
  // name read "1, 2". Names are compared with case here, so "Accept" and "accept" stay two
  // entries.
  HeaderMap out;
  for (const auto& [name, value] : c.headers()) {
    auto [it, added] = out.emplace(name, value);
    if (!added) it->second += ", " + value;
  }
  return out;
}
// Unlike the headers table, this ignores case and gives only the first of several equal names.
std::optional<std::string> GetHeader(const AutoTestingContext& c, std::string name) { return c.Header(name); }
std::optional<std::string> GetParam(const AutoTestingContext& c, std::string name) { return c.Param(name); }
std::int64_t Status(const AutoTestingContext& c) { return c.response.status; }
void SetStatus(AutoTestingContext& c, std::int64_t status) {
  // The range is checked on the 64-bit value before it is narrowed; otherwise 4294967496 could
  // wrap to 200 and pass.
  if (status < 100 || status > 999) throw lua::ArgError(2, "HTTP status between 100 and 999");
  c.response.status = static_cast<int>(status);
}
// The map holds one value per name, so a script sees a repeated response header only once.
HeaderMap ResponseHeaders(const AutoTestingContext& c) { return HeaderMap(c.response.headers.begin(), c.response.headers.end()); }
void SetResponseHeaders(AutoTestingContext& c, HeaderMap headers) {
  // Assigning replaces every header set before, including those set by an earlier handler; to add
  // one, a script has to read the table, extend it and assign it back.
  c.response.headers.assign(headers.begin(), headers.end());
}
std::string ResponseBody(const AutoTestingContext& c) { return c.response.body; }

// Scripts reach the server through this, and it is looked up on each access, not stored.
AutoTestingServer* Server() { return AutoTestingServer::Instance(); }

void SetRequestHandleFunc(AutoTestingServer& server, lua::LuaFunction handler) {
  server.SetRequestHandleFunc([fn = std::move(handler)](AutoTestingContext& context) {
    try {
      // The context is passed by address, so Lua works on the live request and its changes to the
      // response reach the server.
      return fn.Call<bool>(&context);
    } catch (const lua::LuaError& e) {
      // Lua errors are caught here and not left to the server's own catch, because only here is
      // the traceback at hand. Returning false passes the request on to the next handler.
      engine::Log::Exception("[WebServer] Lua request handler failed: " + e.message(), e.traceback());
      return false;
    }
  });
}
// The C++ function is static, so the server argument goes unused; it is there so that scripts can
// call this as a method on the instance.
bool FillResponseWithStr(AutoTestingServer&, AutoTestingContext* context, std::string data, bool setLength) {
  return AutoTestingServer::FillResponseWithStr(context, data, setLength);
}
bool DownloadFile(AutoTestingServer& server, std::string url, std::string path) {
  return server.DownloadFile(url, path);
}
// Shares the Lua name DownloadFile with the two-argument form and adds a callback for the final
// result. When the call itself returns false, that callback is not invoked.
bool DownloadFileThen(AutoTestingServer& server, std::string url, std::string path, lua::LuaFunction done) {
  return server.DownloadFile(url, path, [fn = std::move(done)](bool ok) { fn.CallLogged(ok); });
}
std::int64_t Port(const AutoTestingServer& server) { return server.Port(); }
bool Listening(const AutoTestingServer& server) { return server.Listening(); }

}  // namespace

// The strings are the names scripts use, so renaming a C++ function leaves scripts working while
// changing a string breaks them. A property given only a getter has no setter here, which is why
// request data cannot be assigned.
void RegisterAutoTestLuaClasses(lua::LuaEnv& env) {
  env.Class<AutoTestingContext>("AutoTestingContext")
      .Property<&Method>("method")
      .Property<&Path>("path")
      .Property<&Query>("query")
      .Property<&Headers>("headers")
      .Property<&Body>("body")
      .Property<&Status, &SetStatus>("status")
      .Property<&ResponseHeaders, &SetResponseHeaders>("responseHeaders")
      .Property<&ResponseBody>("responseBody")
      .Method<&GetHeader>("GetHeader")
      .Method<&GetParam>("GetParam");
  env.Class<AutoTestingServer>("AutoTestingServer")
      .Base<engine::Behaviour>()
      .StaticProperty<&Server>("Instance")
      .Field<&AutoTestingServer::concurrentCount>("concurrentCount")
      .Field<&AutoTestingServer::defaultTimeOutMs>("defaultTimeOutMs")
      .Field<&AutoTestingServer::serverUrl>("serverUrl")
      .Field<&AutoTestingServer::writableFilePath>("writableFilePath")
      .Field<&AutoTestingServer::bNeedDraw>("bNeedDraw")
      .Field<&AutoTestingServer::fPositionX>("fPositionX")
      .Field<&AutoTestingServer::fPositionY>("fPositionY")
      .Property<&Port>("port")
      .Property<&Listening>("listening")
      .Method<&SetRequestHandleFunc>("SetRequestHandleFunc")
      .Method<&AutoTestingServer::ClearRequestHandleFuncs>("ClearRequestHandleFuncs")
      .Method<&FillResponseWithStr>("FillResponseWithStr")
      .Method<&DownloadFile, &DownloadFileThen>("DownloadFile")
      .Method<&AutoTestingServer::ShowClickPoint>("ShowClickPoint")
      .Method<&AutoTestingServer::HideClickPoint>("HideClickPoint");
}

}  // namespace vorlan
