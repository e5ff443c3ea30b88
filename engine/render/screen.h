#pragma once
// The screen the application draws to. Headless: a resolution and density that the host (from
// its settings) or a test sets, 1280 x 720 at 96 dpi until then. Main thread only.
namespace engine {

class Screen {
 public:
  static int width();
  static int height();
  static float dpi();
  // Sets the current resolution; values below 1 are raised to 1.
  static void SetResolution(int width, int height);
  // Sets the density; values of 0 or less leave it unchanged.
  static void SetDpi(float dpi);
};

}  // namespace engine
