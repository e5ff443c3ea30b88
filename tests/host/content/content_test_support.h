/*
 * UseContentConfig puts TOML text together in memory and makes the parsed result the process-wide
 * current Config, which stays in place until another SetCurrent. LogCapture and TempDir instead
 * tie their effect to an object's lifetime: a log listener and a directory appear with the
 * constructor and go with the destructor.
 */
#pragma once
// Shared helpers of the content tests: a configuration with the development keys, a log
// capture and a temporary directory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "host/common/config.h"

namespace vorlan::test {

inline constexpr const char* kContentKey = "qND6QRM$@}zIp2)WPI{q-:2%<L!AIIXV=_s{xRWB~*mDRFS@>h6Y{*yS%M}fV";
inline constexpr const char* kCurrencyKey = "Q/yX[M*1lq:{*xyHL}=f#Mi$ABQRgY}(";

// The extra text follows the [content] keys, so bare pairs land in that section. A parse error
// returns from this helper only, and the caller runs on.
inline void UseContentConfig(const std::string& extra = {}) {
  std::string error;
  auto config = Config::Parse(std::string("[content]\ncontent_key = \"") + kContentKey + "\"\ncurrency_key = \"" +
                                  kCurrencyKey + "\"\n" + extra,
                              "test.toml", &error);
  ASSERT_TRUE(config) << error;
  Config::SetCurrent(*config);
}

class LogCapture {
 public:
  LogCapture() {
    // The callback holds this and may run on another logging thread, hence the lock here and the
    // removal in the destructor.
    id_ = engine::Log::AddThreadedListener([this](std::string_view m, std::string_view, engine::LogType type) {
      std::lock_guard lock(mutex_);
      lines_.push_back({std::string(m), type});
    });
  }
  ~LogCapture() { engine::Log::RemoveListener(id_); }
  bool Contains(std::string_view text) const {
    std::lock_guard lock(mutex_);
    for (const auto& l : lines_)
      if (l.first.find(text) != std::string::npos) return true;
    return false;
  }
  std::size_t Count() const {
    std::lock_guard lock(mutex_);
    return lines_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, engine::LogType>> lines_;
  engine::Log::ListenerId id_ = 0;
};

class TempDir {
 public:
  TempDir() {
    path_ = std::filesystem::temp_directory_path() /
            ("vorlan-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
  static inline int counter_ = 0;
};

}  // namespace vorlan::test
