#pragma once
// Named timing spans. Each ended stamp is kept in one process-wide list, at most one per label,
// in order of ending. A stamp may be ended on any thread; the list is guarded by one lock.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class TimeStamp : public std::enable_shared_from_this<TimeStamp> {
 public:
  using Clock = std::chrono::system_clock;

  // Opens a stamp (start = end = now) and logs "Create time stamp {0} at {1}".
  static std::shared_ptr<TimeStamp> Create(std::string_view label);

  // Ends the stamp once; later calls do nothing. Logs "End time stamp {0} in {1}".
  void End();
  void Dispose() { End(); }

  const std::string& label() const { return label_; }
  void SetLabel(std::string_view label) { label_ = label; }
  bool isValid() const;
  Clock::duration timeSpan() const;
  // The span in seconds when ended, otherwise -1.
  float time() const;

  static std::vector<std::shared_ptr<TimeStamp>> stamps();
  // The same copy into `out`, reusing its storage.
  static void CopyStamps(std::vector<std::shared_ptr<TimeStamp>>& out);
  static int count();
  static std::shared_ptr<TimeStamp> IndexOf(int index);
  static std::shared_ptr<TimeStamp> Get(std::string_view name);
  // Drops the list (tests).
  static void ClearForTests();

  // "hh:mm:ss.fffffff" as the log shows spans.
  static std::string FormatSpan(Clock::duration span);

 private:
  explicit TimeStamp(std::string_view label);
  Clock::time_point m_start;
  Clock::time_point m_end;
  bool m_valid = false;
  std::string label_;
  mutable std::mutex mutex_;  // m_end and m_valid may be read while another thread ends the stamp
};

// Ends a stamp when it leaves scope.
class TimeStampScope {
 public:
  explicit TimeStampScope(std::string_view label) : stamp_(TimeStamp::Create(label)) {}
  ~TimeStampScope() { stamp_->End(); }
  TimeStampScope(const TimeStampScope&) = delete;
  TimeStampScope& operator=(const TimeStampScope&) = delete;

 private:
  std::shared_ptr<TimeStamp> stamp_;
};
