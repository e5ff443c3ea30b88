#pragma once
// Compares a drawn frame with a reviewed PNG under tests/fixtures/render. A missing or different
// image fails the test and leaves the frame drawn beside the test binary
// (render-actual/<name>.png) for review; the test never writes the reviewed images.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/content/assets.h"
#include "engine/render/frame_output.h"

namespace vorlan::testing {

inline std::filesystem::path GoldenDir() { return VORLAN_RENDER_GOLDEN_DIR; }

inline bool ReadPng(const std::filesystem::path& file, engine::Texture2D& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return out.LoadImage(bytes.str());
}

// Pixels differing by more than `tolerance` in any channel; the largest difference in *maxDiff.
inline int CountDifferent(const engine::Texture2D& a, const engine::Texture2D& b, int tolerance, int* maxDiff = nullptr) {
  if (a.width() != b.width() || a.height() != b.height()) return a.width() * a.height() + 1;
  int different = 0, largest = 0;
  const auto& pa = a.pixels();
  const auto& pb = b.pixels();
  for (std::size_t i = 0; i < pa.size(); i += 4) {
    int worst = 0;
    for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(pa[i + c]) - int(pb[i + c])));
    largest = std::max(largest, worst);
    if (worst > tolerance) ++different;
  }
  if (maxDiff) *maxDiff = largest;
  return different;
}

// Expects `frame` to equal the reviewed image `name` within `tolerance` per channel.
inline void ExpectMatchesGolden(const engine::Texture2D& frame, const std::string& name, int tolerance = 0) {
  const std::filesystem::path golden = GoldenDir() / (name + ".png");
  engine::Texture2D expected;
  const bool have = ReadPng(golden, expected);
  int maxDiff = 0;
  const int different = have ? CountDifferent(frame, expected, tolerance, &maxDiff) : -1;
  if (have && different == 0) return;
  const std::filesystem::path actual = std::filesystem::current_path() / "render-actual" / (name + ".png");
  std::string error;
  engine::WritePng(frame, actual.string(), &error);
  if (!have)
    ADD_FAILURE() << "no reviewed image " << golden << "; the frame drawn is " << actual;
  else
    ADD_FAILURE() << name << ": " << different << " pixels differ by more than " << tolerance << " (largest "
                  << maxDiff << "); the frame drawn is " << actual;
}

}  // namespace vorlan::testing
