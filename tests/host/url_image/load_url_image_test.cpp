// LoadUrlImage against a devserver on 127.0.0.1 ("https://img.vorlan.invalid/" is redirected to
// it by ui.remote_image_redirect): joined downloads, the memory and disk caches, failures that
// reach every caller, and bodies refused before they are cached or written.
#include "host/url_image/load_url_image.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "engine/content/catalog.h"
#include "engine/core/file_util.h"
#include "engine/core/jobs.h"
#include "engine/web/http_client.h"
#include "fixtures/devserver_runner.h"
#include "fixtures/engine_fixture.h"
#include "host/common/config.h"
#include "host/content/path_helper.h"
#include "../../engine/content/content_fixture.h"

namespace {

namespace fs = std::filesystem;
using vorlan::LoadUrlImage;

// Names under .invalid are reserved and never resolve, so a download of this address can succeed
// only through the redirect. The server also holds this path back for 300 ms, which keeps the
// download open while a second call joins it.
constexpr const char* kAvatar = "https://img.vorlan.invalid/avatar/42.png";

// One record for each callback run. The code starts at -1 so that a reported 0, which means
// success, cannot be mistaken for a field nobody filled.
struct Answer {
  bool ok = false;
  std::shared_ptr<engine::Sprite> sprite;
  std::int64_t code = -1;
};

class LoadUrlImageTest : public vorlan::testing::EngineTest {
 protected:
  void SetUp() override {
    fs::create_directories(root / "img" / "avatar");
    engine::WriteFileAtomic(root / "img/avatar/42.png", vorlan::test::Png(256, 256, 90));
    engine::WriteFileAtomic(root / "img/avatar/7.png", vorlan::test::Png(16, 8, 10));
    // The name ends in .png but the content is HTML, so only a look at the body itself can refuse
    // it.
    engine::WriteFileAtomic(root / "img/text.png", "<html>not a picture</html>");
    // One pixel above the side limit of 4096.
    engine::WriteFileAtomic(root / "img/wide.png", vorlan::test::Png(4097, 2));
    // A valid picture with allowed sides, followed by 1,100,000 filler bytes. That puts it above 1
    // MB, 1,048,576 bytes, so the size limit alone refuses it.
    engine::WriteFileAtomic(root / "img/big.png", vorlan::test::Png(1024, 1024) + std::string(1100000, 'x'));
    std::vector<unsigned char> rgb(3 * 4 * 4, 77);
    std::string bmp;
    // The encoder hands its output over in pieces, so the callback appends each one to the string.
    stbi_write_bmp_to_func(
        [](void* c, void* d, int n) { static_cast<std::string*>(c)->append(static_cast<const char*>(d), n); }, &bmp, 4,
        4, 3, rgb.data());
    engine::WriteFileAtomic(root / "img/avatar/bmp.png", bmp);
    server = std::make_unique<vorlan::test::DevServerRunner>(
        root.string(), std::vector<std::string>{"--delay-ms", "/img/avatar/42.png:300"});
    // The config below needs the server's base address, so set-up cannot go on without a running
    // server.
    ASSERT_TRUE(server->running());
    std::string error;
    // The redirect replaces the start of an address: whatever follows the host is looked up under
    // /img/ on the local server.
    auto config = vorlan::Config::Parse("[ui]\nremote_image_max_mb = 1\n[ui.remote_image_redirect]\n"
                                        "\"https://img.vorlan.invalid/\" = \"" + server->base() + "/img/\"\n",
                                        "test.toml", &error);
    ASSERT_TRUE(config) << error;
    vorlan::Config::SetCurrent(*config);
    vorlan::PathHelper::Init();
    // The loader's caches and open downloads are shared by the whole process, so each test begins
    // by emptying them.
    LoadUrlImage::ResetForTests();
  }
  void TearDown() override {
    // Worker jobs may still be writing copies. They have to finish before the loader and the
    // config they belong to are reset.
    engine::Jobs::WaitAll();
    LoadUrlImage::ResetForTests();
    vorlan::Config::SetCurrent({});
  }
  // Downloads make progress as frames run, so waiting means pumping frames. The loop ends after
  // 10000 rounds, at least 10 s, and a download that never answers then fails the test instead of
  // hanging it.
  template <typename F>
  bool RunUntil(F done) {
    for (int i = 0; i < 10000 && !done(); ++i) {
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  LoadUrlImage& Loader() { return *LoadUrlImage::Instance(); }
  // The callback keeps a reference to the vector, which therefore has to outlive every download it
  // was passed to.
  LoadUrlImage::Callback Into(std::vector<Answer>& answers) {
    return [&answers](bool ok, std::shared_ptr<engine::Sprite> s, std::int64_t code) {
      answers.push_back({ok, std::move(s), code});
    };
  }
  // Requests the devserver saw for that path.
  int Requests(const std::string& path) {
    engine::web::HttpRequest r;
    r.url = server->base() + "/_control/requests";
    std::string log;
    bool done = false;
    // The lambda writes to locals of this method, so the method waits for the answer before it
    // reads or leaves them.
    engine::web::HttpClient::Shared().Send(r, [&](engine::web::HttpResponse& res) {
      log = res.body;
      done = true;
    });
    EXPECT_TRUE(RunUntil([&] { return done; }));
    int n = 0;
    // The closing quote is part of the search text, so a longer path with the same beginning is
    // not counted.
    const std::string needle = "\"path\":\"" + path + "\"";
    for (auto at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) ++n;
    return n;
  }
  // Waits for the worker writes to land.
  void Settle() {
    // A check that a file does not exist proves something only once all pending writes are done,
    // so the tests call this first.
    engine::Jobs::WaitAll();
    Frame();
  }

  fs::path root = dir.path() / "www";
  std::unique_ptr<vorlan::test::DevServerRunner> server;
};

TEST_F(LoadUrlImageTest, DiskCopyIsNamedByTheAddressMd5) {
  EXPECT_EQ(engine::Md5Hex(kAvatar), "f1302b99795ec1c5cc2be4e4e25b9a76");
  // The name comes from the address the caller gave, not from the redirected one, so the copy is
  // found again when the local server has another port.
  EXPECT_EQ(LoadUrlImage::GetLocalPath(kAvatar),
            vorlan::PathHelper::GetCdnPath() + "URLImage/f1302b99795ec1c5cc2be4e4e25b9a76.png");
  EXPECT_EQ(LoadUrlImage::FetchAddress(kAvatar), server->base() + "/img/avatar/42.png");
  EXPECT_EQ(LoadUrlImage::FetchAddress("https://other.vorlan.invalid/x.png"), "https://other.vorlan.invalid/x.png");
}

TEST_F(LoadUrlImageTest, TwoCallsDuringOneDownloadMakeOneRequestThenTheCacheAnswersAtOnce) {
  vorlan::testing::LogCapture log;
  std::vector<Answer> answers;
  // The last argument says whether the caller wants a copy on disk.
  Loader().LoadSprite(kAvatar, Into(answers), false);
  Loader().LoadSprite(kAvatar, Into(answers), false);  // same frame: joins the first
  EXPECT_TRUE(LoadUrlImage::IsDownloading(kAvatar));
  ASSERT_TRUE(RunUntil([&] { return answers.size() == 2; }));
  EXPECT_EQ(log.Count(std::string("[LoadUrlImage] 已经在下载了") + kAvatar), 1);
  for (const auto& a : answers) {
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.code, 0);
    ASSERT_TRUE(a.sprite);
    EXPECT_EQ(a.sprite->texture()->width(), 256);
    EXPECT_EQ(a.sprite->pivot(), glm::vec2(0.5f, 0.5f));
  }
  // Both callers share one sprite, so the body was decoded once.
  EXPECT_EQ(answers[0].sprite, answers[1].sprite);
  EXPECT_FALSE(LoadUrlImage::IsDownloading(kAvatar));
  EXPECT_EQ(Requests("/img/avatar/42.png"), 1);

  answers.clear();
  // Although this call asks for a copy, it is answered from memory and starts no download, so it
  // leaves nothing on disk either.
  Loader().LoadSprite(kAvatar, Into(answers), true);
  ASSERT_EQ(answers.size(), 1u);  // before LoadSprite returned
  EXPECT_TRUE(answers[0].ok);
  EXPECT_EQ(answers[0].code, 0);
  EXPECT_TRUE(log.Has(std::string("[LoadUrlImage] 有缓存") + kAvatar));
  Settle();
  EXPECT_FALSE(fs::exists(LoadUrlImage::GetLocalPath(kAvatar)));  // no joined call asked for a copy
}

TEST_F(LoadUrlImageTest, ARaisingCallbackDoesNotStopTheOthers) {
  std::vector<Answer> answers;
  // Each callback's exception has to be caught on its own. If it escaped, the second caller might
  // never get its answer.
  Loader().LoadSprite(kAvatar, [](bool, std::shared_ptr<engine::Sprite>, std::int64_t) {
    throw std::runtime_error("boom");
  });
  Loader().LoadSprite(kAvatar, Into(answers));
  vorlan::testing::LogCapture log;
  ASSERT_TRUE(RunUntil([&] { return answers.size() == 1; }));
  EXPECT_TRUE(answers[0].ok);
  EXPECT_TRUE(log.Has("callback of " + std::string(kAvatar) + " failed: boom"));
}

TEST_F(LoadUrlImageTest, DiskCopyWhenAJoinedCallAskedAndTheNextStartSendsNothing) {
  const std::string bmpUrl = "https://img.vorlan.invalid/avatar/bmp.png";
  std::vector<Answer> answers;
  Loader().LoadSprite(kAvatar, Into(answers), false);
  // It is enough that one of the joined calls asks for a copy, even if the call that started the
  // download did not.
  Loader().LoadSprite(kAvatar, Into(answers), true);
  Loader().LoadSprite(bmpUrl, Into(answers), true);
  ASSERT_TRUE(RunUntil([&] { return answers.size() == 3; }));
  Settle();
  const std::string copy = LoadUrlImage::GetLocalPath(kAvatar);
  ASSERT_TRUE(fs::exists(copy));
  EXPECT_EQ(engine::ReadFile(copy).value(), engine::ReadFile(root / "img/avatar/42.png").value());  // as it came
  // A BMP is kept as PNG of the same pixels.
  engine::Texture2D bmpCopy;
  ASSERT_TRUE(bmpCopy.LoadImage(engine::ReadFile(LoadUrlImage::GetLocalPath(bmpUrl)).value()));
  EXPECT_EQ(bmpCopy.width(), 4);
  // The source had three channels, so the decoded copy has full alpha.
  EXPECT_EQ(bmpCopy.GetPixel(1, 1), glm::u8vec4(77, 77, 77, 255));

  // A new start: nothing in memory, the copy on disk.
  LoadUrlImage::ResetForTests();
  // The first half already caused a request, so the check compares the count before and after and
  // does not expect zero.
  const int before = Requests("/img/avatar/42.png");
  answers.clear();
  Loader().LoadSprite(kAvatar, Into(answers), true);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].ok);
  EXPECT_EQ(answers[0].sprite->texture()->width(), 256);
  EXPECT_EQ(Requests("/img/avatar/42.png"), before);
}

TEST_F(LoadUrlImageTest, ADamagedCopyAnswersFalseThenTheDownloadAnswersTrue) {
  const std::string url = "https://img.vorlan.invalid/avatar/7.png";
  // A file that is no image is put where the loader looks for its copy.
  engine::WriteFileAtomic(LoadUrlImage::GetLocalPath(url), "damaged");
  std::vector<Answer> answers;
  Loader().LoadSprite(url, Into(answers), true);
  // The callback runs twice for one call: at once with false for the unreadable copy, then again
  // when the download is done. Callers must therefore not treat the first false as final.
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].ok);
  ASSERT_TRUE(RunUntil([&] { return answers.size() == 2; }));
  EXPECT_TRUE(answers[1].ok);
  EXPECT_EQ(answers[1].sprite->texture()->width(), 16);
  Settle();
  // The download also replaces the damaged file, so the next start finds a good copy.
  EXPECT_EQ(engine::ReadFile(LoadUrlImage::GetLocalPath(url)).value(), engine::ReadFile(root / "img/avatar/7.png").value());
}

TEST_F(LoadUrlImageTest, A404ReachesEveryCallerAndALaterCallTriesAgain) {
  const std::string url = "https://img.vorlan.invalid/avatar/none.png";
  vorlan::testing::LogCapture log;
  std::vector<Answer> answers;
  Loader().LoadSprite(url, Into(answers), true);
  // The joined call has another copy setting, yet it must receive the same failure as the first.
  Loader().LoadSprite(url, Into(answers), false);
  ASSERT_TRUE(RunUntil([&] { return answers.size() == 2; }));
  for (const auto& a : answers) {
    EXPECT_FALSE(a.ok);
    EXPECT_FALSE(a.sprite);
    EXPECT_EQ(a.code, 404);
  }
  EXPECT_TRUE(log.Has("[LoadUrlImage] DownloadImage error HTTP/1.1 404"));
  // A failure is not remembered. The first two calls shared one request and this one sends
  // another, which makes the 2 counted below.
  Loader().LoadSprite(url, Into(answers), false);
  ASSERT_TRUE(RunUntil([&] { return answers.size() == 3; }));
  EXPECT_EQ(Requests("/img/avatar/none.png"), 2);
  Settle();
  EXPECT_FALSE(fs::exists(LoadUrlImage::GetLocalPath(url)));
}

TEST_F(LoadUrlImageTest, BodiesThatAreNotSmallImagesAreRefusedAndNothingIsKept) {
  struct Case {
    const char* path;
    const char* reason;
  };
  // Each row breaks exactly one rule, and the logged reason shows which check refused the body.
  // The server does deliver these files, so the refusal comes from the loader and not from an HTTP
  // error.
  for (const Case& c : {Case{"text.png", "the body is not an image"}, Case{"wide.png", "has a side above 4096"},
                        Case{"big.png", "above the limit of 1048576 bytes"}}) {
    SCOPED_TRACE(c.path);
    const std::string url = std::string("https://img.vorlan.invalid/") + c.path;
    vorlan::testing::LogCapture log;
    std::vector<Answer> answers;
    Loader().LoadSprite(url, Into(answers), true);
    ASSERT_TRUE(RunUntil([&] { return answers.size() == 1; }));
    EXPECT_FALSE(answers[0].ok);
    EXPECT_FALSE(answers[0].sprite);
    EXPECT_TRUE(log.Has("[LoadUrlImage] DownloadImage error ")) << c.reason;
    EXPECT_TRUE(log.Has(c.reason));
    Settle();
    EXPECT_FALSE(fs::exists(LoadUrlImage::GetLocalPath(url)));
  }
  // Checked after the loop, so it covers all three addresses: none may stay in memory, where a
  // later call would be given it as a success.
  EXPECT_EQ(LoadUrlImage::cachedCount(), 0u);
}

}  // namespace
