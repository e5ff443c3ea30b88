#pragma once
// The preferences store: integers, floats and strings by key, persisted as one JSON file under
// the writable data directory. Main thread only.
//
// Every save writes atomically (temporary file and rename). A damaged file is moved aside to
// "<file>.damaged" with one warning, and the store starts empty. Opening removes the temporary
// files of saves that never finished (a process killed mid-save).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

class PlayerPrefs {
 public:
  // (Re)opens the store from a file, dropping what was in memory without saving it.
  // With no path, uses "prefs.json" in the writable data directory.
  static void Open(const std::filesystem::path& file = {});
  static const std::filesystem::path& File();

  static bool HasKey(std::string_view key);
  static void DeleteKey(std::string_view key);
  static void DeleteAll();

  static std::int32_t GetInt(std::string_view key, std::int32_t defaultValue = 0);
  static float GetFloat(std::string_view key, float defaultValue = 0.0f);
  static std::string GetString(std::string_view key, std::string_view defaultValue = {});
  static void SetInt(std::string_view key, std::int32_t value);
  static void SetFloat(std::string_view key, float value);
  static void SetString(std::string_view key, std::string_view value);

  // Writes the store when it has unsaved changes. Returns false when the write failed.
  static bool Save();
  static bool Dirty();
};

}  // namespace engine
