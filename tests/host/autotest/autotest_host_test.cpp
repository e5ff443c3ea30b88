// The vorlan-host program in a test build, driven with curl through its auto-testing server while
// sample/scripts/autotest_driven.lua runs: the sample's Lua routes, downloads into the test folder
// (a binary one byte for byte, a ".." one refused with nothing written), a session recorded
// from simulated taps and a drag and replayed (as recorded, then with a parent renamed), and
// the script's own route that ends the run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "engine/core/file_util.h"
#include "fixtures/dev_config.h"
#include "fixtures/devserver_runner.h"
#include "fixtures/engine_fixture.h"
#include "fixtures/sample_cdn.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

pid_t Spawn(std::vector<std::string> argv, const fs::path& out, const fs::path& err) {
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Exit status of pid, waiting at most `limit`; -1 (after killing it) when it did not end.
int WaitExit(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(5ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

class AutoTestHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server = vorlan::test::ServeSampleContent(dir.path());
    ASSERT_TRUE(server);
    ASSERT_TRUE(engine::WriteFileAtomic(
        dir / "vorlan.toml", vorlan::test::DevConfigPointingAt(VORLAN_SOURCE_DIR "/vorlan.example.toml", server->base())));
  }
  void TearDown() override {
    if (host > 0) WaitExit(host, 0ms);
  }

  // Starts the host with the driven script; returns the auto-testing server's base URL.
  std::string StartHost() {
    host = Spawn({VORLAN_HOST_PATH, "--config", (dir / "vorlan.toml").string(), "--data-dir", (dir / "data").string(),
                  "--app-data", VORLAN_BINARY_DIR "/sample-out/app", "--resources", VORLAN_SOURCE_DIR "/sample/resources",
                  "--boot-timeout", "120", "--log-file", (dir / "host.log").string(), "--run", VORLAN_SOURCE_DIR "/sample/scripts/autotest_driven.lua"},
                 dir / "host.out", dir / "host.err");
    EXPECT_GT(host, 0);
    const std::regex url(R"(\[autotest\] driven through (http://127\.0\.0\.1:\d+/))");
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < deadline) {
      std::smatch m;
      const std::string out = ReadAll(dir / "host.out");
      if (std::regex_search(out, m, url)) return m[1].str();
      int status = 0;
      if (::waitpid(host, &status, WNOHANG) == host) {
        host = -1;
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "no server URL\n" << ReadAll(dir / "host.out") << ReadAll(dir / "host.err");
    return {};
  }

  struct Answer {
    int status = 0;
    std::string body;
  };
  Answer Curl(const std::string& url) {
    const fs::path body = dir / "curl.body", out = dir / "curl.out";
    pid_t pid = Spawn({"/usr/bin/curl", "-s", "--max-time", "20", "-o", body.string(), "-w", "%{http_code}", url},
                      out, dir / "curl.err");
    EXPECT_EQ(WaitExit(pid, 30s), 0) << url;
    return Answer{std::atoi(ReadAll(out).c_str()), ReadAll(body)};
  }
  // Polls until the file exists, at most 20 s.
  bool WaitForFile(const fs::path& file) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (fs::exists(file)) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  vorlan::testing::TempDir dir;
  std::unique_ptr<vorlan::test::DevServerRunner> server;
  pid_t host = -1;
};

TEST_F(AutoTestHostTest, CurlDrivesTheSampleRoutesAndDownloadsIntoTheTestFolder) {
  // Every byte value, in an order that is no valid UTF-8.
  std::string blob;
  for (int i = 0; i < 4096; ++i) blob.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
  fs::create_directories(dir / "cdn" / "files");
  ASSERT_TRUE(engine::WriteFileAtomic(dir / "cdn" / "files" / "blob.bin", blob));

  const std::string base = StartHost();
  ASSERT_FALSE(base.empty());
  EXPECT_EQ(Curl(base).body, "Server is Up.");
  const Answer status = Curl(base + "status");
  EXPECT_EQ(status.status, 200);
  EXPECT_EQ(status.body.rfind("up\nversion ", 0), 0u) << status.body;
  EXPECT_EQ(Curl(base + "nothing/here").status, 404);

  const fs::path testFolder = dir / "data" / "AutoTesting";
  const std::string source = server->base() + "/files/blob.bin";
  const Answer refused = Curl(base + "download?url=" + source + "&path=..%2Fescaped.bin");
  EXPECT_EQ(refused.status, 400) << refused.body;
  const Answer accepted = Curl(base + "download?url=" + source + "&path=bin%2Fblob.bin");
  EXPECT_EQ(accepted.status, 202) << accepted.body;
  ASSERT_TRUE(WaitForFile(testFolder / "bin" / "blob.bin"));
  EXPECT_EQ(ReadAll(testFolder / "bin" / "blob.bin"), blob);
  EXPECT_FALSE(fs::exists(dir / "data" / "escaped.bin"));

  // A tap on the shop button, one on its window's close button and a drag over the island,
  // recorded through the simulated pointer and replayed at speed 2.
  auto tap = [&](const std::string& path) {
    Answer at;  // 409 while the simulated pointer still plays the last tap
    for (int i = 0; i < 200 && (at = Curl(base + "where?path=" + path)).status == 409; ++i)
      std::this_thread::sleep_for(20ms);
    ASSERT_EQ(at.status, 200) << path;
    const std::string x = at.body.substr(0, at.body.find(' ')), y = at.body.substr(at.body.find(' ') + 1);
    EXPECT_EQ(Curl(base + "input?action=tap&x=" + x + "&y=" + y).body, "tap");
  };
  ASSERT_EQ(Curl(base + "record?action=start").status, 200);
  tap("UIRoot(Clone)/Canvas/ShopButton");
  tap("UIRoot(Clone)/Canvas/ShopWindow/CloseButton");
  for (const char* step : {"down&x=640&y=500", "move&x=700&y=500", "move&x=760&y=500", "up&x=760&y=500"})
    EXPECT_EQ(Curl(base + "input?action=" + step).status, 200);
  Answer recorded;
  for (int i = 0; i < 200 && (recorded = Curl(base + "record?action=stop")).status == 409; ++i)
    std::this_thread::sleep_for(20ms);
  ASSERT_EQ(recorded.status, 200) << recorded.body;
  EXPECT_NE(recorded.body.find("\"path\":\"/UIRoot(Clone)/Canvas/ShopWindow/CloseButton\""), std::string::npos)
      << recorded.body;
  EXPECT_NE(recorded.body.find("\"state\":\"dragging\""), std::string::npos) << recorded.body;
  auto replay = [&] {
    EXPECT_EQ(Curl(base + "replay?speed=2").body, "replaying");
    Answer result;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while ((result = Curl(base + "replay/result")).status == 202 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(50ms);
    return result;
  };
  const Answer plain = replay();
  EXPECT_EQ(plain.status, 200);
  EXPECT_EQ(plain.body, "true\n");  // no corrections: an empty message
  // The window's object renamed since the recording: the replay finds it again and answers
  // the corrected script.
  EXPECT_EQ(Curl(base + "rename?path=UIRoot(Clone)/Canvas/ShopWindow&name=ShopPanel").status, 200);
  const Answer corrected = replay();
  EXPECT_EQ(corrected.body.rfind("true\n", 0), 0u) << corrected.body;
  // The press is what is looked up, so its line carries the new path.
  EXPECT_NE(corrected.body.find("\"state\":\"pressed\",\"path\":\"/UIRoot(Clone)/Canvas/ShopPanel/CloseButton\""),
            std::string::npos)
      << corrected.body;

  EXPECT_EQ(Curl(base + "done").body, "bye");
  EXPECT_EQ(WaitExit(host, 60s), 0) << ReadAll(dir / "host.out") << ReadAll(dir / "host.err");
  host = -1;
  const std::string log = ReadAll(dir / "host.log");
  EXPECT_NE(log.find("[WebServer][Write File] Succeed."), std::string::npos) << log;
  EXPECT_NE(log.find("[WebServer] DownloadFile refused: path must stay inside the test folder: ../escaped.bin"),
            std::string::npos)
      << log;
}

}  // namespace
