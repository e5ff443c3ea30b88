#pragma once
// A pair of integers (a screen resolution in pixels, a grid cell).
namespace engine {
struct Vector2Int {
  int x = 0;
  int y = 0;
  friend bool operator==(const Vector2Int&, const Vector2Int&) = default;
};
}  // namespace engine
