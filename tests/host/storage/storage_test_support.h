/*
 * Points the process-wide paths and configuration at per-test values, then puts a default
 * configuration back. Setup happens in the fixture's constructor, so a derived SetUp() can already
 * open databases. The free functions change the passphrase or a file's raw bytes mid-test.
 */
#pragma once
// Fixture of the storage tests: a temporary writable data directory and a configuration that
// holds a database passphrase.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "engine/core/paths.h"
#include "fixtures/engine_fixture.h"
#include "host/common/config.h"

namespace vorlan::testing {

inline constexpr std::string_view kTestPassphrase = "k3y-For-Tests_0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJK";

// Makes the process configuration hold the passphrase (none when empty) and test mode.
inline void UsePassphrase(std::string_view passphrase) {
  std::string text = "[app]\ntest_mode = true\n";
  // Single quotes make a TOML literal string: backslashes stay as they are, but the passphrase
  // must hold no single quote or newline.
  if (!passphrase.empty()) text += "[storage]\ndatabase_passphrase = '" + std::string(passphrase) + "'\n";
  std::string error;
  auto config = vorlan::Config::Parse(text, "storage-test.toml", &error);
  // A failed assertion returns from this function only; the caller runs on with the previous
  // configuration.
  ASSERT_TRUE(config) << error;
  vorlan::Config::SetCurrent(std::move(*config));
}

inline std::string ReadBytes(const std::filesystem::path& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class StorageTest : public ::testing::Test {
 protected:
  StorageTest() {
    engine::Paths::Configure({dir.path() / "data", dir.path() / "app", dir.path() / "res"});
    UsePassphrase(kTestPassphrase);
  }
  // Runs after a derived fixture's members are destroyed, so they still see the passphrase.
  ~StorageTest() override { vorlan::Config::SetCurrent(vorlan::Config()); }

  // "data" must match the first path given to Configure().
  std::filesystem::path DataFile(const std::string& name) const { return dir.path() / "data" / name; }

  TempDir dir;
  LogCapture log;
};

}  // namespace vorlan::testing
