#pragma once
// The checks and decoding of a downloaded picture, apart from the download so that a fuzzer and
// a benchmark reach them: a body above the size limit, one that is not an image and one with a
// side above kMaxSide are refused before any pixel is decoded. Any thread.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "engine/content/assets.h"

namespace vorlan {

constexpr int kRemoteImageMaxSide = 4096;

// Null with the reason when refused or undecodable.
std::shared_ptr<engine::Texture2D> DecodeRemoteImage(std::string_view bytes, std::size_t maxBytes,
                                                     std::string* reason);

}  // namespace vorlan
