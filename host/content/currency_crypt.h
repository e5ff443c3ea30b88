#pragma once
// A text scrambler with its own 32-character key (setting "content.currency_key"), for values
// that the game keeps obscured. Encrypt and Decrypt are the same XOR over UTF-16 units.
#include <optional>
#include <string>
#include <string_view>

namespace vorlan {

class CurrencyCrypt {
 public:
  static constexpr std::size_t kKeyLength = 32;
  static std::u16string key();

  // An absent content gives "".
  static std::u16string Encrypt(const std::u16string* content);
  static std::u16string Encrypt(std::u16string_view content) { return Transform(content); }
  static std::u16string Decrypt(std::u16string_view data) { return Transform(data); }

  // UTF-8 forms for host code (converted to UTF-16 units and back).
  static std::string EncryptUtf8(std::string_view content);
  static std::string DecryptUtf8(std::string_view data);

 private:
  static std::u16string Transform(std::u16string_view text);
};

}  // namespace vorlan
