#pragma once
// Registers the UI component types (RectTransform, Canvas, CanvasScaler, Text, Button, Camera)
// for scene and template descriptions. Main thread; call once at start (repeating is harmless).
namespace engine {

void RegisterUiComponents();

}  // namespace engine
