#pragma once
// BI events of the Lua host. Until the error monitor is wired in, they go through this hook:
// the error monitor installs its SendBIInfo with SetLuaBIEventSink. Without a sink (no error
// monitor) an event is skipped. Main thread only.
#include <functional>
#include <string>

namespace vorlan {

using LuaBIEventSink =
    std::function<void(const std::string& event, const std::string& scene, const std::string& action,
                       const std::string& message)>;

void SetLuaBIEventSink(LuaBIEventSink sink);

// Stand-in for CSErrorMonitor.SendBIInfo. Returns false when no sink is installed.
bool SendLuaBIInfo(const std::string& event, const std::string& scene, const std::string& action,
                   const std::string& message);

}  // namespace vorlan
