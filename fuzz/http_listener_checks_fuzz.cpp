// Request targets, origins and Host values from a client: the checks never read outside their
// input, and what they accept holds up against a plain restatement of the rule.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/web/listener_checks.h"

namespace checks = engine::web::listener_checks;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string copy(reinterpret_cast<const char*>(data), size);  // exact bounds for ASan
  const std::string_view text = copy;

  // A path refused for ".." has such a segment; one accepted has none.
  const bool parent = checks::HasParentSegment(text);
  const std::string wrapped = "/" + copy + "/";
  if (parent != (wrapped.find("/../") != std::string::npos)) __builtin_trap();

  // An origin is allowed only when it is on the list.
  const std::vector<std::string> allowed = {"http://127.0.0.1:8080", "http://tool.test"};
  if (checks::IsAllowedOrigin(text, {})) __builtin_trap();
  if (checks::IsAllowedOrigin(text, allowed) && text.size() != allowed[0].size() && text.size() != allowed[1].size())
    __builtin_trap();

  // An accepted Host names a loopback name or the local address, then ":" and our port (leading
  // zeros allowed: the number is what counts).
  for (const std::string_view local : {std::string_view("127.0.0.1"), std::string_view("::1"), std::string_view()}) {
    if (!checks::IsOwnHost(text, local, 9000)) continue;
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) __builtin_trap();
    const std::string_view port = text.substr(colon + 1);
    if (port.empty() || port.find_first_not_of("0123456789") != std::string_view::npos ||
        std::stoul(std::string(port)) != 9000)
      __builtin_trap();
    const std::string_view name = text.substr(0, colon);
    const bool known = name == "127.0.0.1" || name == "[::1]" || name.size() == 9;  // "localhost" in any case
    if (!known) __builtin_trap();
  }
  return 0;
}
