#pragma once
// Result codes and log enumerations shared by the network classes.
#include <cstdint>
#include <string_view>

namespace NetLib {

// The library reports 0 to 4; the host adds the others.
enum class ResultCode : std::int32_t {
  Succeeded = 0,
  Error = 1,
  Timeout = 2,
  Except = 3,
  Abort = 4,
  Unavailable = 100,
  Not2xx = 101,
  Unknown = 102,
};

enum class NetLibLogType : std::int32_t { Domain = 0, Channel = 1, Request = 2, State = 3 };
enum class NetLibLogLevel : std::int32_t { Debug = 0, Info = 1, Warn = 2, Error = 3, Fatal = 4 };

std::string_view ResultCodeName(ResultCode code);

}  // namespace NetLib
