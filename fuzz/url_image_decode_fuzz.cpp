// Arbitrary bodies through the remote-picture checks and decoder: no crash, no read outside the
// body, and a texture only within the side limit with its whole pixel buffer.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/url_image/url_image_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string reason;
  auto texture = vorlan::DecodeRemoteImage(bytes, 1 << 20, &reason);
  if (texture) {
    if (texture->width() <= 0 || texture->height() <= 0 || texture->width() > vorlan::kRemoteImageMaxSide ||
        texture->height() > vorlan::kRemoteImageMaxSide ||
        texture->pixels().size() != static_cast<std::size_t>(texture->width()) * texture->height() * 4)
      std::abort();
  } else if (reason.empty()) {
    std::abort();
  }
  return 0;
}
