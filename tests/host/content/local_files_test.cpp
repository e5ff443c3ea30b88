/*
 * Exercises the on-disk side of the content code: path building, reading registered or scrambled
 * files, decoding images, and writing through temporaries. Most tests share a fixture that points
 * the engine paths into a temporary folder, sets up the path helper and empties the loader's
 * static registrations. Each such test lays out its own input files, calls the code, then compares
 * bytes on disk, callback values or captured log lines. Asynchronous writes report through the
 * main-thread queue, so those tests must drain it themselves or the callback does not arrive.
 */
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "content_test_support.h"
#include "engine/content/assets.h"
#include "engine/core/file_util.h"
#include "engine/core/main_thread_queue.h"
#include "engine/core/paths.h"
#include "host/content/cdn_loader.h"
#include "host/content/cdn_writer.h"
#include "host/content/crypt.h"
#include "host/content/file_helper.h"
#include "host/content/path_helper.h"

namespace vorlan {
namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& bytes) {
  // An output stream does not create folders, so the parents must exist before it opens the file.
  fs::create_directories(path.parent_path());
  // The stream is a temporary: it is flushed and closed at the end of this statement, so the next
  // line of a test can already read the bytes.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty string, so an empty result does not tell a
  // missing file from an empty one.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Takes its argument by value because CryptBytes changes the string in place; the caller's plain
// text stays available for comparison.
std::string Scrambled(std::string s) {
  Crypt::CryptBytes(s);
  return s;
}

std::string TinyPng(int w, int h) {
  // Four bytes per pixel, so a 3 by 2 image takes 24 bytes. The cast comes first so that the
  // product is computed as size_t and not as int.
  std::vector<unsigned char> rgba(static_cast<std::size_t>(w) * h * 4, 200);
  std::string out;
  // The encoder takes a plain function pointer, so the lambda captures nothing and reaches the
  // output string through the context argument. It appends, which also works if the data comes in
  // several pieces. The last argument is the row stride in bytes, 12 for a width of 3.
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
      },
      &out, w, h, 4, rgba.data(), w * 4);
  return out;
}

// Runs main-thread work until done() or a time limit.
template <typename F>
bool PumpUntil(F done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < limit) {
    // Queued callbacks run here, on the test's own thread, so they can set the test's local
    // variables without a lock.
    engine::MainThreadQueue::Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Asks once more instead of returning false after the limit, so work finished by the last drain
  // still counts.
  return done();
}

class LocalFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::UseContentConfig();
    // The three roots are data, app and res, in that order; the expectations below rely on it.
    // They are set before PathHelper::Init so that the helper starts from this test's folders.
    engine::Paths::Configure({dir_.path() / "data", dir_.path() / "app", dir_.path() / "res"});
    PathHelper::Init();
    CDNLoader::Clear();
  }
  // The loader's registrations are static and would otherwise carry over into the next test.
  void TearDown() override { CDNLoader::Clear(); }
  test::TempDir dir_;
};

TEST_F(LocalFilesTest, PathsEndWithTheirFolders) {
  // The writable and CDN paths end with a slash so that tests can append a relative name directly.
  // The data path has none, and lies under the app root instead of the data root.
  EXPECT_EQ(PathHelper::GetWritablePath(), (dir_.path() / "data").string() + "/");
  EXPECT_EQ(PathHelper::GetCdnPath(), (dir_.path() / "data").string() + "/cdn/");
  EXPECT_EQ(PathHelper::GetDataPath(), (dir_.path() / "app").string() + "/DataRaw/IslandConfig");
}

TEST(PathHelperExtension, Cases) {
  // The extension runs from the last dot after the last separator, and a backslash counts as a
  // separator too. Two cases differ from std::filesystem: "name." gives nothing instead of a dot,
  // and ".hidden" is an extension as a whole.
  const std::pair<const char*, const char*> cases[] = {
      {"a/b/c.lua.bytes", ".bytes"}, {"file", ""}, {"dir.d/file", ""}, {"x.png", ".png"},
      {"name.", ""}, {".hidden", ".hidden"}, {"", ""}, {"c:\\dir.x\\f.txt", ".txt"}};
  for (const auto& [input, ext] : cases) EXPECT_EQ(PathHelper::GetExtension(input), ext) << input;
}

TEST_F(LocalFilesTest, LuaModuleOnlyWhenRegisteredAndPresent) {
  // Dots in a module name become folders and ".lua.bytes" is appended: "UI.Main" is looked up as
  // "UI/Main.lua.bytes" below the CDN folder. The file is scrambled on disk and must come back as
  // plain source.
  WriteFile(dir_.path() / "data/cdn/UI/Main.lua.bytes", Scrambled("return 42"));
  EXPECT_FALSE(CDNLoader::LoadLuaFile("UI.Main"));  // present, not registered
  CDNLoader::AddFile("UI/Main.lua.bytes", "v1");
  CDNLoader::AddFile("UI/Gone.lua.bytes", "v1");
  auto bytes = CDNLoader::LoadLuaFile("UI.Main");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, "return 42");
  EXPECT_FALSE(CDNLoader::LoadLuaFile("UI.Gone"));  // registered, missing
  // Registering the same path again replaces its version; it does not keep the first one.
  CDNLoader::AddFile("UI/Main.lua.bytes", "v2");
  EXPECT_EQ(CDNLoader::GetFileVersion("UI/Main.lua.bytes"), "v2");
  // The file is still on disk after this, so the failed load below comes from the lost
  // registration alone.
  CDNLoader::Clear();
  EXPECT_FALSE(CDNLoader::LoadLuaFile("UI.Main"));
}

TEST_F(LocalFilesTest, LoadTextUnscramblesOnlyDataTexts) {
  // The two leading blanks check that plain JSON is returned whole even when the brace is not its
  // first character.
  const std::string json = "  {\"a\": 1}";
  const std::string cdn = PathHelper::GetCdnPath();
  WriteFile(cdn + "Data/plain.bytes", json);
  WriteFile(cdn + "Data/secret.bytes", Scrambled(json));
  WriteFile(cdn + "Other/secret.bytes", Scrambled(json));
  WriteFile(cdn + "Data/secret.txt", Scrambled(json));
  EXPECT_EQ(CDNLoader::LoadText(cdn + "Data/plain.bytes"), json);
  EXPECT_EQ(CDNLoader::LoadText(cdn + "Data/secret.bytes"), json);
  // Unscrambling needs both the Data folder and the .bytes extension. This file lacks the first
  // and the next one the second, so both come back as stored.
  EXPECT_EQ(CDNLoader::LoadText(cdn + "Other/secret.bytes"), Scrambled(json));
  EXPECT_EQ(CDNLoader::LoadText(cdn + "Data/secret.txt"), Scrambled(json));
  test::LogCapture log;
  EXPECT_FALSE(CDNLoader::LoadText(cdn + "nothing.json"));
  EXPECT_TRUE(log.Contains("CDNLoader LoadText " + cdn + "nothing.json not exist"));
  EXPECT_TRUE(log.Contains("not exist"));
}

TEST_F(LocalFilesTest, LoadImageCallsBackOnceInEveryCase) {
  const std::string cdn = PathHelper::GetCdnPath();
  WriteFile(cdn + "URLImage/a.png", TinyPng(3, 2));
  // The length is given explicitly: 4 marker bytes, 8 letters and 2 end bytes make 14. The letter
  // j is no hex digit, so it ends the escape before it.
  WriteFile(cdn + "URLImage/b.jpg", std::string("\xFF\xD8\xFF\xE0jpegdata\xFF\xD9", 14));
  int calls = 0;
  std::shared_ptr<engine::Sprite> sprite;
  CDNLoader::LoadImage(cdn + "URLImage/a.png", [&](std::shared_ptr<engine::Sprite> s) {
    ++calls;
    sprite = std::move(s);
  });
  // No queue is drained before this check, so the callback must have run before LoadImage
  // returned.
  ASSERT_EQ(calls, 1);
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->texture()->width(), 3);
  EXPECT_EQ(sprite->texture()->height(), 2);
  // The sprite covers the whole texture and is anchored at its centre.
  EXPECT_EQ(sprite->rect(), (engine::Rect{0, 0, 3, 2}));
  EXPECT_EQ(sprite->pivot(), glm::vec2(0.5f, 0.5f));

  // The capture starts after the PNG load, so the zero count below concerns the JPEG alone.
  test::LogCapture log;
  CDNLoader::LoadImage(cdn + "URLImage/b.jpg", [&](std::shared_ptr<engine::Sprite> s) {
    ++calls;
    EXPECT_FALSE(s);
  });
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(log.Count(), 0u);  // a JPEG is not an error
  CDNLoader::LoadImage(cdn + "URLImage/none.png", [&](std::shared_ptr<engine::Sprite> s) {
    ++calls;
    EXPECT_FALSE(s);
  });
  EXPECT_EQ(calls, 3);
  EXPECT_TRUE(log.Contains("CDNLoader LoadImage " + cdn + "URLImage/none.png not exist"));
}

// Every file reader refuses a directory with its logged failure (or its error), instead of
// throwing or reading garbage.
TEST_F(LocalFilesTest, FileReadersRefuseADirectory) {
  // The name ends in .bytes and lies under Data, so it matches the rule for scrambled texts and
  // still has to be refused.
  const fs::path folder = PathHelper::GetCdnPath() + "Data/dir.bytes";
  fs::create_directories(folder);
  test::LogCapture log;

  EXPECT_FALSE(CDNLoader::LoadText(folder.string()));
  EXPECT_TRUE(log.Contains("CDNLoader LoadText exception " + folder.string() + " is not a regular file"));

  int calls = 0;
  CDNLoader::LoadImage(folder.string(), [&](std::shared_ptr<engine::Sprite> s) {
    ++calls;
    EXPECT_FALSE(s);
  });
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(log.Contains("CDNLoader LoadImage exception " + folder.string() + " is not a regular file"));

  std::string error;
  EXPECT_FALSE(engine::ReadFile(folder, &error));
  EXPECT_EQ(error, folder.string() + " is not a regular file");

  const fs::path target = dir_.path() / "out.bin";
  EXPECT_FALSE(Crypt::CryptFile(folder, target, &error));
  EXPECT_EQ(error, folder.string() + " is not a regular file");
  // A refused source must not leave an empty or partial target behind.
  EXPECT_FALSE(fs::exists(target));
}

TEST(CDNLoaderPng, Check) {
  // These four bytes have the right start and end, so it is the length alone that rejects them.
  // The five-byte string passes without a full PNG signature: the check is a quick hint and does
  // not prove that the image can be decoded.
  EXPECT_FALSE(CDNLoader::LooksLikePng(std::string("\x89P\x60\x82", 4)));  // not longer than 4
  EXPECT_TRUE(CDNLoader::LooksLikePng(std::string("\x89Px\x60\x82", 5)));
  EXPECT_FALSE(CDNLoader::LooksLikePng(std::string("\x89Qx\x60\x82", 5)));
}

TEST_F(LocalFilesTest, WriteReplacesExistingFileOnlyWhenComplete) {
  const std::string path = (dir_.path() / "data/cdn/Text/a.json").string();
  WriteFile(path, "old");
  // Three mebibytes make the write long enough for the loop below to have a chance of reading
  // while it is under way.
  const std::string content(3 * 1024 * 1024, 'n');
  std::optional<bool> result;
  // The content is passed by address, so the string has to stay alive until the callback has run.
  // The callback sets result inside Drain, on this thread.
  CDNWriter::WriteFileBytesAsync(path, &content, [&](bool ok) { result = ok; });
  // Until the callback, a reader sees the old file or the whole new one, never a part.
  while (!result) {
    const std::string seen = ReadAll(path);
    ASSERT_TRUE(seen == "old" || seen == content) << seen.size();
    engine::MainThreadQueue::Drain();
  }
  EXPECT_TRUE(*result);
  EXPECT_EQ(ReadAll(path), content);
  // The data first goes to "temp_" plus the file name in the same folder, and that file must be
  // gone after a success.
  EXPECT_FALSE(fs::exists(dir_.path() / "data/cdn/Text/temp_a.json"));
}

TEST_F(LocalFilesTest, FailedWriteLeavesTheOldFile) {
  const fs::path path = dir_.path() / "data/cdn/b.txt";
  WriteFile(path, "keep");
  fs::create_directories(dir_.path() / "data/cdn/temp_b.txt");  // the temporary cannot be created
  test::LogCapture log;
  const std::string content = "new";
  std::optional<bool> result;
  CDNWriter::WriteFileBytesAsync(path.string(), &content, [&](bool ok) { result = ok; });
  ASSERT_TRUE(PumpUntil([&] { return result.has_value(); }));
  EXPECT_FALSE(*result);
  EXPECT_EQ(ReadAll(path), "keep");
  // The rest of the message is the system's own error text, which varies by platform, so the check
  // stops at the colon.
  EXPECT_TRUE(log.Contains("[File][CDNWriter]write file " + path.string() + " exception: "));
}

TEST_F(LocalFilesTest, WriteRejectsMissingArguments) {
  test::LogCapture log;
  const std::string content = "x";
  std::vector<bool> results;
  CDNWriter::WriteFileBytesAsync("", &content, [&](bool ok) { results.push_back(ok); });
  CDNWriter::WriteFileBytesAsync((dir_.path() / "x").string(), nullptr, [&](bool ok) { results.push_back(ok); });
  // A bare file name has no directory part and is rejected, so nothing may appear in the working
  // directory.
  CDNWriter::WriteFileBytesAsync("nodir.txt", &content, [&](bool ok) { results.push_back(ok); });
  CDNWriter::WriteFileBytesAsync("", &content);  // no callback
  // Four calls but three results: the last call has no callback and must simply not crash.
  ASSERT_TRUE(PumpUntil([&] { return results.size() == 3; }));
  EXPECT_EQ(results, (std::vector<bool>{false, false, false}));
  EXPECT_TRUE(log.Contains("[File][CDNWriter]write file error: content or path is null"));
  EXPECT_TRUE(log.Contains("[File][CDNWriter]write file error: directory is null"));
  EXPECT_FALSE(fs::exists("nodir.txt"));
}

TEST_F(LocalFilesTest, TempFilePathsCountUp) {
  const std::string path = (dir_.path() / "data/t/name.txt").string();
  const std::string first = CDNWriter::GetTempFilePath(path);
  // The counter holds the next number, so the one just used is one less: if the call moved it from
  // 7 to 8, the name is temp_7_name.txt and the next is temp_8_name.txt. It is static, so the test
  // reads it instead of assuming a start at zero.
  const std::int32_t n = CDNWriter::m_iFileIndex.load() - 1;
  EXPECT_EQ(first, (dir_.path() / "data/t").string() + "/temp_" + std::to_string(n) + "_name.txt");
  EXPECT_EQ(CDNWriter::GetTempFilePath(path),
            (dir_.path() / "data/t").string() + "/temp_" + std::to_string(n + 1) + "_name.txt");
  // Asking for a temporary path also creates its folder, so the caller can open the file at once.
  EXPECT_TRUE(fs::is_directory(dir_.path() / "data/t"));
  test::LogCapture log;
  EXPECT_EQ(CDNWriter::GetTempFilePath("name.txt"), "");
  EXPECT_TRUE(log.Contains("[File][CDNWriter]write file error: directory is null"));
}

TEST_F(LocalFilesTest, ReplaceFileMovesAndReports) {
  const fs::path target = dir_.path() / "r/target.txt";
  const std::string tmp = CDNWriter::GetTempFilePath(target.string());
  WriteFile(tmp, "fresh");
  WriteFile(target, "stale");
  std::vector<std::pair<bool, std::string>> calls;
  CDNWriter::ReplaceFile(target.string(), tmp, [&](bool ok, const std::string& m) { calls.push_back({ok, m}); });
  EXPECT_EQ(ReadAll(target), "fresh");
  test::LogCapture log;
  // The first call moved the temporary away, so this one has no source. It must report false with
  // a message and leave the target as it was.
  CDNWriter::ReplaceFile(target.string(), tmp, [&](bool ok, const std::string& m) { calls.push_back({ok, m}); });
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (std::pair<bool, std::string>{true, ""}));
  EXPECT_FALSE(calls[1].first);
  EXPECT_FALSE(calls[1].second.empty());
  EXPECT_TRUE(log.Contains("[File][CDNWriter]ReplaceFile file " + target.string() + " exception: "));
  EXPECT_EQ(ReadAll(target), "fresh");
}

TEST_F(LocalFilesTest, CreateDirectoryIfNotExist) {
  // The argument is a file path, and only its parent folders are created. An empty path needs none
  // and counts as success.
  EXPECT_TRUE(CDNWriter::CreateDirectoryIfNotExist(""));
  EXPECT_TRUE(CDNWriter::CreateDirectoryIfNotExist((dir_.path() / "m/n/o/file.txt").string()));
  EXPECT_TRUE(fs::is_directory(dir_.path() / "m/n/o"));
  // A regular file where a folder is needed makes the creation fail on every platform, whatever
  // the user's rights.
  WriteFile(dir_.path() / "blocker", "f");
  std::string error;
  EXPECT_FALSE(CDNWriter::CreateDirectoryIfNotExist((dir_.path() / "blocker/sub/file").string(), &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(LocalFilesTest, RemoveFileCases) {
  test::LogCapture log;
  // An empty path and a missing file both return false and differ only in the logged message.
  EXPECT_FALSE(FileHelper::RemoveFile(""));
  EXPECT_TRUE(log.Contains("file path is null"));
  EXPECT_FALSE(FileHelper::RemoveFile((dir_.path() / "none").string()));
  EXPECT_TRUE(log.Contains("file not exist"));
  WriteFile(dir_.path() / "del.txt", "x");
  EXPECT_TRUE(FileHelper::RemoveFile((dir_.path() / "del.txt").string()));
  EXPECT_FALSE(fs::exists(dir_.path() / "del.txt"));
}

}  // namespace
}  // namespace vorlan
