#pragma once
// Strings read from content JSON must be valid UTF-8 after unescaping (a "\ud800" escape
// decodes to bytes no writer can put back), so a parsed document always writes out again.
#include <rapidjson/encodings.h>

#include <cstddef>
#include <string_view>

namespace engine {

inline bool IsValidJsonText(std::string_view text) {
  struct ViewStream {
    using Ch = char;
    const char* p;
    const char* end;
    Ch Peek() const { return p < end ? *p : '\0'; }
    Ch Take() { return p < end ? *p++ : '\0'; }
    std::size_t Tell() const { return 0; }
  } in{text.data(), text.data() + text.size()};
  struct Sink {
    void Put(char) {}
  } sink;
  while (in.p < in.end)
    if (!rapidjson::UTF8<>::Validate(in, sink)) return false;
  return true;
}

}  // namespace engine
