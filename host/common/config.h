#pragma once
// The deployment configuration: one TOML file ("vorlan.toml"), read once at start.
//
// Core settings are typed fields here; each subsystem reads its own table through the typed
// accessors (e.g. a subsystem settings struct built from Config::Current()). Secrets are read
// like any value but never logged.
//
// Every key the host reads has its type in one schema (config.cpp, kSchema): a file that gives
// a known key a value of another type, or a key of the wrong form, is refused when it loads,
// with the file and the key named. A subsystem that reads a new key adds it there.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <utility>

namespace toml {
inline namespace v3 {
class table;
}
}  // namespace toml

namespace vorlan {

class Config {
 public:
  Config();
  ~Config();
  Config(const Config&);
  Config& operator=(const Config&);
  Config(Config&&) noexcept;
  Config& operator=(Config&&) noexcept;

  // Parses a file. On failure returns nothing and sets *error to a message naming the file and,
  // for syntax errors, the line and column; for a value of the wrong type or form, the key.
  static std::optional<Config> LoadFile(const std::filesystem::path& file, std::string* error);
  static std::optional<Config> Parse(std::string_view text, std::string_view sourceName, std::string* error);

  // The key check shared by the loader and the content tool: exactly `length` printable ASCII
  // characters (space to tilde).
  static bool IsPrintableKey(std::string_view key, std::size_t length);
  static constexpr std::size_t kContentKeyLength = 61;   // content.content_key
  static constexpr std::size_t kCurrencyKeyLength = 32;  // content.currency_key

  // The process-wide configuration (an empty default until SetCurrent).
  static const Config& Current();
  static void SetCurrent(Config config);

  // Lookups by dotted path ("net.signing.secret"); the default when absent or of another type.
  std::string GetString(std::string_view path, std::string_view defaultValue = {}) const;
  std::int64_t GetInt(std::string_view path, std::int64_t defaultValue = 0) const;
  double GetDouble(std::string_view path, double defaultValue = 0.0) const;
  bool GetBool(std::string_view path, bool defaultValue = false) const;
  std::vector<std::string> GetStrings(std::string_view path) const;
  // The string entries of a table, as (key, value) in the table's order.
  std::vector<std::pair<std::string, std::string>> GetStringTable(std::string_view path) const;
  bool Has(std::string_view path) const;

  const toml::table& Table() const;
  const std::filesystem::path& SourceFile() const { return sourceFile_; }

  // Core settings ([paths], [app]).
  std::filesystem::path writablePath;   // paths.writable
  std::filesystem::path appDataPath;    // paths.app_data
  std::filesystem::path resourcesPath;  // paths.resources
  std::string environment = "development";  // app.environment
  bool testMode = false;                // app.test_mode
  bool logEnabled = true;               // app.log_enabled
  std::string packageName = "com.vorlan.islands";  // app.package_name

 private:
  void ReadCore();
  bool Check(std::string_view sourceName, std::string* error) const;
  std::unique_ptr<toml::table> table_;
  std::filesystem::path sourceFile_;
};

}  // namespace vorlan
