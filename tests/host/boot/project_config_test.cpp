/*
 * Checks version comparison, the stored hotfix folder and code version, the client header, and the
 * answers of the Android and default platform interfaces. The fixture opens a preferences file in
 * its own temporary folder, so stored values do not pass between tests. Platform tests steer the
 * Android interface through the fields of a scripted Java bridge. Only the header test installs
 * the shared instance.
 */
#include <gtest/gtest.h>

#include "engine/core/prefs.h"
#include "host/boot/project_config.h"
#include "host/platform/platform_interface.h"
#include "host/platform/scripted_java_bridge.h"
#include "fixtures/engine_fixture.h"

using vorlan::testing::TempDir;

namespace {

class ProjectConfigTest : public ::testing::Test {
 protected:
  ProjectConfigTest() { engine::PlayerPrefs::Open(dir / "prefs.json"); }
  // The installed Android interface refers to a bridge on a test's stack, so it must be dropped
  // before another test can reach it.
  ~ProjectConfigTest() override { Tarrow::PlatformInterface::SetInstance(nullptr); }
  TempDir dir;
};

TEST_F(ProjectConfigTest, IsVersionNewerThanComparesNumbers) {
  struct Case {
    const char* first;
    const char* second;
    bool newer;
  };
  // Parts compare as numbers, so 3.9.0 is older than 3.10.0. Reading x as 0 leaves 2 > 1 to decide
  // 3.x.2 against 3.0.1. A two-part text is not newer even than 0.0.1, and a fourth part gives no
  // advantage.
  const Case cases[] = {
      {"3.23.1", "3.23.0", true}, {"3.23.1", "3.23.1", false}, {"3.9.0", "3.10.0", false},
      {"3.23", "0.0.1", false},   {"4.0.0", "3.99.99", true},  {"3.23.1.9", "3.23.1", false},
      {"3.x.2", "3.0.1", true},   {"", "0.0.0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ProjectConfig::IsVersionNewerThan(c.first, c.second), c.newer) << c.first << " vs " << c.second;
}

TEST_F(ProjectConfigTest, HotfixFolderCacheFollowsThePackageVersion) {
  EXPECT_EQ(ProjectConfig::CLIENT_INPACK_VERSION(), "3.23.1");
  engine::PlayerPrefs::SetInt("UserIdForHost", 42);
  // This record holds neither 3.23.1 nor user 42, so the read answers with the package version and
  // rewrites all three fields, the last from UserIdForHost.
  engine::PlayerPrefs::SetString("RemoteHotfixFolder", "3.22.0#x#7");
  EXPECT_EQ(ProjectConfig::REMOTE_HOTFIX_FOLDER(), "3.23.1");
  EXPECT_EQ(engine::PlayerPrefs::GetString("RemoteHotfixFolder"), "3.23.1#3.23.1#42");

  ProjectConfig::SetREMOTE_HOTFIX_FOLDER("gray_7");
  engine::PlayerPrefs::Open(dir / "prefs.json");  // written at once
  EXPECT_EQ(ProjectConfig::REMOTE_HOTFIX_FOLDER(), "gray_7");

  engine::PlayerPrefs::SetString("RemoteHotfixFolder", "no-separators");
  EXPECT_EQ(ProjectConfig::REMOTE_HOTFIX_FOLDER(), "3.23.1");
}

TEST_F(ProjectConfigTest, CodeVersionFallsBackToPackageVersion) {
  ProjectConfig::SetCLIENT_CODE_VERSION("3.23.5");
  EXPECT_EQ(ProjectConfig::CLIENT_CODE_VERSION(), "3.23.5");
  ProjectConfig::SetCLIENT_CODE_VERSION("");
  EXPECT_EQ(ProjectConfig::CLIENT_CODE_VERSION(), "3.23.1");
}

TEST_F(ProjectConfigTest, ClientHeaderOnAndroidWithoutSim) {
  Tarrow::Java::ScriptedBridge bridge;
  bridge.platformClass.osVersion = "13";
  bridge.platformClass.country = "DE";
  bridge.platformClass.language = "de";
  Tarrow::PlatformInterface::SetInstance(std::make_unique<Tarrow::PlatformInterfaceAndroid>(bridge));
  const std::string header = ProjectConfig::GenerateClientHeader("3.23.1");
  const std::string model = Tarrow::PlatformInterface::Instance().GetDeviceModel();
  EXPECT_EQ(header, "ver(1.0);game(vorlan#C60#3.23.1#abroad);device(Android#" + model + "#stock#13);system(DE##de)");
  // The bridge is read again for the next header, so the codes appear without a new instance,
  // joined as 262 + 01 = 26201.
  bridge.platformClass.mcc = "262";
  bridge.platformClass.mnc = "01";
  EXPECT_NE(ProjectConfig::GenerateClientHeader("1").find("system(DE#26201#de)"), std::string::npos);
  EXPECT_TRUE(ProjectConfig::IsAbroadVersion());
}

TEST_F(ProjectConfigTest, ChannelRulesAndLogFlag) {
  Tarrow::Java::ScriptedBridge bridge;
  Tarrow::PlatformInterfaceAndroid android(bridge);
  struct Case {
    const char* package;
    int channel;
  };
  // The ending of the package name decides, so an inner "amazon" still gives 60. One object
  // answers for all rows, which shows that the channel is not cached.
  for (const Case& c : {Case{"com.vorlan.islands", 60}, Case{"com.vorlan.islands.offical", 100},
                        Case{"com.vorlan.islands.amazon", 501}, Case{"com.vorlan.offical.amazon", 501},
                        Case{"com.vorlan.amazon.x", 60}}) {
    bridge.currentActivity.package = c.package;
    EXPECT_EQ(android.GetChannel(), c.channel) << c.package;
  }
  EXPECT_FALSE(android.GetLogFlag());  // no meta-data key
  bridge.platformClass.metaValues["dorvik.log.enable"] = "TRUE";
  EXPECT_FALSE(android.GetLogFlag());  // read once per process
  EXPECT_EQ(bridge.platformClass.metaReads, 1);

  // The cached flag belongs to the object, so a new one reads the key again. TRUE in capitals
  // counts, yes does not.
  Tarrow::PlatformInterfaceAndroid fresh(bridge);
  EXPECT_TRUE(fresh.GetLogFlag());
  bridge.platformClass.metaValues["dorvik.log.enable"] = "yes";
  Tarrow::PlatformInterfaceAndroid notBoolean(bridge);
  EXPECT_FALSE(notBoolean.GetLogFlag());

  Tarrow::PlatformInterface desktop;
  EXPECT_TRUE(desktop.GetLogFlag());
  EXPECT_EQ(desktop.GetChannel(), 60);
  EXPECT_EQ(desktop.GetATTStatus(), 3);
  // Starting from 0 shows that the callback ran before the request returned.
  int status = 0;
  desktop.RequestATTPermission([&](int s) { status = s; });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(desktop.GenerateUUID().size(), 36u);
}

class LocalIPProbe : public Tarrow::PlatformInterface {
 public:
  using PlatformInterface::PickLocalIP;
};

TEST_F(ProjectConfigTest, LocalIPIsTheLastNonLoopbackAddress) {
  vorlan::testing::LogCapture log;
  EXPECT_EQ(LocalIPProbe::PickLocalIP({"127.0.0.1", "192.168.1.20", "10.0.0.7"}), "10.0.0.7");
  EXPECT_EQ(log.Count("GetLocalIP:"), 3);
  EXPECT_EQ(LocalIPProbe::PickLocalIP({"127.0.0.1"}), "");
}

}  // namespace
