/*
 * Drives a pooled file downloader against a loopback HTTP server that can honour a byte range,
 * ignore it, refuse it or break off partway. Download() creates a downloader, sends it and pumps
 * the manager until the callback has copied the result fields into an Outcome. The server handlers
 * record Range headers under a mutex, so a test can compare the requests that went out with the
 * file left at path_.
 */
#include "host/net/file_downloader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>

#include "net_test_support.h"

using namespace NetLib;
using net_test::PumpUntil;

namespace {

constexpr std::size_t kFileSize = 5000;

// The letters repeat after 26 bytes, so a resume at the wrong place shows: byte 2000 is 'y' (2000
// % 26 = 24), while a restarted body begins with 'a'.
std::string Content() {
  std::string content(kFileSize, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
  return content;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Serves one file; the first response of a path can be cut after 2000 bytes, ranges can be
// honoured, ignored or refused. Every Range header seen is recorded.
class FileDownloaderTest : public net_test::NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    auto serve = [this](const httplib::Request& req, httplib::Response& res, bool honourRange) {
      {
        std::lock_guard lock(mutex_);
        ranges_.push_back(req.has_header("Range") ? req.get_header_value("Range") : "none");
      }
      // With the parsed ranges gone httplib answers 200 with the whole body, as a server without
      // range support would. The header itself was recorded before this.
      if (!honourRange) const_cast<httplib::Request&>(req).ranges.clear();
      // exchange takes the flag, so one response is cut and the retry is served in full.
      const bool cut = cutNext_.exchange(false);
      // httplib calls the provider after the handler has returned, so it holds its own copies of
      // the flag and the content.
      res.set_content_provider(kFileSize, "application/octet-stream",
                               [cut, content = Content()](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 if (cut) {
                                   sink.write(content.data() + offset, 2000);
                                   return false;  // drops the connection midway
                                 }
                                 sink.write(content.data() + offset, length);
                                 return true;
                               });
    };
    server_.server.Get("/ranged", [serve](const httplib::Request& req, httplib::Response& res) { serve(req, res, true); });
    server_.server.Get("/whole", [serve](const httplib::Request& req, httplib::Response& res) { serve(req, res, false); });
    server_.server.Get("/refused", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      ranges_.push_back(req.get_header_value("Range"));
      res.status = 416;
    });
    server_.Start();
    manager_ = std::make_unique<NetLibManagerCore>(net_test::ProductionOptions(server_.base()));
    manager_->Init();
    path_ = net_test::TempPath("download.bin").string();
  }

  // Values are copied inside the callback because the downloader goes back to the pool afterwards.
  // retries takes MaxRetry, which counts down: 1 means that one of the 2 allowed retries was used.
  struct Outcome {
    ResultCode rcode = ResultCode::Unknown;
    std::int32_t status = 0;
    std::int64_t bytes = 0;
    RangeState state = RangeState::Enable;
    std::uint32_t retries = 0;
  };

  Outcome Download(const std::string& route) {
    FileDownloader* downloader = manager_->CreateFileDownloader(path_, server_.base() + route, 5000, 2);
    Outcome outcome;
    bool done = false;
    downloader->SetCallback([&] {
      outcome = {downloader->Rcode, downloader->Status, downloader->DownloadBytes, downloader->State,
                 downloader->MaxRetry};
      done = true;
    });
    downloader->Send();
    EXPECT_TRUE(PumpUntil(*manager_, [&] { return done; }));
    return outcome;
  }

  std::vector<std::string> Ranges() {
    std::lock_guard lock(mutex_);
    return ranges_;
  }

  net_test::LoopbackServer server_;
  std::unique_ptr<NetLibManagerCore> manager_;
  std::string path_;
  std::atomic<bool> cutNext_{false};
  std::mutex mutex_;
  std::vector<std::string> ranges_;
};

}  // namespace

TEST_F(FileDownloaderTest, InitDeletesAnOldFile) {
  // The temporary stream closes at the end of this statement, so the file is complete on disk
  // before the downloader is created.
  std::ofstream(path_) << "stale";
  FileDownloader* downloader = manager_->CreateFileDownloader(path_, server_.base() + "/ranged", 5000, 0);
  EXPECT_FALSE(std::filesystem::exists(path_));
  EXPECT_EQ(downloader->State, RangeState::Enable);
  downloader->Discard("unused");
}

TEST_F(FileDownloaderTest, A206ResumeAppendsToWhatWasWrittenBeforeTheRetry) {
  cutNext_ = true;
  const Outcome outcome = Download("/ranged");
  EXPECT_EQ(outcome.rcode, ResultCode::Succeeded);
  EXPECT_EQ(outcome.status, 206);
  EXPECT_EQ(outcome.bytes, static_cast<std::int64_t>(kFileSize));
  EXPECT_EQ(outcome.retries, 1u);
  EXPECT_EQ(outcome.state, RangeState::Enable);
  // The retry asks from 2000, the count of bytes already written, and the 206 body adds the other
  // 3000.
  EXPECT_EQ(Ranges(), (std::vector<std::string>{"bytes=0-", "bytes=2000-"}));
  EXPECT_EQ(ReadAll(path_), Content());
}

TEST_F(FileDownloaderTest, AServerIgnoringTheRangeRestartsTheFileAndGetsNoRangeAgain) {
  cutNext_ = true;
  const Outcome outcome = Download("/whole");
  EXPECT_EQ(outcome.rcode, ResultCode::Succeeded);
  EXPECT_EQ(outcome.status, 200);
  EXPECT_EQ(outcome.bytes, static_cast<std::int64_t>(kFileSize));
  EXPECT_EQ(outcome.state, RangeState::Disable);
  // The 200 answer to a range request switches State to Disable, so the retry carries no Range and
  // writes from the start; bytes is 5000 rather than 2000 + 5000.
  EXPECT_EQ(Ranges(), (std::vector<std::string>{"bytes=0-", "none"}));
  EXPECT_EQ(ReadAll(path_), Content());
}

TEST_F(FileDownloaderTest, ARefusedRangeEndsAsNot2xxWithoutAFile) {
  const Outcome outcome = Download("/refused");
  EXPECT_EQ(outcome.rcode, ResultCode::Not2xx);
  EXPECT_EQ(outcome.status, 416);
  EXPECT_EQ(outcome.bytes, 0);
  EXPECT_EQ(outcome.state, RangeState::Disable);
  EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(FileDownloaderTest, DisabledRangeSendsNoRangeAndTheDownloaderIsPooled) {
  FileDownloader* downloader = manager_->CreateFileDownloader(path_, server_.base() + "/ranged", 5000, 0);
  downloader->DisableRange();
  bool done = false;
  downloader->SetCallback([&] { done = true; });
  downloader->Send();
  ASSERT_TRUE(PumpUntil(*manager_, [&] { return done; }));
  EXPECT_EQ(Ranges(), (std::vector<std::string>{"none"}));
  EXPECT_EQ(ReadAll(path_), Content());
  EXPECT_EQ(manager_->FileDownloaderPool.Head, downloader);
}
