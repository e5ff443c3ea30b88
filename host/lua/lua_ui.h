#pragma once
// Script registrations of the UI kinds under "Engine." (rectangles, canvases, graphics, widgets,
// layout), part of the host's one registration list.
#include <memory>

#include "engine/content/assets.h"

namespace vorlan {

// A rich-text font asset as scripts hold it (they share it with the labels it is set on).
// Script name "Engine.RichTextFont".
struct LuaRichTextFont {
  std::shared_ptr<engine::RichTextFont> font;
};

namespace lua {
class LuaEnv;
}

void RegisterUiLuaClasses(lua::LuaEnv& env);

}  // namespace vorlan
