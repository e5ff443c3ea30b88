#include "host/common/config.h"

#include <toml++/toml.h>

#include <fstream>
#include <sstream>

namespace vorlan {
namespace {
Config& CurrentSlot() {
  static Config config;
  return config;
}

std::filesystem::path Resolve(const std::filesystem::path& base, const std::string& value) {
  if (value.empty()) return {};
  std::filesystem::path p(value);
  if (p.is_relative() && !base.empty()) p = base / p;
  return p.lexically_normal();
}
}  // namespace

Config::Config() : table_(std::make_unique<toml::table>()) {}
Config::~Config() = default;
Config::Config(const Config& o) : table_(std::make_unique<toml::table>(*o.table_)), sourceFile_(o.sourceFile_) {
  writablePath = o.writablePath;
  appDataPath = o.appDataPath;
  resourcesPath = o.resourcesPath;
  environment = o.environment;
  testMode = o.testMode;
  logEnabled = o.logEnabled;
  packageName = o.packageName;
}
Config& Config::operator=(const Config& o) {
  if (this != &o) {
    Config copy(o);
    *this = std::move(copy);
  }
  return *this;
}
Config::Config(Config&&) noexcept = default;
Config& Config::operator=(Config&&) noexcept = default;

std::optional<Config> Config::Parse(std::string_view text, std::string_view sourceName, std::string* error) {
  Config config;
  try {
    *config.table_ = toml::parse(text, sourceName);
  } catch (const toml::parse_error& e) {
    if (error) {
      std::ostringstream msg;
      msg << sourceName << ":" << e.source().begin.line << ":" << e.source().begin.column << ": "
          << e.description();
      *error = msg.str();
    }
    return std::nullopt;
  }
  config.ReadCore();
  return config;
}

std::optional<Config> Config::LoadFile(const std::filesystem::path& file, std::string* error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    if (error) *error = file.string() + ": config file not found";
    return std::nullopt;
  }
  std::ostringstream buf;
  {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      if (error) *error = file.string() + ": cannot read config file";
      return std::nullopt;
    }
    buf << in.rdbuf();
  }
  auto config = Parse(buf.str(), file.string(), error);
  if (!config) return std::nullopt;
  config->sourceFile_ = std::filesystem::absolute(file);
  config->ReadCore();
  return config;
}

void Config::ReadCore() {
  const auto base = sourceFile_.empty() ? std::filesystem::path{} : sourceFile_.parent_path();
  writablePath = Resolve(base, GetString("paths.writable"));
  appDataPath = Resolve(base, GetString("paths.app_data"));
  resourcesPath = Resolve(base, GetString("paths.resources"));
  environment = GetString("app.environment", "development");
  testMode = GetBool("app.test_mode", true);
  logEnabled = GetBool("app.log_enabled", true);
  packageName = GetString("app.package_name", "com.vorlan.islands");
}

const Config& Config::Current() { return CurrentSlot(); }
void Config::SetCurrent(Config config) { CurrentSlot() = std::move(config); }

const toml::table& Config::Table() const { return *table_; }

bool Config::Has(std::string_view path) const { return static_cast<bool>(table_->at_path(path)); }

std::string Config::GetString(std::string_view path, std::string_view d) const {
  if (auto v = table_->at_path(path).value<std::string>()) return *v;
  return std::string(d);
}
std::int64_t Config::GetInt(std::string_view path, std::int64_t d) const {
  return table_->at_path(path).value<std::int64_t>().value_or(d);
}
double Config::GetDouble(std::string_view path, double d) const {
  return table_->at_path(path).value<double>().value_or(d);
}
bool Config::GetBool(std::string_view path, bool d) const {
  return table_->at_path(path).value<bool>().value_or(d);
}
std::vector<std::string> Config::GetStrings(std::string_view path) const {
  std::vector<std::string> out;
  if (const auto* arr = table_->at_path(path).as_array()) {
    for (const auto& item : *arr)
      if (auto s = item.value<std::string>()) out.push_back(*s);
  }
  return out;
}

}  // namespace vorlan
