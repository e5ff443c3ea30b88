/*
 * Checks a stopwatch, URI parsing and escaping, the app's file access, and functions that split
 * and join path text. File access is bound to two roots given by Paths: the persistent data
 * directory can be read and written, the content directory only read, and a path that leads
 * outside both is refused. Only the file tests use the engine fixture, for its directories and
 * captured log.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/core/app_files.h"
#include "engine/core/stopwatch.h"
#include "engine/core/uri.h"
#include "fixtures/engine_fixture.h"

using namespace engine;
using vorlan::testing::EngineTest;
namespace fs = std::filesystem;

namespace {

TEST(StopwatchTest, AccumulatesOnlyWhileRunning) {
  Stopwatch s;
  EXPECT_FALSE(s.isRunning());
  EXPECT_EQ(s.elapsedMilliseconds(), 0);
  s.Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  s.Stop();
  const double stopped = s.elapsedSeconds();
  // sleep_for waits at least the given time, so a lower bound holds; a busy machine may sleep
  // longer, so no upper bound is tested.
  EXPECT_GE(stopped, 0.005);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(s.elapsedSeconds(), stopped);  // frozen while stopped
  s.Start();
  // Starting again adds to the time already measured.
  EXPECT_GE(s.elapsedSeconds(), stopped);
  // Restart drops the total and keeps running, while Reset below drops it and stops.
  s.Restart();
  EXPECT_TRUE(s.isRunning());
  EXPECT_LT(s.elapsedSeconds(), stopped);
  s.Reset();
  EXPECT_FALSE(s.isRunning());
  EXPECT_EQ(s.elapsedSeconds(), 0.0);
}

TEST(UriTest, ParsesParts) {
  struct Case {
    const char* text;
    const char* scheme;
    const char* host;
    int port;
    bool defaultPort;
    const char* path;
    const char* query;
    const char* fragment;
    const char* absolute;
  };
  // Scheme and host become lower case, and an empty http path becomes "/". A port equal to the
  // scheme's default is left out of the absolute form, as with 443 for https; -1 means the scheme
  // has none. User info stays in the absolute form but is not part of the host. Query and fragment
  // keep their "?" and "#".
  const Case cases[] = {
      {"HTTP://Example.COM", "http", "example.com", 80, true, "/", "", "", "http://example.com/"},
      {"https://u:p@h.org:8443/a/b?x=1&y=2#top", "https", "h.org", 8443, false, "/a/b", "?x=1&y=2", "#top",
       "https://u:p@h.org:8443/a/b?x=1&y=2#top"},
      {"https://h.org:443/", "https", "h.org", 443, true, "/", "", "", "https://h.org/"},
      {"http://[::1]:8080/p", "http", "[::1]", 8080, false, "/p", "", "", "http://[::1]:8080/p"},
      {"file:///tmp/a.txt", "file", "", -1, true, "/tmp/a.txt", "", "", "file:///tmp/a.txt"},
      {"mailto:someone@example.com", "mailto", "", -1, true, "someone@example.com", "", "",
       "mailto:someone@example.com"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto uri = Uri::Parse(c.text);
    ASSERT_TRUE(uri);
    EXPECT_EQ(uri->scheme(), c.scheme);
    EXPECT_EQ(uri->host(), c.host);
    EXPECT_EQ(uri->port(), c.port);
    EXPECT_EQ(uri->isDefaultPort(), c.defaultPort);
    EXPECT_EQ(uri->absolutePath(), c.path);
    EXPECT_EQ(uri->query(), c.query);
    EXPECT_EQ(uri->fragment(), c.fragment);
    EXPECT_EQ(uri->absoluteUri(), c.absolute);
  }
  // Among these, a scheme may not begin with a digit, http needs a host, and 99999 is above the
  // highest port, 65535.
  for (const char* bad : {"", "no-scheme", ":x", "1http://a", "http://", "http://h:99999/", "http://h:8a/"}) {
    EXPECT_FALSE(Uri::Parse(bad)) << bad;
  }
}

TEST(UriTest, EscapesAndUnescapesDataStrings) {
  // The letter é is two bytes in UTF-8 and so becomes two escapes, while "~" is unreserved and
  // stays.
  EXPECT_EQ(Uri::EscapeDataString("a b/c?d=é~"), "a%20b%2Fc%3Fd%3D%C3%A9~");
  EXPECT_EQ(Uri::UnescapeDataString("a%20b%2Fc%3Fd%3D%C3%A9~"), "a b/c?d=é~");
  EXPECT_EQ(Uri::UnescapeDataString("100%"), "100%");
  // A percent sign without two hex digits after it is kept as it stands: "zz" is not hex and "%4"
  // is cut short.
  EXPECT_EQ(Uri::UnescapeDataString("%zz%4"), "%zz%4");
}

class AppFilesTest : public EngineTest {};

TEST_F(AppFilesTest, ReadsAndWritesInsideTheDataDirectory) {
  EXPECT_TRUE(AppFiles::CreateDirectory("saves/slot1"));
  EXPECT_TRUE(AppFiles::WriteAllText("saves/slot1/a.txt", "hello"));
  EXPECT_TRUE(AppFiles::FileExists("saves/slot1/a.txt"));
  EXPECT_EQ(AppFiles::ReadAllText("saves/slot1/a.txt"), "hello");
  // A relative path counts from the persistent data directory, so this absolute path names the
  // same file.
  const std::string absolute = (Paths::PersistentDataPath() / "saves/slot1/a.txt").string();
  EXPECT_EQ(AppFiles::ReadAllText(absolute), "hello");
  EXPECT_EQ(AppFiles::GetFiles("saves/slot1"), std::vector<std::string>{absolute});
  EXPECT_EQ(AppFiles::GetDirectories("saves").size(), 1u);
  EXPECT_TRUE(AppFiles::DeleteFile("saves/slot1/a.txt"));
  EXPECT_FALSE(AppFiles::FileExists("saves/slot1/a.txt"));
  // The directory still holds slot1, so deletion takes the contents with it.
  EXPECT_TRUE(AppFiles::DeleteDirectory("saves"));
  EXPECT_FALSE(AppFiles::DirectoryExists("saves"));
}

TEST_F(AppFilesTest, ContentDirectoriesAreReadOnly) {
  fs::create_directories(Paths::DataPath());
  // Written directly, since AppFiles refuses to write here. The temporary stream closes at the end
  // of the statement, so the text is in the file before it is read.
  std::ofstream(Paths::DataPath() / "built_in.txt") << "content";
  const std::string inContent = (Paths::DataPath() / "built_in.txt").string();
  EXPECT_EQ(AppFiles::ReadAllText(inContent), "content");
  EXPECT_FALSE(AppFiles::WriteAllText(inContent, "changed"));
  EXPECT_FALSE(AppFiles::DeleteFile(inContent));
  EXPECT_EQ(AppFiles::ReadAllText(inContent), "content");
}

TEST_F(AppFilesTest, RefusesPathsLeavingTheRoots) {
  const fs::path outside = dir.path() / "outside.txt";
  std::ofstream(outside) << "secret";
  fs::create_directories(Paths::PersistentDataPath());
  // The link's own path lies inside the data directory but leads out of it, so comparing path text
  // alone would let link/outside.txt through.
  fs::create_directory_symlink(dir.path(), Paths::PersistentDataPath() / "link");
  for (const std::string& p : {std::string("../outside.txt"), std::string("a/../../outside.txt"),
                               outside.string(), std::string("/etc/passwd"), std::string("link/outside.txt"),
                               (Paths::PersistentDataPath() / ".." / "outside.txt").string(), std::string("")}) {
    SCOPED_TRACE(p);
    EXPECT_FALSE(AppFiles::Resolve(p, AppFiles::Access::Read));
    EXPECT_FALSE(AppFiles::ReadAllText(p));
    EXPECT_FALSE(AppFiles::WriteAllText(p, "x"));
  }
  EXPECT_EQ(AppFiles::ReadAllText(outside.string()), std::nullopt);
  // Read without AppFiles, which refuses this path, to show that none of the write attempts
  // changed the file.
  std::ifstream in(outside);
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "secret");
  // The root itself may not be deleted, although directories inside it may.
  EXPECT_FALSE(AppFiles::DeleteDirectory(Paths::PersistentDataPath().string()));
  EXPECT_TRUE(log.Has("[Files] refused"));
}

TEST(PathTextTest, SplitsAndJoins) {
  EXPECT_EQ(PathText::Combine("a/b", "c.txt"), "a/b/c.txt");
  EXPECT_EQ(PathText::GetFileName("a/b/c.tar.gz"), "c.tar.gz");
  // Only the last extension counts: c.tar.gz splits into "c.tar" and ".gz", and the dot belongs to
  // the extension.
  EXPECT_EQ(PathText::GetFileNameWithoutExtension("a/b/c.tar.gz"), "c.tar");
  EXPECT_EQ(PathText::GetExtension("a/b/c.tar.gz"), ".gz");
  EXPECT_EQ(PathText::GetExtension("a/b/noext"), "");
  EXPECT_EQ(PathText::GetDirectoryName("a/b/c.txt"), "a/b");
  EXPECT_EQ(PathText::ChangeExtension("a/b/c.txt", ".json"), "a/b/c.json");
}

}  // namespace
