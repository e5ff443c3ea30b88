#pragma once
// The text engine's font settings from the [ui] table: font_dirs and fallback_fonts (by language
// name). Missing keys keep the engine's defaults.
#include "engine/text/font.h"
#include "host/common/config.h"

namespace vorlan {

engine::text::FontSettings ReadFontSettings(const Config& config);
// Installs a font library made from the settings for UI texts. Call it before the first text is
// laid out.
void InstallUiFontSettings(const Config& config);

}  // namespace vorlan
