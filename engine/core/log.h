#pragma once
// The engine log: one process-wide sink with main-thread and threaded listeners.
//
// Any thread may log. Threaded listeners run on the logging thread, in the order they were
// added; main-thread listeners run on the main thread (lines logged elsewhere wait in a queue
// that Log::DispatchMainThread() drains, which the frame loop calls every frame).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogType : std::uint8_t { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

std::string_view LogTypeName(LogType type);

class Log {
 public:
  using Listener = std::function<void(std::string_view message, std::string_view stackTrace, LogType type)>;
  using ListenerId = std::uint64_t;

  static void Info(std::string_view message);
  static void Warning(std::string_view message);
  static void Error(std::string_view message);
  static void Assert(std::string_view message);
  static void Exception(std::string_view message, std::string_view stackTrace = {});
  static void Write(LogType type, std::string_view message, std::string_view stackTrace = {});

  // Listener lists are immutable snapshots swapped atomically, so adding or removing from
  // any thread never blocks a logging thread. Ids are never reused.
  static ListenerId AddListener(Listener listener);          // main thread delivery
  static ListenerId AddThreadedListener(Listener listener);  // delivery on the logging thread
  static void RemoveListener(ListenerId id);

  // When set, only errors, assertions and exceptions are kept (nothing else reaches listeners or outputs).
  static void SetErrorsOnly(bool errorsOnly);
  static bool ErrorsOnly();

  static void SetStderr(bool enabled);
  // Opens (appends to) a log file; an empty path closes it. Returns false when it cannot be opened.
  static bool SetLogFile(const std::filesystem::path& path);

  // Marks the calling thread as the main thread (the frame loop does this).
  static void SetMainThread();
  static bool IsMainThread();
  // Delivers queued lines to main-thread listeners. Main thread only.
  static void DispatchMainThread();
  // Drops every listener and queued line; for tests and shutdown.
  static void ResetForTests();
};

}  // namespace engine
