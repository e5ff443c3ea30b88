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
  // True while an error monitor exists (the installed probe says so, or a sink is set).
  static bool MonitorExists() { return probe() ? probe()() : static_cast<bool>(sink()); }
  static void Send(const std::string& event, const std::string& scene, const std::string& action,
                   const std::string& message) {
    if (auto& s = sink()) s(event, scene, action, message);
  }
  static void SetSink(Sink s) {
    sink() = std::move(s);
    probe() = nullptr;
  }
  // A sink that forwards to a monitor which may come and go, and the probe of its presence.
  static void Install(Sink s, std::function<bool()> exists) {
    sink() = std::move(s);
    probe() = std::move(exists);
  }

 private:
  static Sink& sink() {
    static Sink s;
    return s;
  }
  static std::function<bool()>& probe() {
    static std::function<bool()> p;
    return p;
  }
};

}  // namespace vorlan
