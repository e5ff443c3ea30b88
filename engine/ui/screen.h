#pragma once
// The screen the application draws to. Headless: a resolution that the host or a test sets,
// 1280 x 720 until then. Main thread only.
namespace engine {

class Screen {
 public:
  static int width();
  static int height();
  // Sets the current resolution; values below 1 are raised to 1.
  static void SetResolution(int width, int height);
};

}  // namespace engine
