#pragma once
// An immediate-mode interface: drawers (OnGUI-style callbacks) run once per pass and each call
// records a command in the pass's draw list, which a renderer (or a test) reads afterwards.
// Positions are pixels from the top-left of the screen; inside a scroll view they are relative
// to the view's content, shifted by its scroll position. Main thread only.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

namespace engine {

struct GuiRect {
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const GuiRect&, const GuiRect&) = default;
};

struct GuiCommand {
  enum class Kind { Box, Label, BeginScrollView, EndScrollView };
  Kind kind = Kind::Box;
  GuiRect rect;            // where it is drawn (for a scroll view: the visible area)
  std::string text;
  glm::vec4 color{1.0f};   // the interface colour at the call
  int fontSize = 0;        // labels: 0 is the default size
  GuiRect content;         // scroll views: the content area
  glm::vec2 scroll{0.0f};  // scroll views: the scroll position
};

class Gui {
 public:
  static glm::vec4 color();
  static void SetColor(glm::vec4 color);

  static void Box(const GuiRect& rect, std::string_view text = {});
  static void Label(const GuiRect& rect, std::string_view text, int fontSize = 0);
  // Opens a scroll view over `content`; returns the scroll position, kept within the content.
  static glm::vec2 BeginScrollView(const GuiRect& rect, glm::vec2 scroll, const GuiRect& content);
  static void EndScrollView();

  // Drawers run in the order they were added, once per Render. One added during a pass runs
  // from the next; one removed during a pass does not run again in it.
  static std::size_t AddDrawer(std::function<void()> drawer);
  static void RemoveDrawer(std::size_t id);
  static std::size_t drawerCount();
  // One pass: clears the draw list, resets the colour to white and runs every drawer. A pass
  // recording what the previous one did allocates nothing.
  static void Render();
  static const std::vector<GuiCommand>& drawList();
};

}  // namespace engine
