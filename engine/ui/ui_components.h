#pragma once
// Registers the UI component types (rectangles, canvases, graphics, widgets, masks, layout)
// for scene and template descriptions. Main thread; call once at start (repeating is harmless).
namespace engine {

void RegisterUiComponents();

}  // namespace engine
