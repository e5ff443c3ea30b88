/*
 * Answers questions about versions, hotfix folder, channel and log flag from build constants, the
 * preferences store and the platform interface. The hotfix folder is cached as a '#'-separated
 * entry tagged with the package version, which makes an entry from another package stale. Version
 * comparison and the client header build on small parsing and formatting steps.
 */
#include "host/boot/project_config.h"

#include <charconv>
#include <vector>

#include <fmt/format.h>

#include "engine/core/prefs.h"
#include "host/boot/build_info.h"
#include "host/platform/platform_interface.h"

namespace {

// The parts are views into text, which must outlive them. There is at least one part: "" gives one
// empty part, and "1..2" gives "1", "" and "2".
std::vector<std::string_view> Split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find(sep, start);
    if (at == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

struct Version {
  int major = 0, minor = 0, patch = 0;
};

int ParseOrZero(std::string_view part) {
  int value = 0;
  auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  // The whole part has to be a number that fits an int; "", "3b" and too large values count as 0.
  if (ec != std::errc() || ptr != part.data() + part.size()) return 0;
  return value;
}

Version ParseVersion(std::string_view text) {
  auto parts = Split(text, '.');
  if (parts.size() < 3) return {};
  return Version{ParseOrZero(parts[0]), ParseOrZero(parts[1]), ParseOrZero(parts[2])};
}

}  // namespace

std::string ProjectConfig::CLIENT_INPACK_VERSION() { return vorlan::build::kVersion; }

std::string ProjectConfig::CLIENT_CODE_VERSION() {
  return _codeVersion.empty() ? CLIENT_INPACK_VERSION() : _codeVersion;
}
void ProjectConfig::SetCLIENT_CODE_VERSION(std::string_view version) { _codeVersion = version; }

std::string ProjectConfig::REMOTE_HOTFIX_FOLDER() {
  const std::string cached = engine::PlayerPrefs::GetString(RemoteHotfixFolderKey, "");
  if (!cached.empty()) {
    auto parts = Split(cached, '#');
    // With package 1.2.0, "1.2.0#1.2.7#42" gives 1.2.7. With package 1.3.0 the first part differs
    // and the entry is replaced below. The user id is not compared.
    if (parts.size() >= 3 && parts[0] == CLIENT_INPACK_VERSION()) return std::string(parts[1]);
  }
  SetREMOTE_HOTFIX_FOLDER(CLIENT_INPACK_VERSION());
  return CLIENT_INPACK_VERSION();
}

// The folder must not contain '#', because reading splits the entry there.
void ProjectConfig::SetREMOTE_HOTFIX_FOLDER(std::string_view folder) {
  const int userId = engine::PlayerPrefs::GetInt(UserIdForHostKey, 0);
  engine::PlayerPrefs::SetString(RemoteHotfixFolderKey, fmt::format("{0}#{1}#{2}", CLIENT_INPACK_VERSION(), folder, userId));
  engine::PlayerPrefs::Save();
}

bool ProjectConfig::IS_TEST_MODE() { return testMode_; }
void ProjectConfig::SetTestMode(bool testMode) { testMode_ = testMode; }
bool ProjectConfig::IS_LOG_ENABLED() { return Tarrow::PlatformInterface::Instance().GetLogFlag(); }

bool ProjectConfig::IsAbroadVersion() {
  const int channel = Tarrow::PlatformInterface::Instance().GetChannel();
  return channel == 501 || channel == 60 || channel == 61;
}

bool ProjectConfig::IsVersionNewerThan(std::string_view first, std::string_view second) {
  const Version a = ParseVersion(first);
  const Version b = ParseVersion(second);
  // The first differing component decides: 2.0.1 beats 1.9.9 on 2 > 1 alone. Equal versions give
  // false.
  if (a.major != b.major) return a.major > b.major;
  if (a.minor != b.minor) return a.minor > b.minor;
  return a.patch > b.patch;
}

std::string ProjectConfig::GenerateClientHeader(std::string_view versionStr) {
  auto& p = Tarrow::PlatformInterface::Instance();
  // The placeholders are positional, so the argument order must follow the numbers; MCC and MNC
  // share slot {8}.
  return fmt::format("ver(1.0);game(vorlan#C{0}#{1}#{2});device({3}#{4}#{5}#{6});system({7}#{8}#{9})",
                     p.GetChannel(), versionStr, "abroad", p.GetOSName(), p.GetDeviceModel(), "stock",
                     p.GetOSVersion(), p.GetCountry(), p.GetMCC() + p.GetMNC(), p.GetCurrentLanguage());
}

void ProjectConfig::InitBuildInfo() {
  BUILD_TIME = vorlan::build::kBuildTime;
  COMMIT_SHA = vorlan::build::kCommitSha;
}
