/*
 * Checks run from cheap to costly: the byte count, then the size in the image header, then the
 * full decode, so a small file that claims huge dimensions is refused before memory for its pixels
 * is needed. Each refusal returns null and writes its reason if the caller passed a string.
 */
#include "host/url_image/url_image_decode.h"

#include <stb_image.h>

#include <climits>

namespace vorlan {

std::shared_ptr<engine::Texture2D> DecodeRemoteImage(std::string_view bytes, std::size_t maxBytes,
                                                     std::string* reason) {
  auto fail = [&](std::string why) {
    if (reason) *reason = std::move(why);
    return nullptr;
  };
  if (bytes.size() > maxBytes)
    return fail("body of " + std::to_string(bytes.size()) + " bytes is above the limit of " +
                std::to_string(maxBytes) + " bytes");
  // stb_image takes the length as an int, so a longer body could not be passed on unchanged.
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return fail("the body is not an image");
  int width = 0, height = 0, channels = 0;
  if (!stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()), &width,
                             &height, &channels))
    return fail("the body is not an image");
  // 4096x4096 passes, 4097x1 does not.
  if (width > kRemoteImageMaxSide || height > kRemoteImageMaxSide)
    return fail("image of " + std::to_string(width) + "x" + std::to_string(height) + " has a side above " +
                std::to_string(kRemoteImageMaxSide));
  auto texture = std::make_shared<engine::Texture2D>();
  std::string error;
  if (!texture->LoadImage(bytes, &error)) return fail("the body is not an image: " + error);
  return texture;
}

}  // namespace vorlan
