#pragma once
// Registers the render component types (cameras, renderers, mesh filters) for scene and
// template descriptions. Main thread; call once at start (repeating is harmless).
namespace engine {

void RegisterRenderComponents();

}  // namespace engine
