/*
 * Measures named spans and keeps the ended ones in a process-wide list. Create opens a stamp that
 * only its holder knows; End fixes the span and puts the stamp into the list, where the static
 * lookups find it. Each stamp guards its end time and state with its own mutex and the list has
 * another; End takes them one after the other, never both at once, so no lock order arises.
 */
#include "host/diagnostics/time_stamp.h"

#include <ctime>

#include <fmt/format.h>

#include "engine/core/log.h"

namespace {
// Held around each use of List() below, since that function hands out the bare list.
std::mutex g_listMutex;
std::vector<std::shared_ptr<TimeStamp>>& List() {
  static std::vector<std::shared_ptr<TimeStamp>> list;
  return list;
}

std::string FormatDateTime(TimeStamp::Clock::time_point t) {
  std::time_t tt = TimeStamp::Clock::to_time_t(t);
  std::tm local{};
  localtime_r(&tt, &local);
  // The text has 19 characters plus the terminator, so 32 bytes are enough.
  char buf[32];
  std::strftime(buf, sizeof buf, "%m/%d/%Y %H:%M:%S", &local);
  return buf;
}
}  // namespace

// m_end copies m_start, which works because m_start is declared first and so initialized first.
TimeStamp::TimeStamp(std::string_view label) : m_start(Clock::now()), m_end(m_start), label_(label) {}

std::shared_ptr<TimeStamp> TimeStamp::Create(std::string_view label) {
  // Plain new, because make_shared cannot reach the private constructor. The stamp must be owned
  // by a shared_ptr, as End calls shared_from_this.
  std::shared_ptr<TimeStamp> stamp(new TimeStamp(label));
  engine::Log::Info(fmt::format("Create time stamp {} at {}", stamp->label_, FormatDateTime(stamp->m_start)));
  return stamp;
}

void TimeStamp::End() {
  Clock::duration span;
  {
    std::lock_guard lock(mutex_);
    // Test and set share one lock, so of several threads ending the same stamp only one goes on to
    // the list and the log.
    if (m_valid) return;
    m_valid = true;
    m_end = Clock::now();
    span = m_end - m_start;
  }
  {
    std::lock_guard lock(g_listMutex);
    auto& list = List();
    // Walks backwards so an erase does not shift entries still to be visited. With A, B in the
    // list, ending another A leaves B, A.
    for (std::size_t i = list.size(); i-- > 0;)
      if (list[i]->label_ == label_) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    list.push_back(shared_from_this());
  }
  engine::Log::Info(fmt::format("End time stamp {} in {}", label_, FormatSpan(span)));
}

bool TimeStamp::isValid() const {
  std::lock_guard lock(mutex_);
  return m_valid;
}

TimeStamp::Clock::duration TimeStamp::timeSpan() const {
  std::lock_guard lock(mutex_);
  // An open stamp gives zero here, whereas time() gives -1 and so can be told from an empty span.
  return m_valid ? m_end - m_start : Clock::duration::zero();
}

float TimeStamp::time() const {
  std::lock_guard lock(mutex_);
  if (!m_valid) return -1.0f;
  return std::chrono::duration<float>(m_end - m_start).count();
}

std::vector<std::shared_ptr<TimeStamp>> TimeStamp::stamps() {
  std::lock_guard lock(g_listMutex);
  // Copies the pointers under the lock; the stamps themselves stay shared with the list.
  return List();
}

void TimeStamp::CopyStamps(std::vector<std::shared_ptr<TimeStamp>>& out) {
  std::lock_guard lock(g_listMutex);
  out.assign(List().begin(), List().end());
}

int TimeStamp::count() {
  std::lock_guard lock(g_listMutex);
  return static_cast<int>(List().size());
}

std::shared_ptr<TimeStamp> TimeStamp::IndexOf(int index) {
  std::lock_guard lock(g_listMutex);
  // The range is tested under the same lock as the access, because the list may have changed since
  // the caller asked for count().
  if (index < 0 || index >= static_cast<int>(List().size())) return nullptr;
  return List()[static_cast<std::size_t>(index)];
}

std::shared_ptr<TimeStamp> TimeStamp::Get(std::string_view name) {
  std::lock_guard lock(g_listMutex);
  // Finds ended stamps only, as open ones are not in the list.
  for (const auto& s : List())
    if (s->label_ == name) return s;
  return nullptr;
}

void TimeStamp::ClearForTests() {
  std::lock_guard lock(g_listMutex);
  List().clear();
}

std::string TimeStamp::FormatSpan(Clock::duration span) {
  using namespace std::chrono;
  auto ticks = duration_cast<duration<long long, std::ratio<1, 10000000>>>(span).count();  // 100 ns ticks
  const bool negative = ticks < 0;
  // Works on the magnitude, since division and remainder of a negative count would give negative
  // parts. A span can be negative when the system clock is set back between start and end.
  if (negative) ticks = -ticks;
  const long long totalSeconds = ticks / 10000000;
  const long long fraction = ticks % 10000000;
  const long long days = totalSeconds / 86400;
  const long long hours = (totalSeconds / 3600) % 24;
  const long long minutes = (totalSeconds / 60) % 60;
  const long long seconds = totalSeconds % 60;
  std::string out = negative ? "-" : "";
  // Days appear only when there are some: 90061.5 s gives 1 day, 1 hour, 1 minute, 1 second and
  // 5000000 ticks, written "1.01:01:01.5000000".
  if (days > 0) out += fmt::format("{}.", days);
  out += fmt::format("{:02}:{:02}:{:02}.{:07}", hours, minutes, seconds, fraction);
  return out;
}
