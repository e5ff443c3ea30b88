/*
 * Turns TOML text into a checked settings object. Loading a file reads its bytes, parses them,
 * compares the known keys with a schema of expected types and copies the core settings into plain
 * fields; the other settings stay in the table and are looked up by dotted path, with the caller's
 * default when absent. A file load fills the core fields twice, because relative paths can be
 * joined to the file's folder only once its location is recorded. One process-wide object,
 * replaced as a whole, holds the current settings.
 */
#include "host/common/config.h"

#include <toml++/toml.h>

#include <fmt/format.h>

#include <fstream>
#include <sstream>

namespace vorlan {
namespace {
// Built on first use, so Current() works before any SetCurrent and then refers to an empty table,
// for which the getters give their defaults.
Config& CurrentSlot() {
  static Config config;
  return config;
}

enum class Kind { Table, String, Integer, Boolean, StringArray, TableOfStringArrays, TableOfStrings };

struct KeySpec {
  std::string_view path;
  Kind kind;
  // Set this only on String entries: Check reads the value as a string whenever the length is not
  // zero.
  std::size_t keyLength = 0;  // a printable key of exactly this length (0: any string)
};

// Every key the host and its tools read, with its type.
constexpr KeySpec kSchema[] = {
    {"app", Kind::Table},
    {"app.environment", Kind::String},
    {"app.test_mode", Kind::Boolean},
    {"app.log_enabled", Kind::Boolean},
    {"app.package_name", Kind::String},
    {"paths", Kind::Table},
    {"paths.writable", Kind::String},
    {"paths.app_data", Kind::String},
    {"paths.resources", Kind::String},
    {"content", Kind::Table},
    {"content.content_key", Kind::String, Config::kContentKeyLength},
    {"content.currency_key", Kind::String, Config::kCurrencyKeyLength},
    {"content.remote_load_path_prefix", Kind::String},
    {"content.request_retries", Kind::Integer},
    {"content.connect_timeout_ms", Kind::Integer},
    {"content.request_timeout_ms", Kind::Integer},
    {"net", Kind::Table},
    {"net.signing_secret", Kind::String},
    {"net.http_key_label", Kind::String},
    {"net.udp_key_label", Kind::String},
    {"net.urls", Kind::Table},
    {"net.urls.test_domain", Kind::String},
    {"net.urls.staging_api", Kind::String},
    {"net.urls.test_hotfix_cdn", Kind::String},
    {"net.urls.test_sign_on", Kind::String},
    {"net.urls.test_analytics", Kind::String},
    {"net.urls.test_control", Kind::String},
    {"net.urls.production", Kind::TableOfStringArrays},
    {"net.urls.override", Kind::TableOfStringArrays},
    {"net.devserver", Kind::Table},
    {"net.devserver.max_clock_skew_seconds", Kind::Integer},
    {"net.devserver.gray_rcode", Kind::String},
    {"net.devserver.gray_folder", Kind::String},
    {"net.devserver.sandbox_events_max", Kind::Integer},
    {"storage", Kind::Table},
    {"storage.database_passphrase", Kind::String},
    {"diagnostics", Kind::Table},
    {"diagnostics.bi_token", Kind::String},
    {"diagnostics.low_memory_limit_mb", Kind::Integer},
    {"lua", Kind::Table},
    {"lua.remote_code", Kind::Table},
    {"lua.remote_code.store_url", Kind::String},
    {"lua.remote_code.source_dir", Kind::String},
    {"lua.remote_code.max_archive_bytes", Kind::Integer},
    {"lua.remote_code.max_unpacked_bytes", Kind::Integer},
    {"lua.remote_code.max_entries", Kind::Integer},
    {"sandbox", Kind::Table},
    {"sandbox.enabled", Kind::Boolean},
    {"sandbox.ad_show_failure", Kind::String},
    {"sandbox.ad_network", Kind::String},
    {"sandbox.products", Kind::StringArray},
    {"sandbox.failing_products", Kind::StringArray},
    {"sandbox.signing_key", Kind::String},
    {"sandbox.player_id", Kind::String},
    {"sandbox.player_name", Kind::String},
    {"sandbox.player_email", Kind::String},
    {"sandbox.analytics_file", Kind::String},
    {"sandbox.referrer_code", Kind::Integer},
    {"sandbox.referrer_text", Kind::String},
    {"sandbox.unread_messages", Kind::Integer},
    {"sandbox.events_url", Kind::String},
    {"sandbox.events_poll_ms", Kind::Integer},
    {"audio", Kind::Table},
    {"audio.driver", Kind::String},
    {"audio.device", Kind::String},
    {"audio.frequency", Kind::Integer},
    {"ui", Kind::Table},
    {"ui.remote_image_max_mb", Kind::Integer},
    {"ui.remote_image_redirect", Kind::TableOfStrings},
    {"autotest", Kind::Table},
    {"autotest.port", Kind::Integer},
    {"autotest.bind", Kind::String},
    {"autotest.allowed_origins", Kind::StringArray},
    {"autotest.max_body_bytes", Kind::Integer},
    {"autotest.answer_timeout_ms", Kind::Integer},
    {"display", Kind::Table},
    {"display.width", Kind::Integer},
    {"display.height", Kind::Integer},
    {"ui", Kind::Table},
    {"ui.font_dirs", Kind::StringArray},
    {"ui.fallback_fonts", Kind::TableOfStringArrays},
};

// Completes the phrase "must be ..." in Check's message. The switch has no default, so a compiler
// that warns about unhandled enumerators points here when Kind grows.
std::string_view KindName(Kind kind) {
  switch (kind) {
    case Kind::Table: return "a table";
    case Kind::String: return "a string";
    case Kind::Integer: return "an integer";
    case Kind::Boolean: return "a boolean (true or false)";
    case Kind::StringArray: return "an array of strings";
    case Kind::TableOfStringArrays: return "a table of arrays of strings";
    case Kind::TableOfStrings: return "a table of strings";
  }
  return "?";
}

// The other half of the message, "not ...". It names what was found, including TOML types the
// schema never asks for, such as dates.
std::string_view NodeTypeName(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table: return "a table";
    case toml::node_type::array: return "an array";
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a floating-point number";
    case toml::node_type::boolean: return "a boolean";
    case toml::node_type::date: return "a date";
    case toml::node_type::time: return "a time";
    case toml::node_type::date_time: return "a date-time";
    case toml::node_type::none: break;
  }
  return "nothing";
}

bool IsStringArray(const toml::node& node) {
  const toml::array* array = node.as_array();
  if (!array) return false;
  // An empty array passes, since no element contradicts the type; one element of another type
  // refuses the whole array.
  for (const auto& item : *array)
    if (!item.is_string()) return false;
  return true;
}

// Compares exact TOML types without conversion: 5.0 is not an integer and "true" in quotes is not
// a boolean. The two table kinds also look at each value, and an empty table passes.
bool HasKind(const toml::node& node, Kind kind) {
  switch (kind) {
    case Kind::Table: return node.is_table();
    case Kind::String: return node.is_string();
    case Kind::Integer: return node.is_integer();
    case Kind::Boolean: return node.is_boolean();
    case Kind::StringArray: return IsStringArray(node);
    case Kind::TableOfStringArrays: {
      const toml::table* table = node.as_table();
      if (!table) return false;
      for (const auto& [key, value] : *table)
        if (!IsStringArray(value)) return false;
      return true;
    }
    case Kind::TableOfStrings: {
      const toml::table* table = node.as_table();
      if (!table) return false;
      for (const auto& [key, value] : *table)
        if (!value.is_string()) return false;
      return true;
    }
  }
  return false;
}

std::filesystem::path Resolve(const std::filesystem::path& base, const std::string& value) {
  // An unset path stays empty; joining it would turn "not configured" into the config file's own
  // folder.
  if (value.empty()) return {};
  std::filesystem::path p(value);
  // Without a base, as when text is parsed without a file, a relative path stays relative.
  if (p.is_relative() && !base.empty()) p = base / p;
  // Normalizing works on the text alone and needs nothing on disk: base "/etc/app" with "../data"
  // gives "/etc/data".
  return p.lexically_normal();
}
}  // namespace

// The getters dereference table_ without a check, so a new Config starts with an empty table, not
// a null one.
Config::Config() : table_(std::make_unique<toml::table>()) {}
Config::~Config() = default;
// The table is held by pointer and is cloned here, so the copies share nothing. The fields are
// copied by hand: a new member must be added to this constructor, or copies silently lose it. The
// source must not be a moved-from Config, whose table pointer is null.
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
    // The full copy is made first and then moved in, so an exception while copying leaves this
    // object as it was.
    Config copy(o);
    *this = std::move(copy);
  }
  return *this;
}
Config::Config(Config&&) noexcept = default;
Config& Config::operator=(Config&&) noexcept = default;

// Gives a Config only if both the syntax and the schema check pass. On failure error, when not
// null, holds the message. sourceName only labels messages here; it does not become the base for
// relative paths.
std::optional<Config> Config::Parse(std::string_view text, std::string_view sourceName, std::string* error) {
  Config config;
  try {
    *config.table_ = toml::parse(text, sourceName);
  } catch (const toml::parse_error& e) {
    if (error) {
      std::ostringstream msg;
      // Forms "name:line:column: description", with the position where the parser's error region
      // begins.
      msg << sourceName << ":" << e.source().begin.line << ":" << e.source().begin.column << ": "
          << e.description();
      *error = msg.str();
    }
    return std::nullopt;
  }
  if (!config.Check(sourceName, error)) return std::nullopt;
  // Runs after Check, so a core key of the wrong type has already been refused and cannot quietly
  // turn into its default.
  config.ReadCore();
  return config;
}

bool Config::IsPrintableKey(std::string_view key, std::size_t length) {
  if (key.size() != length) return false;
  for (char c : key)
    if (c < ' ' || c > '~') return false;
  return true;
}

// Walks the schema, not the document, and stops at the first problem. A key the schema does not
// list is therefore not reported, so a misspelt name passes and its setting takes the default.
bool Config::Check(std::string_view sourceName, std::string* error) const {
  for (const KeySpec& spec : kSchema) {
    const toml::node* node = table_->at_path(spec.path).node();
    // Absent keys are fine. The schema's table entries matter for this reason: if "app" were a
    // string, "app.environment" would simply not be found, and only the entry "app" reports the
    // mistake.
    if (!node) continue;
    std::string problem;
    if (!HasKind(*node, spec.kind)) {
      problem = fmt::format("must be {}, not {}", KindName(spec.kind), NodeTypeName(*node));
    } else if (spec.keyLength > 0 && !IsPrintableKey(**node->as_string(), spec.keyLength)) {
      // The value is a secret: only its length is reported.
      problem = fmt::format("must be {} printable ASCII characters (has {})", spec.keyLength,
                            node->as_string()->get().size());
    }
    if (problem.empty()) continue;
    if (error) *error = fmt::format("{}: {} {}", sourceName, spec.path, problem);
    return false;
  }
  return true;
}

std::optional<Config> Config::LoadFile(const std::filesystem::path& file, std::string* error) {
  std::error_code ec;
  // The error_code form reports a file system error as false instead of throwing, so a missing
  // path, a folder and an unreadable parent all give this message.
  if (!std::filesystem::is_regular_file(file, ec)) {
    if (error) *error = file.string() + ": config file not found";
    return std::nullopt;
  }
  std::ostringstream buf;
  {
    // Binary mode passes the bytes to the parser without newline translation. The inner scope
    // closes the file before parsing starts.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      if (error) *error = file.string() + ": cannot read config file";
      return std::nullopt;
    }
    // An empty file leaves the buffer empty, which is valid TOML and yields a Config of defaults.
    buf << in.rdbuf();
  }
  auto config = Parse(buf.str(), file.string(), error);
  if (!config) return std::nullopt;
  // Made absolute so that the base folder does not depend on later changes of the working
  // directory.
  config->sourceFile_ = std::filesystem::absolute(file);
  // Parse filled the fields while sourceFile_ was still empty. For "/opt/a/host.toml" with
  // paths.writable "data", writablePath changes here from "data" to "/opt/a/data".
  config->ReadCore();
  return config;
}

void Config::ReadCore() {
  // The fields are snapshots of the table, and this is where they get their defaults; it can be
  // repeated, since each call overwrites all of them.
  const auto base = sourceFile_.empty() ? std::filesystem::path{} : sourceFile_.parent_path();
  writablePath = Resolve(base, GetString("paths.writable"));
  appDataPath = Resolve(base, GetString("paths.app_data"));
  resourcesPath = Resolve(base, GetString("paths.resources"));
  environment = GetString("app.environment", "development");
  testMode = GetBool("app.test_mode", false);
  logEnabled = GetBool("app.log_enabled", true);
  packageName = GetString("app.package_name", "com.vorlan.islands");
}

const Config& Config::Current() { return CurrentSlot(); }
// Replaces the contents in place: a reference from Current() then shows the new settings, but one
// from Table() must not be kept across this call. No lock is taken, so callers must keep it apart
// from concurrent readers.
void Config::SetCurrent(Config config) { CurrentSlot() = std::move(config); }

const toml::table& Config::Table() const { return *table_; }

// True for a node of any type, tables included, so it does not promise that a particular getter
// will find a value.
bool Config::Has(std::string_view path) const { return static_cast<bool>(table_->at_path(path)); }

std::string Config::GetString(std::string_view path, std::string_view d) const {
  // A value that is not a string gives the default too, which matters for paths outside the
  // schema, whose types Check does not test.
  if (auto v = table_->at_path(path).value<std::string>()) return *v;
  return std::string(d);
}
std::int64_t Config::GetInt(std::string_view path, std::int64_t d) const {
  return table_->at_path(path).value<std::int64_t>().value_or(d);
}
double Config::GetDouble(std::string_view path, double d) const {
  // The toml++ conversion also accepts an integer, so a setting written as 5 reads as 5.0.
  return table_->at_path(path).value<double>().value_or(d);
}
bool Config::GetBool(std::string_view path, bool d) const {
  return table_->at_path(path).value<bool>().value_or(d);
}
std::vector<std::string> Config::GetStrings(std::string_view path) const {
  std::vector<std::string> out;
  if (const auto* arr = table_->at_path(path).as_array()) {
    // Keeps the array's order and skips elements that are not strings. A missing path, or one that
    // is not an array, gives an empty list.
    for (const auto& item : *arr)
      if (auto s = item.value<std::string>()) out.push_back(*s);
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> Config::GetStringTable(std::string_view path) const {
  std::vector<std::pair<std::string, std::string>> out;
  if (const auto* table = table_->at_path(path).as_table()) {
    // toml++ keeps tables sorted by key, so the pairs come in key order and not in the order of
    // the file. Values that are not strings are left out.
    for (const auto& [key, value] : *table)
      if (auto s = value.value<std::string>()) out.emplace_back(std::string(key.str()), *s);
  }
  return out;
}

}  // namespace vorlan
