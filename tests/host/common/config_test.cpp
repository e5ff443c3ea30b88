/*
 * Checks how TOML text becomes a Config. Known keys fill typed fields such as environment and
 * testMode, and values are also read by dotted path with a default. LoadFile reads a file, while
 * Parse takes the text and a name directly. Both give an empty result on failure and put the
 * reason into the error string.
 */
#include <gtest/gtest.h>

#include "engine/core/file_util.h"
#include "host/common/config.h"
#include "fixtures/engine_fixture.h"

using vorlan::Config;

TEST(ConfigTest, ReadsTypedValuesAndResolvesPathsAgainstTheFile) {
  vorlan::testing::TempDir dir;
  ASSERT_TRUE(engine::WriteFileAtomic(dir / "vorlan.toml", R"(
[app]
environment = "staging"
test_mode = false
[paths]
writable = "out/data"
[net]
ports = ["a", "b"]
retries = 3
)"));
  std::string error;
  auto config = Config::LoadFile(dir / "vorlan.toml", &error);
  ASSERT_TRUE(config) << error;
  EXPECT_EQ(config->environment, "staging");
  EXPECT_FALSE(config->testMode);
  // A relative path is joined to the folder of the configuration file, not to the working
  // directory.
  EXPECT_EQ(config->writablePath, (dir.path() / "out/data").lexically_normal());
  // This key has no field of its own and is still reachable by its path.
  EXPECT_EQ(config->GetInt("net.retries"), 3);
  EXPECT_EQ(config->GetStrings("net.ports"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(config->GetString("net.missing", "d"), "d");
  EXPECT_EQ(config->GetInt("app.environment", 9), 9);  // another type reads as the default
}

TEST(ConfigTest, ErrorsNameTheFileAndLine) {
  vorlan::testing::TempDir dir;
  // The bare word maybe is not a TOML value and stands on the third line, which the message must
  // name.
  ASSERT_TRUE(engine::WriteFileAtomic(dir / "bad.toml", "[app]\nenvironment = \"x\"\ntest_mode = maybe\n"));
  std::string error;
  EXPECT_FALSE(Config::LoadFile(dir / "bad.toml", &error));
  EXPECT_NE(error.find("bad.toml:3:"), std::string::npos) << error;
  // A missing file is a failure too, not a configuration made of defaults.
  EXPECT_FALSE(Config::LoadFile(dir / "none.toml", &error));
  EXPECT_NE(error.find("none.toml: config file not found"), std::string::npos) << error;
}

TEST(ConfigTest, AbsentTestModeMeansAReleaseBuild) {
  std::string error;
  auto config = Config::Parse("[app]\nenvironment = \"production\"\n", "release.toml", &error);
  ASSERT_TRUE(config) << error;
  // The two flags default in opposite directions: test mode is off and logging is on unless the
  // text says otherwise.
  EXPECT_FALSE(config->testMode);
  EXPECT_TRUE(config->logEnabled);
}

// A known key of another type or form is one error naming the file and the key, never a default.
TEST(ConfigTest, WrongTypesAndMalformedKeysAreRefusedNamingFileAndKey) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // Values are not converted: 1 does not pass for true, and 1.5 is not cut to 1. The last row has
  // the right length, 31 printable characters plus a newline, so only the check for printable
  // characters can refuse it, and the message still says 32.
  const Case cases[] = {
      {"[app]\ntest_mode = \"yes\"\n", "app.test_mode must be a boolean (true or false), not a string"},
      {"[app]\nlog_enabled = 1\n", "app.log_enabled must be a boolean (true or false), not an integer"},
      {"[app]\nenvironment = true\n", "app.environment must be a string, not a boolean"},
      {"[paths]\nwritable = [\"a\"]\n", "paths.writable must be a string, not an array"},
      {"[content]\nrequest_retries = \"2\"\n", "content.request_retries must be an integer, not a string"},
      {"[content]\nconnect_timeout_ms = 1.5\n", "content.connect_timeout_ms must be an integer, not a floating-point"},
      {"[net.devserver]\nmax_clock_skew_seconds = false\n", "net.devserver.max_clock_skew_seconds must be an integer"},
      {"app = 3\n", "app must be a table, not an integer"},
      {"[net.urls.override]\nBL = \"http://127.0.0.1:1\"\n", "net.urls.override must be a table of arrays of strings"},
      {"[net.urls.production]\nBL = [1]\n", "net.urls.production must be a table of arrays of strings"},
      {"[content]\ncontent_key = \"short\"\n", "content.content_key must be 61 printable ASCII characters (has 5)"},
      {"[content]\ncurrency_key = \"0123456789abcdef0123456789abcdef0\"\n",
       "content.currency_key must be 32 printable ASCII characters (has 33)"},
      {"[content]\ncurrency_key = \"0123456789abcdef0123456789abcde\\n\"\n",
       "content.currency_key must be 32 printable ASCII characters (has 32)"},
  };
  vorlan::testing::TempDir dir;
  for (const Case& c : cases) {
    ASSERT_TRUE(engine::WriteFileAtomic(dir / "typed.toml", c.text));
    std::string error;
    EXPECT_FALSE(Config::LoadFile(dir / "typed.toml", &error)) << c.text;
    // The key follows the path directly, without a line number, unlike the syntax error above. The
    // search is for a part of the message, so a row may give only its beginning.
    EXPECT_NE(error.find((dir / "typed.toml").string() + ": " + c.expected), std::string::npos)
        << c.text << " gave: " << error;
  }
}

TEST(ConfigTest, TheExampleConfigurationLoads) {
  std::string error;
  auto config = Config::LoadFile(VORLAN_SOURCE_DIR "/vorlan.example.toml", &error);
  ASSERT_TRUE(config) << error;
  // A configuration without keys also loads, as the production text above shows, so loading alone
  // would not prove that the example has usable ones.
  EXPECT_TRUE(Config::IsPrintableKey(config->GetString("content.content_key"), Config::kContentKeyLength));
  EXPECT_TRUE(Config::IsPrintableKey(config->GetString("content.currency_key"), Config::kCurrencyKeyLength));
}
