#pragma once
// The road of BI events to the error monitor: subsystems below the monitor send through here,
// the monitor installs itself as the sink while it exists. Main thread only.
#include <functional>
#include <string>

namespace vorlan {

class BiEvents {
 public:
  using Sink = std::function<void(const std::string& event, const std::string& scene, const std::string& action,
                                  const std::string& message)>;
  // True while an error monitor is installed ("if the error monitor exists").
  static bool MonitorExists() { return static_cast<bool>(sink()); }
  static void Send(const std::string& event, const std::string& scene, const std::string& action,
                   const std::string& message) {
    if (auto& s = sink()) s(event, scene, action, message);
  }
  static void SetSink(Sink s) { sink() = std::move(s); }

 private:
  static Sink& sink() {
    static Sink s;
    return s;
  }
};

}  // namespace vorlan
