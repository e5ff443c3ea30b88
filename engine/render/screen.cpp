/*
 * Keeps resolution and density in file-local variables that the setters guard, so readers get at
 * least 1 x 1 and a positive density.
 */
#include "engine/render/screen.h"

#include <algorithm>

namespace engine {
namespace {
int g_width = 1280;
int g_height = 720;
float g_dpi = 96.0f;
}  // namespace

int Screen::width() { return g_width; }
int Screen::height() { return g_height; }
float Screen::dpi() { return g_dpi; }
void Screen::SetDpi(float dpi) {
  if (dpi > 0.0f) g_dpi = dpi;
}
void Screen::SetResolution(int width, int height) {
  g_width = std::max(width, 1);
  g_height = std::max(height, 1);
}

}  // namespace engine
