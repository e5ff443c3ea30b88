// The auto-testing server on a player stepped by the test, with Lua handlers, driven by the curl
// binary over 127.0.0.1: default answers, what is refused before Lua, bodies kept byte for byte,
// a stalled main thread, destruction with requests queued.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/core/file_util.h"
#include "fixtures/loopback.h"
#include "host/autotest/auto_testing_server.h"
#include "host/autotest/lua_autotest.h"
#include "host/boot/project_config.h"
#include "host/common/config.h"
#include "host/lua/lua_host_fixture.h"

namespace vorlan::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Reads in binary so that bytes are compared as they were sent. A file that does not exist gives
// an empty string, which is how a curl that wrote nothing shows up.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct CurlResult {
  int status = 0;  // HTTP status, 0 when curl failed
  std::string headers, body;
  // The line break after the text makes the value match to its end: looking for port 80 would not
  // be satisfied by a header that ends in 8080.
  bool Has(const std::string& headerLine) const { return headers.find(headerLine + "\r\n") != std::string::npos; }
  // The line break in front ties the name to the start of a line. The first header has one too,
  // since the status line comes before it.
  bool HasName(const std::string& name) const { return headers.find("\r\n" + name + ":") != std::string::npos; }
};

// One curl process writing its status, headers and body to files.
class Curl {
 public:
  Curl(const fs::path& dir, int index, std::vector<std::string> args) : dir_(dir), index_(index) {
    // The three outputs go to separate files: body through -o, headers through -D, and the status
    // code through -w to standard output. The 20 second limit ends a request that is never
    // answered.
    std::vector<std::string> argv = {"/usr/bin/curl", "-s", "--max-time", "20", "-o", File("body"), "-D",
                                     File("headers"), "-w", "%{http_code}"};
    argv.insert(argv.end(), args.begin(), args.end());
    // These pointers refer into the strings of argv, which must not change until the process has
    // been spawned. The list ends with a null pointer, as exec-style calls require.
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = File("status");
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // With pid_ at -1 Done() reports true at once, so a curl that could not start does not hold up
    // a wait; its status then reads as 0.
    if (posix_spawn(&pid_, cargv[0], &actions, nullptr, cargv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Curl() {
    // A child that has not been reaped yet is killed and then waited for, so no process or zombie
    // is left behind.
    if (pid_ > 0 && !done_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool Done() {
    // Once the child has been reaped its pid may belong to another process, so waitpid is not
    // called again. WNOHANG keeps this a poll that lets the caller go on running frames.
    if (done_ || pid_ <= 0) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) done_ = true;
    return done_;
  }
  // Meaningful once Done() has returned true, as the files may be incomplete before that. An empty
  // status file turns into 0.
  CurlResult Result() const {
    CurlResult r;
    r.status = std::atoi(ReadAll(File("status")).c_str());
    r.headers = ReadAll(File("headers"));
    r.body = ReadAll(File("body"));
    return r;
  }

 private:
  // The index prefix lets several curls share one directory without overwriting each other's
  // output.
  std::string File(const char* kind) const { return (dir_ / (std::to_string(index_) + "." + kind)).string(); }
  fs::path dir_;
  int index_;
  pid_t pid_ = -1;
  bool done_ = false;
};

// Runs the server inside the test's own frame loop: the curl processes make real requests, and
// those that need Lua are answered while the test steps frames. Whether a wait steps frames
// therefore decides if the main thread looks alive or stalled.
class AutoTestingServerTest : public LuaHostTest {
 protected:
  AutoTestingServerTest() {
    // Without test mode the server does not listen, as the last test shows.
    ProjectConfig::SetTestMode(true);
    RegisterAutoTestLuaClasses(*env);
  }
  ~AutoTestingServerTest() override {
    // Test mode and the current configuration are static, so both are put back for whatever runs
    // next in this process.
    ProjectConfig::SetTestMode(false);
    Config::SetCurrent(Config());
  }

  // A server started with these [autotest] lines (port 0 is added).
  AutoTestingServer* StartServer(const std::string& settings = "", int workers = 4) {
    std::string error;
    // The settings follow the port line and so fall into the same [autotest] table. Port 0 lets
    // the system pick a free port, which keeps parallel runs from colliding.
    auto config = Config::Parse("[autotest]\nport = 0\n" + settings, "test.toml", &error);
    EXPECT_TRUE(config) << error;
    Config::SetCurrent(*config);
    auto* object = engine::SceneObject::Create("AutoTestingServer");
    auto* server = object->AddComponent<AutoTestingServer>();
    // Has to be set before the frame below, in which the component starts. The configuration is
    // made current before that for the same reason.
    server->concurrentCount = workers;
    Frame();  // Start
    return server;
  }
  // Asks the running instance for the port the system chose, so a server must have been started
  // first.
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(AutoTestingServer::Instance()->Port()) + path;
  }
  std::unique_ptr<Curl> Launch(std::vector<std::string> args) {
    return std::make_unique<Curl>(dir.path(), next_++, std::move(args));
  }
  // Steps frames (when `step`) until every curl has ended, at most 20 s.
  void WaitAll(const std::vector<Curl*>& curls, bool step = true) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      bool all = true;
      // Done() stands on the left so that each curl is polled, and reaped, in every round; the
      // other way round, the first unfinished one would stop the rest from being checked.
      for (Curl* c : curls) all = c->Done() && all;
      if (all) return;
      if (step) Frame();
      std::this_thread::sleep_for(1ms);
    }
    ADD_FAILURE() << "curl did not finish";
  }
  CurlResult Request(std::vector<std::string> args) {
    auto curl = Launch(std::move(args));
    WaitAll({curl.get()});
    return curl->Result();
  }
  // By default curl removes "/../" from a URL before it sends the request. With --path-as-is the
  // server receives the path as written, which the traversal cases depend on.
  CurlResult Get(const std::string& path, std::vector<std::string> extra = {}) {
    extra.push_back("--path-as-is");
    extra.push_back(Url(path));
    return Request(std::move(extra));
  }
  // In Lua a chunk name that begins with "=" appears as it is in error messages, so errors from
  // here are marked "test".
  void Lua(const std::string& code) { env->DoString(code, "=test"); }

  int next_ = 0;
};

TEST_F(AutoTestingServerTest, DefaultAnswersWithoutAndWithHandlers) {
  StartServer();
  struct Case {
    const char* handler;  // Lua handler installed first (none for nullptr)
    const char* path;
    int status;
    const char* body;
  };
  // The status tells the states apart. With no handler installed "/x" gives 503, as one may still
  // come, and with a handler that declines it gives 404. Returning false, returning nil and
  // raising an error all count as declining, and "/" has its own answer when nothing else serves
  // it.
  const Case cases[] = {
      {nullptr, "/", 200, "Server is Up."},
      {nullptr, "/x", 503, "Lua Handler not Ready. Tay again Later"},
      {"function(ctx) return false end", "/", 200, "Server is Up."},
      {"function(ctx) return false end", "/x", 404, "Cannot find any handler to handle path:/x"},
      {"function(ctx) error('route broke') end", "/y", 404, "Cannot find any handler to handle path:/y"},
      {"function(ctx) return nil end", "/", 200, "Server is Up."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.handler ? c.handler : "no handler") + " " + c.path);
    // Handlers add up when they are installed, so those of the previous case are removed first.
    AutoTestingServer::Instance()->ClearRequestHandleFuncs();
    if (c.handler) Lua(std::string("AutoTestingServer.Instance:SetRequestHandleFunc(") + c.handler + ")");
    const CurlResult r = Get(c.path);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.body);
    EXPECT_TRUE(r.Has("Content-Type: text/plain; charset=utf-8")) << r.headers;
    EXPECT_TRUE(r.Has("X-Content-Type-Options: nosniff")) << r.headers;
  }
  // The raising handler was asked once, and its error reached the log instead of the client.
  EXPECT_EQ(log.Count("route broke"), 1);
  // Two of the cases request "/x", one without and one with a handler.
  EXPECT_GE(log.Count("WebServer:url Request=/x"), 2);
}

TEST_F(AutoTestingServerTest, LuaSeesTheRequestAndAnswersBytesUnchanged) {
  StartServer();
  // The handler stores what it saw in globals, so the test can read it after the request has
  // ended. It also keeps the context itself, to check what becomes of it once the answer is sent.
  Lua(R"(
    seen = {}
    AutoTestingServer.Instance:SetRequestHandleFunc(function(ctx)
      if ctx.path ~= "/echo" then return false end
      kept = ctx
      seen = {ctx.method, ctx.path, ctx.query, ctx:GetParam("name") or "-", ctx:GetHeader("x-probe") or "-",
              tostring(#ctx.body)}
      ctx.status = 201
      ctx.responseHeaders = {["Content-Type"] = "application/octet-stream", ["X-Route"] = "echo"}
      AutoTestingServer.Instance:FillResponseWithStr(ctx, ctx.body, true)
      return true
    end)
    -- A later handler that serves nothing leaves the answer alone.
    AutoTestingServer.Instance:SetRequestHandleFunc(function(ctx) return false end)
  )");
  // UTF-8 text, a NUL and bytes that are no text at all.
  std::string payload = "h\xC3\xA9llo \xE2\x82\xAC";
  // The NUL is appended separately because a string literal converted to std::string would end
  // there. Together that makes 10 bytes of text, 1 NUL and 128 bytes from 0x80 to 0xFF, or 139,
  // the length Lua must report.
  payload.push_back('\0');
  for (int b = 0x80; b <= 0xFF; ++b) payload.push_back(static_cast<char>(b));
  ASSERT_TRUE(engine::WriteFileAtomic(dir / "payload.bin", payload));
  // The --data-binary option makes this a POST and sends the file unchanged. The query must reach
  // Lua still encoded, while GetParam returns the decoded "a b". The header is sent as X-Probe and
  // found as x-probe.
  const CurlResult r = Get("/echo?name=a%20b&x=1", {"-H", "X-Probe: 42", "--data-binary", "@" + (dir / "payload.bin").string()});
  EXPECT_EQ(r.status, 201);
  EXPECT_EQ(r.body, payload);
  EXPECT_TRUE(r.Has("X-Route: echo")) << r.headers;
  EXPECT_TRUE(r.Has("Content-Type: application/octet-stream")) << r.headers;
  EXPECT_TRUE(r.Has("X-Content-Type-Options: nosniff")) << r.headers;
  EXPECT_EQ(Eval<std::string>("table.concat(seen, '|')"),
            "POST|/echo|name=a%20b&x=1|a b|42|" + std::to_string(payload.size()));
  // Answered: the kept context reads nil, and filling it is an error line, not a raise.
  EXPECT_TRUE(Eval<bool>("IsNull(kept)"));
  EXPECT_FALSE(Eval<bool>("AutoTestingServer.Instance:FillResponseWithStr(kept, 'late', true)"));
}

TEST_F(AutoTestingServerTest, OriginsPreflightAndHost) {
  StartServer("allowed_origins = [\"http://tool.test:8080\"]\n");
  Lua("handled = 0\nAutoTestingServer.Instance:SetRequestHandleFunc(function(ctx) handled = handled + 1 return false end)");
  const std::string port = std::to_string(AutoTestingServer::Instance()->Port());

  // Without an Origin header the answer is open to everyone but does not allow credentials;
  // browsers do not accept the wildcard together with them.
  const CurlResult none = Get("/");
  EXPECT_EQ(none.status, 200);
  EXPECT_TRUE(none.Has("Access-Control-Allow-Origin: *")) << none.headers;
  EXPECT_FALSE(none.HasName("Access-Control-Allow-Credentials")) << none.headers;

  // The allowed list has the host in lower case. The comparison ignores case, and the header
  // repeats the origin just as the client sent it.
  const CurlResult allowed = Get("/", {"-H", "Origin: http://TOOL.test:8080"});
  EXPECT_EQ(allowed.status, 200);
  EXPECT_TRUE(allowed.Has("Access-Control-Allow-Origin: http://TOOL.test:8080")) << allowed.headers;
  EXPECT_TRUE(allowed.Has("Access-Control-Allow-Credentials: true")) << allowed.headers;

  // Another host, the literal "null" and the allowed host on a different port: an origin has to
  // match in its port as well.
  for (const char* origin : {"http://evil.test", "null", "http://tool.test:8081"}) {
    SCOPED_TRACE(origin);
    const CurlResult foreign = Get("/", {"-H", std::string("Origin: ") + origin});
    EXPECT_EQ(foreign.status, 403);
    EXPECT_FALSE(foreign.HasName("Access-Control-Allow-Origin")) << foreign.headers;
    EXPECT_FALSE(foreign.HasName("Access-Control-Allow-Credentials")) << foreign.headers;
  }

  // A preflight is answered by the server itself with 204 and does not reach the Lua handler, as
  // the count at the end confirms.
  const CurlResult preflight = Get("/record", {"-X", "OPTIONS", "-H", "Origin: http://tool.test:8080", "-H",
                                               "Access-Control-Request-Method: POST"});
  EXPECT_EQ(preflight.status, 204);
  EXPECT_TRUE(preflight.Has("Access-Control-Allow-Origin: http://tool.test:8080")) << preflight.headers;
  EXPECT_TRUE(preflight.Has("Access-Control-Allow-Methods: GET, POST, DELETE, PUT, OPTIONS")) << preflight.headers;
  EXPECT_TRUE(preflight.Has("Access-Control-Allow-Headers: Content-Type,X-CAF-Authorization-Token,sessionToken,"
                            "X-TOKEN,customercoderoute,authorization,conntectionid,Cookie"))
      << preflight.headers;
  // The answer depends on the Origin header, and Vary tells caches not to reuse it for another
  // origin.
  EXPECT_TRUE(preflight.Has("Vary: Origin")) << preflight.headers;

  struct HostCase {
    std::string host;
    int status;
  };
  const HostCase hosts[] = {{"localhost:" + port, 200},    {"127.0.0.1:" + port, 200}, {"[::1]:" + port, 200},
                            {"rebound.example:" + port, 421}, {"127.0.0.1:1", 421},       {"localhost", 421}};
  for (const HostCase& h : hosts) {
    SCOPED_TRACE(h.host);
    EXPECT_EQ(Get("/", {"-H", "Host: " + h.host}).status, h.status);
  }
  // Only the accepted requests reached Lua: none, allowed, and the three own hosts.
  EXPECT_EQ(Eval<int>("handled"), 5);
}

// The handler records each path with the size of its body, so the list at the end proves which
// requests got as far as Lua.
TEST_F(AutoTestingServerTest, RefusedBeforeLuaTraversalAndBodiesOverTheLimit) {
  StartServer("max_body_bytes = 1024\n");
  Lua(R"(
    paths = {}
    AutoTestingServer.Instance:SetRequestHandleFunc(function(ctx)
      paths[#paths + 1] = ctx.path .. ":" .. #ctx.body
      return false
    end)
  )");
  // %2e is an encoded dot and %2f an encoded slash, so "/a/..%2fb" becomes "/a/../b". The check
  // has to look at the decoded path, or these forms would pass.
  for (const char* target : {"/a/../b", "/..", "/%2e%2e/etc", "/a/%2E%2e", "/a/..%2fb"}) {
    SCOPED_TRACE(target);
    const CurlResult r = Get(target);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body, "path traversal refused");
  }
  EXPECT_EQ(Get("/a..b/.c").status, 404);  // dots inside a name are fine

  // With the limit at 1024 bytes, one file is well over it and the other meets it exactly.
  ASSERT_TRUE(engine::WriteFileAtomic(dir / "big.bin", std::string(5000, 'x')));
  ASSERT_TRUE(engine::WriteFileAtomic(dir / "fits.bin", std::string(1024, 'y')));
  const std::string big = "@" + (dir / "big.bin").string(), fits = "@" + (dir / "fits.bin").string();
  struct BodyCase {
    const char* what;
    std::vector<std::string> args;
    int status;
  };
  // A chunked body announces no length, so the limit has to be applied while the data arrives and
  // not from a header. The limit itself is allowed: 1024 bytes reach the handler, which declines,
  // and that gives the 404.
  const BodyCase bodies[] = {
      {"declared length", {"--data-binary", big}, 413},
      {"chunked", {"-H", "Transfer-Encoding: chunked", "--data-binary", big}, 413},
      {"chunked put", {"-X", "PUT", "-H", "Transfer-Encoding: chunked", "--data-binary", big}, 413},
      {"at the limit", {"--data-binary", fits}, 404},
      {"chunked at the limit", {"-H", "Transfer-Encoding: chunked", "--data-binary", fits}, 404},
  };
  for (const BodyCase& b : bodies) {
    SCOPED_TRACE(b.what);
    const CurlResult r = Get("/upload", b.args);
    EXPECT_EQ(r.status, b.status);
    if (b.status == 413) {
      EXPECT_EQ(r.body, "request body over the limit of 1024 bytes");
    }
  }
  // Three entries: the dotted name with no body and the two uploads at the limit. No refused
  // request appears.
  EXPECT_EQ(Eval<std::string>("table.concat(paths, ',')"), "/a..b/.c:0,/upload:1024,/upload:1024");
}

TEST_F(AutoTestingServerTest, StalledMainThreadAnswers504ToEveryRequest) {
  constexpr int kWorkers = 2;
  StartServer("answer_timeout_ms = 300\n", kWorkers);
  Lua("handled = 0\nAutoTestingServer.Instance:SetRequestHandleFunc(function(ctx) handled = handled + 1 return false end)");
  std::vector<std::unique_ptr<Curl>> curls;
  std::vector<Curl*> raw;
  // One request more than there are workers, so the third cannot count on a free worker and must
  // still get its 504.
  for (int i = 0; i < kWorkers + 1; ++i) {
    curls.push_back(Launch({Url("/slow/" + std::to_string(i))}));
    raw.push_back(curls.back().get());
  }
  WaitAll(raw, /*step=*/false);  // the main thread never takes them
  for (Curl* c : raw) {
    const CurlResult r = c->Result();
    EXPECT_EQ(r.status, 504);
    EXPECT_EQ(r.body, "no answer within 300 ms");
  }
  Frames(3);  // the timed-out requests are dropped, not handed to Lua
  // A handler that ran now would act on behalf of a client that has already been told the request
  // failed.
  EXPECT_EQ(Eval<int>("handled"), 0);
  // This request steps frames again, so it shows that the workers were released after the
  // timeouts.
  EXPECT_EQ(Get("/").status, 200);  // and the server still answers
}

// No frame runs after the requests are launched, so their 503 has to come from the destruction and
// not from ordinary handling.
TEST_F(AutoTestingServerTest, DestructionAnswersQueuedRequests503) {
  AutoTestingServer* server = StartServer();
  auto first = Launch({Url("/queued/1")});
  auto second = Launch({Url("/queued/2")});
  // Wait, without stepping frames, until both wait in the listener's queue: the log is quiet and
  // the main thread is the only one that takes requests, so polling a request count is enough.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (server->QueuedCount() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  // Stops the test here if the two requests are not both queued, since destroying the server would
  // then check something else.
  ASSERT_EQ(server->QueuedCount(), 2u);
  engine::Object::DestroyImmediate(&server->sceneObject());
  // Stays without frames: the clients must be released although the main thread takes nothing
  // more.
  WaitAll({first.get(), second.get()}, /*step=*/false);
  EXPECT_EQ(first->Result().status, 503);
  EXPECT_EQ(second->Result().status, 503);
}

TEST_F(AutoTestingServerTest, NothingListensOutsideTestModeOrOnAPortInUse) {
  ProjectConfig::SetTestMode(false);
  // Outside test mode the component can be created and started, but it opens no socket and reports
  // port 0.
  AutoTestingServer* off = StartServer();
  EXPECT_FALSE(off->Listening());
  EXPECT_EQ(off->Port(), 0);
  EXPECT_FALSE(log.Has("WebServer url: "));
  engine::Object::DestroyImmediate(&off->sceneObject());

  ProjectConfig::SetTestMode(true);
  AutoTestingServer* warned = StartServer("bind = \"127.0.0.2\"\n");
  EXPECT_TRUE(warned->Listening());
  EXPECT_TRUE(log.Has("[WebServer] autotest.bind is 127.0.0.2 instead of 127.0.0.1")) << "a bind other than 127.0.0.1 warns";
  engine::Object::DestroyImmediate(&warned->sceneObject());

  RefusingPort taken;  // bound by another socket: the bind fails, the port is never shared
  std::string error;
  // StartServer writes port = 0 itself, so the configuration with the occupied port is built by
  // hand here.
  auto config = Config::Parse("[autotest]\nport = " + std::to_string(taken.port()) + "\n", "t", &error);
  ASSERT_TRUE(config) << error;
  Config::SetCurrent(*config);
  auto* busy = engine::SceneObject::Create("AutoTestingServer")->AddComponent<AutoTestingServer>();
  Frame();
  // A failed bind leaves the component in place without a listener and reports the address in the
  // log; the server does not move to another port.
  EXPECT_FALSE(busy->Listening());
  EXPECT_TRUE(log.Has("[WebServer] cannot listen on 127.0.0.1:" + std::to_string(taken.port())));
}

}  // namespace
}  // namespace vorlan::testing
