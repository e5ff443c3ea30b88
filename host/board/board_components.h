#pragma once
// Registers the board's component types for descriptions and its data-asset type. Main
// thread; call once at start (repeating is harmless).
namespace vorlan {

void RegisterBoardComponents();

}  // namespace vorlan
