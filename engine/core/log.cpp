/*
 * Filters each log line, writes the survivors to stderr and an optional file, and hands them to
 * listeners. Write works in that order, then serves threaded listeners before main-thread ones;
 * the latter are called at once on the main thread, while lines from elsewhere wait in mainQueue
 * until DispatchMainThread pops them. Listener changes go through UpdateList, which swaps in a new
 * list while a running delivery keeps the snapshot it loaded. All of this state sits in one
 * LogState.
 */
#include "engine/core/log.h"

#include <tbb/concurrent_queue.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {
namespace {

struct Entry {
  Log::ListenerId id;
  bool threaded;
  Log::Listener fn;
};
using ListenerList = std::vector<Entry>;

// Owns copies of the text, since the views passed to Write may be dead by the time the main thread
// pops the line.
struct QueuedLine {
  std::string message;
  std::string stack;
  LogType type;
};

struct LogState {
  std::atomic<std::shared_ptr<const ListenerList>> listeners{std::make_shared<const ListenerList>()};
  std::atomic<Log::ListenerId> nextId{1};
  std::atomic<bool> errorsOnly{false};
  std::atomic<bool> toStderr{true};
  std::atomic<bool> hasMainListeners{false};
  std::mutex fileMutex;  // guards file
  std::FILE* file = nullptr;
  // Starts as whichever thread first reaches State(), until SetMainThread replaces it.
  std::atomic<std::thread::id> mainThread{std::this_thread::get_id()};
  tbb::concurrent_queue<QueuedLine> mainQueue;
};

LogState& State() {
  static LogState* state = new LogState();  // lives for the process; logging threads may outlive statics
  return *state;
}

bool Kept(LogType type) {
  if (!State().errorsOnly.load(std::memory_order_relaxed)) return true;
  return type == LogType::Error || type == LogType::Assert || type == LogType::Exception;
}

// Copies the list, changes the copy and swaps it in. The weak exchange can fail, spuriously or
// because another thread swapped first; it then reloads current and the loop calls change again,
// so change must work the same on a fresh copy each time.
void UpdateList(const std::function<void(ListenerList&)>& change) {
  auto& slot = State().listeners;
  auto current = slot.load();
  for (;;) {
    auto next = std::make_shared<ListenerList>(*current);
    change(*next);
    std::shared_ptr<const ListenerList> frozen = next;
    if (slot.compare_exchange_weak(current, frozen)) {
      bool anyMain = false;
      for (const auto& e : *frozen) anyMain |= !e.threaded;
      State().hasMainListeners.store(anyMain);
      return;
    }
  }
}

Log::ListenerId Add(Log::Listener fn, bool threaded) {
  Log::ListenerId id = State().nextId.fetch_add(1);
  // Copies fn instead of moving it, because a retry runs this lambda again and would then add an
  // emptied listener.
  UpdateList([&](ListenerList& list) { list.push_back(Entry{id, threaded, fn}); });
  return id;
}

void DeliverMain(const ListenerList& list, std::string_view message, std::string_view stack, LogType type) {
  for (const auto& e : list)
    if (!e.threaded) e.fn(message, stack, type);
}

}  // namespace

std::string_view LogTypeName(LogType type) {
  switch (type) {
    case LogType::Error: return "Error";
    case LogType::Assert: return "Assert";
    case LogType::Warning: return "Warning";
    case LogType::Log: return "Log";
    case LogType::Exception: return "Exception";
  }
  // Reached by a value outside the enumerators, such as a cast integer.
  return "Log";
}

void Log::Info(std::string_view m) { Write(LogType::Log, m); }
void Log::Warning(std::string_view m) { Write(LogType::Warning, m); }
void Log::Error(std::string_view m) { Write(LogType::Error, m); }
void Log::Assert(std::string_view m) { Write(LogType::Assert, m); }
void Log::Exception(std::string_view m, std::string_view stack) { Write(LogType::Exception, m, stack); }

void Log::Write(LogType type, std::string_view message, std::string_view stack) {
  if (!Kept(type)) return;
  LogState& s = State();
  // Assert and Exception share E with Error; a warning "low disk" is written as "W low disk".
  const char* level = type == LogType::Log ? "I" : type == LogType::Warning ? "W" : "E";
  if (s.toStderr.load(std::memory_order_relaxed) || s.file) {
    std::string line;
    line.reserve(message.size() + 4);
    line.append(level).append(" ").append(message).append("\n");
    if (!stack.empty()) line.append(stack).append(stack.back() == '\n' ? "" : "\n");
    if (s.toStderr.load(std::memory_order_relaxed)) std::fwrite(line.data(), 1, line.size(), stderr);
    std::lock_guard lock(s.fileMutex);
    if (s.file) {
      std::fwrite(line.data(), 1, line.size(), s.file);
      std::fflush(s.file);
    }
  }
  auto list = s.listeners.load();
  for (const auto& e : *list)
    if (e.threaded) e.fn(message, stack, type);
  // Saves the two string copies when nobody would receive the queued line.
  if (!s.hasMainListeners.load(std::memory_order_relaxed)) return;
  if (IsMainThread()) {
    DeliverMain(*list, message, stack, type);
  } else {
    s.mainQueue.push(QueuedLine{std::string(message), std::string(stack), type});
  }
}

Log::ListenerId Log::AddListener(Listener listener) { return Add(std::move(listener), false); }
Log::ListenerId Log::AddThreadedListener(Listener listener) { return Add(std::move(listener), true); }

void Log::RemoveListener(ListenerId id) {
  UpdateList([&](ListenerList& list) { std::erase_if(list, [&](const Entry& e) { return e.id == id; }); });
}

void Log::SetErrorsOnly(bool errorsOnly) { State().errorsOnly.store(errorsOnly); }
bool Log::ErrorsOnly() { return State().errorsOnly.load(); }
void Log::SetStderr(bool enabled) { State().toStderr.store(enabled); }

bool Log::SetLogFile(const std::filesystem::path& path) {
  LogState& s = State();
  std::lock_guard lock(s.fileMutex);
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
  if (path.empty()) return true;
  std::error_code ec;
  // A failure here goes unread in ec and shows up as fopen returning null.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  s.file = std::fopen(path.c_str(), "ab");
  return s.file != nullptr;
}

void Log::SetMainThread() { State().mainThread.store(std::this_thread::get_id()); }
bool Log::IsMainThread() { return State().mainThread.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

void Log::DispatchMainThread() {
  LogState& s = State();
  QueuedLine line;
  while (s.mainQueue.try_pop(line)) {
    // Loaded anew for each line, so a listener added or removed by one callback counts from the
    // next line on.
    auto list = s.listeners.load();
    DeliverMain(*list, line.message, line.stack, line.type);
  }
}

// Leaves the file, the stderr switch and nextId alone, so ids handed out before the reset are not
// given out again.
void Log::ResetForTests() {
  LogState& s = State();
  s.listeners.store(std::make_shared<const ListenerList>());
  s.hasMainListeners.store(false);
  s.errorsOnly.store(false);
  s.mainQueue.clear();
}

}  // namespace engine
