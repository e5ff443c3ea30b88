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
  EXPECT_EQ(config->writablePath, (dir.path() / "out/data").lexically_normal());
  EXPECT_EQ(config->GetInt("net.retries"), 3);
  EXPECT_EQ(config->GetStrings("net.ports"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(config->GetString("net.missing", "d"), "d");
  EXPECT_EQ(config->GetInt("app.environment", 9), 9);  // another type reads as the default
}

TEST(ConfigTest, ErrorsNameTheFileAndLine) {
  vorlan::testing::TempDir dir;
  ASSERT_TRUE(engine::WriteFileAtomic(dir / "bad.toml", "[app]\nenvironment = \"x\"\ntest_mode = maybe\n"));
  std::string error;
  EXPECT_FALSE(Config::LoadFile(dir / "bad.toml", &error));
  EXPECT_NE(error.find("bad.toml:3:"), std::string::npos) << error;
  EXPECT_FALSE(Config::LoadFile(dir / "none.toml", &error));
  EXPECT_NE(error.find("none.toml: config file not found"), std::string::npos) << error;
}
