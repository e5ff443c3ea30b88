#pragma once
// UTF-8 <-> UTF-16 conversion for the few APIs defined over UTF-16 units. Unpaired surrogates
// survive the round trip (encoded as three-byte sequences), so XOR-scrambled text is never lost.
#include <string>
#include <string_view>

namespace vorlan {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
// True when text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

}  // namespace vorlan
