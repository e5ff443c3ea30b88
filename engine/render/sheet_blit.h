#pragma once
// The "Board/SheetBlit" kernel: copies a rectangle of the source into a rectangle of a sprite
// sheet, exactly at 1:1 and area-averaged when shrinking (nearest when growing).
//   keyword "_Clear": clears the whole sheet (no source needed);
//   "_MainTexOffsetScaling" = (w / W, h / H, x / W, y / H) of the source rectangle;
//   "_DestOffsetScaling"    = the same of the destination rectangle over the sheet;
//   keyword "ENABLE_EXTERNAL_ALPHA": alpha from the red of the "_AlphaTex" texture.
// Rectangles count pixel rows from the top, as textures store them. Main thread only.
namespace engine {

inline constexpr const char* kSheetBlitKernel = "Board/SheetBlit";
// Registers the kernel (repeating is harmless).
void RegisterSheetBlitKernel();

}  // namespace engine
