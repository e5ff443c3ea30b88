/*
 * Hashes the text with OpenSSL in one call, then writes each digest byte as two digits, high half
 * first, so a byte of 58 gives "3a".
 */
#include <openssl/evp.h>

#include "host/common/small_containers.h"

namespace vorlan {

std::string StringHelper::GetMD5(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex(2 * length, '0');
  for (unsigned int i = 0; i < length; ++i) {
    hex[2 * i] = kHex[digest[i] >> 4];
    hex[2 * i + 1] = kHex[digest[i] & 15];
  }
  return hex;
}

}  // namespace vorlan
