#pragma once
// Fixtures of the error monitor tests: a player with a fresh preferences store, the BI token
// setting, the sample's restart window template, a platform with fixed answers, and record
// helpers.
#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/ui/ui_components.h"
#include "fixtures/engine_fixture.h"
#include "host/boot/force_restart_window.h"
#include "host/boot/project_config.h"
#include "host/common/config.h"
#include "host/diagnostics/cs_error_monitor.h"
#include "host/platform/platform_interface.h"

namespace monitor_test {

class FixedPlatform : public Tarrow::PlatformInterface {
 public:
  std::int32_t GetChannel() override { return 501; }
  std::string GetOSName() override { return "Android"; }
  std::string GetOSVersion() override { return "Android OS 13 / API-33"; }
  std::string GetDeviceModel() override { return "Pixel \"7\"\\Pro"; }
};

class MonitorTest : public vorlan::testing::EngineTest {
 protected:
  MonitorTest() {
    engine::Log::SetStderr(false);
    UseSettings("");
    Tarrow::PlatformInterface::SetInstance(std::make_unique<FixedPlatform>());
    engine::RegisterUiComponents();
    RegisterStartupUiComponents();
    RegisterDiagnosticsComponents();
    std::filesystem::create_directories(dir / "res" / "UI");
    std::filesystem::copy_file(std::filesystem::path(VORLAN_SOURCE_DIR) / "sample/resources/UI/ForceRestartWindow.json",
                               dir / "res" / "UI" / "ForceRestartWindow.json");
  }
  ~MonitorTest() override {
    if (monitorObject) engine::Object::DestroyImmediate(monitorObject.Get());
    Tarrow::PlatformInterface::SetInstance(nullptr);
    vorlan::Config::SetCurrent(vorlan::Config());
    engine::Log::SetStderr(true);
  }

  // The [diagnostics] table: the test token and the given lines (read by the next Init).
  static void UseSettings(const std::string& lines) {
    std::string error;
    auto config = vorlan::Config::Parse("[diagnostics]\nbi_token = \"5e3a9c\"\n" + lines, "test.toml", &error);
    EXPECT_TRUE(config) << error;
    if (config) vorlan::Config::SetCurrent(*config);
  }

  CSErrorMonitor* StartMonitor() {
    engine::SceneObject* object = engine::SceneObject::Create("Monitor");
    monitorObject = object;
    CSErrorMonitor* monitor = object->AddComponent<CSErrorMonitor>();
    EXPECT_EQ(CSErrorMonitor::Instance(), monitor);
    monitor->Init();
    return monitor;
  }
  // Simulates a kill: the monitor goes away without another frame.
  void DropMonitor() {
    engine::Object::DestroyImmediate(monitorObject.Get());
    monitorObject.Reset();
  }

  engine::Ref<engine::SceneObject> monitorObject;
};

// The members of a record (it is a JSON object of strings).
inline rapidjson::Document ParseRecord(const std::string& record) {
  rapidjson::Document doc;
  doc.Parse(record.c_str());
  EXPECT_FALSE(doc.HasParseError()) << record;
  EXPECT_TRUE(doc.IsObject()) << record;
  return doc;
}

inline std::string Member(const std::string& record, const char* name) {
  rapidjson::Document doc = ParseRecord(record);
  if (!doc.IsObject() || !doc.HasMember(name)) return "<absent>";
  return doc[name].GetString();
}

// The records of the queue, in order.
inline std::vector<std::string> Records(const CSErrorMonitor& monitor) {
  std::vector<std::string> out;
  for (const ReqData& request : monitor.QueuedRequests())
    for (const std::string& record : request.messageList) out.push_back(record);
  return out;
}

// The "****" items of a msg member.
inline std::vector<std::string> Items(const std::string& msg) {
  std::vector<std::string> items;
  const std::string mark = "****\n";
  std::size_t at = msg.find(mark);
  while (at != std::string::npos) {
    const std::size_t next = msg.find(mark, at + mark.size());
    items.push_back(msg.substr(at + mark.size(), (next == std::string::npos ? msg.size() : next) - at - mark.size()));
    at = next;
  }
  return items;
}

}  // namespace monitor_test
