/*
 * Obscures short texts by XORing their UTF-16 units with a repeating key, which is read from the
 * configuration on each call.
 */
#include "host/content/currency_crypt.h"

#include "host/common/config.h"
#include "host/content/text_encoding.h"

namespace vorlan {

std::u16string CurrencyCrypt::key() { return Utf8ToUtf16(Config::Current().GetString("content.currency_key")); }

std::u16string CurrencyCrypt::Encrypt(const std::u16string* content) {
  if (!content) return {};
  return Transform(*content);
}

std::u16string CurrencyCrypt::Transform(std::u16string_view text) {
  const std::u16string k = key();
  std::u16string out;
  out.reserve(text.size());
  if (k.empty()) return std::u16string(text);
  // Index i wraps around the key's actual length. Unit 65 with key unit 97 gives 32, and 32 with
  // 97 gives 65 again. An empty key has already returned, which keeps the modulo valid.
  for (std::size_t i = 0; i < text.size(); ++i) out.push_back(static_cast<char16_t>(text[i] ^ k[i % k.size()]));
  return out;
}

std::string CurrencyCrypt::EncryptUtf8(std::string_view content) { return Utf16ToUtf8(Transform(Utf8ToUtf16(content))); }
std::string CurrencyCrypt::DecryptUtf8(std::string_view data) { return Utf16ToUtf8(Transform(Utf8ToUtf16(data))); }

}  // namespace vorlan
