/*
 * Maps log types and levels to and from their names, filters events by mask, and turns the rest
 * into lines for the host's callback. Write joins the parts: Enabled tests atomics without the
 * lock, FormatLogContent builds the JSON, FormatLogLine puts type, level and time before it, and
 * the callback then runs under the mutex. SetOutput takes that same mutex, while SetMask only
 * stores atomics and so does not wait for a running callback.
 */
#include "netlib/src/log_output.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>

#include "netlib/src/header_line.h"

namespace netlib {
namespace {

// Indexed by enum value in both directions, so the order must match the enums in netlib.h.
constexpr const char* kTypeNames[] = {"Domain", "Channel", "Request", "State"};
constexpr const char* kLevelNames[] = {"Debug", "Info", "Warn", "Error", "Fatal"};

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Bit n stands for the type with value n: "Channel|State" gives 2 + 8 = 10. "All" counts only when
// it stands alone, and an empty piece, as after a trailing comma, fails the whole text.
std::optional<uint32_t> TypeBitsFromNames(std::string_view names) {
  if (EqualsIgnoreCase(names, "All")) return 0xF;
  uint32_t bits = 0;
  while (true) {
    size_t end = names.find_first_of("|,");
    auto type = LogTypeFromName(names.substr(0, end));
    if (!type) return std::nullopt;
    bits |= 1u << *type;
    if (end == std::string_view::npos) return bits;
    names.remove_prefix(end + 1);
  }
}

}  // namespace

std::optional<netlib_log_type> LogTypeFromName(std::string_view name) {
  for (int i = 0; i < 4; ++i) {
    if (name == kTypeNames[i]) return static_cast<netlib_log_type>(i);
  }
  return std::nullopt;
}

std::optional<netlib_log_level> LogLevelFromName(std::string_view name) {
  for (int i = 0; i < 5; ++i) {
    if (name == kLevelNames[i]) return static_cast<netlib_log_level>(i);
  }
  return std::nullopt;
}

const char* LogTypeName(netlib_log_type type) {
  int index = static_cast<int>(type);
  return (index >= 0 && index < 4) ? kTypeNames[index] : "Domain";
}

const char* LogLevelName(netlib_log_level level) {
  int index = static_cast<int>(level);
  return (index >= 0 && index < 5) ? kLevelNames[index] : "Debug";
}

std::string FormatLogContent(std::string_view event, std::initializer_list<LogField> fields) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("event");
  writer.String(event.data(), static_cast<rapidjson::SizeType>(event.size()));
  for (const LogField& field : fields) {
    writer.Key(field.key);
    if (!field.is_number) {
      writer.String(field.text.data(), static_cast<rapidjson::SizeType>(field.text.size()));
    } else if (field.is_signed) {
      // An int32_t was widened to 64 bits when stored; the low 32 bits give it back, so -1 prints
      // as -1 and not as a huge unsigned number.
      writer.Int64(static_cast<int64_t>(static_cast<int32_t>(field.number)));
    } else {
      writer.Uint64(field.number);
    }
  }
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::string FormatLogLine(netlib_log_type type, netlib_log_level level, int64_t time_ms,
                          std::string_view content) {
  std::string line;
  // Room for both names (at most 7 and 5 characters), three TABs and a 64-bit time, so appending
  // need not reallocate.
  line.reserve(content.size() + 40);
  line += LogTypeName(type);
  line += '\t';
  line += LogLevelName(level);
  line += '\t';
  line += std::to_string(time_ms);
  line += '\t';
  for (char c : content) {
    // Content made by FormatLogContent never holds these; the line format must survive any caller.
    line += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
  }
  return line;
}

void LogOutput::SetOutput(void* context, netlib_log_output_fn fn) {
  std::lock_guard lock(mutex_);
  context_ = context;
  fn_ = fn;
  has_output_.store(fn != nullptr, std::memory_order_release);
}

bool LogOutput::SetMask(std::string_view types, std::string_view level) {
  auto bits = TypeBitsFromNames(types);
  auto min_level = LogLevelFromName(level);
  // Both texts are parsed before either is stored, so a bad level leaves the types as they were
  // too.
  if (!bits || !min_level) return false;
  type_bits_.store(*bits, std::memory_order_relaxed);
  min_level_.store(*min_level, std::memory_order_relaxed);
  return true;
}

bool LogOutput::Enabled(netlib_log_type type, netlib_log_level level) const {
  if (!has_output_.load(std::memory_order_acquire)) return false;
  if (level < min_level_.load(std::memory_order_relaxed)) return false;
  return (type_bits_.load(std::memory_order_relaxed) >> type) & 1u;
}

void LogOutput::Write(netlib_log_type type, netlib_log_level level, std::string_view event,
                      std::initializer_list<LogField> fields) {
  if (!Enabled(type, level)) return;
  std::string line = FormatLogLine(type, level, NowMs(), FormatLogContent(event, fields));
  std::lock_guard lock(mutex_);
  // Tested again under the lock, because SetOutput may have cleared the callback since Enabled.
  // The text belongs to this call, so a callback that keeps it must copy it.
  if (fn_) fn_(context_, line.c_str(), static_cast<int32_t>(line.size()));
}

}  // namespace netlib
