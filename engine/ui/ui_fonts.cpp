#include "engine/ui/ui_fonts.h"

#include "engine/core/file_util.h"
#include "engine/core/log.h"

namespace engine {
namespace {
struct State {
  std::unique_ptr<text::FontLibrary> library;
  std::unique_ptr<text::TextShaper> shaper;
  std::shared_ptr<const text::Font> defaultFont;
  bool defaultTried = false;
};

State& Fonts() {
  static State state;
  if (!state.library) {
    state.library = std::make_unique<text::FontLibrary>();
    state.library->SetLanguage("default");
    state.shaper = std::make_unique<text::TextShaper>(*state.library);
  }
  return state;
}
}  // namespace

text::FontLibrary& UiFonts::Library() { return *Fonts().library; }
text::TextShaper& UiFonts::Shaper() { return *Fonts().shaper; }

const std::shared_ptr<const text::Font>& UiFonts::DefaultFont() {
  State& s = Fonts();
  if (!s.defaultTried) {
    s.defaultTried = true;
    std::string error;
    std::shared_ptr<text::FontFace> face;
    if (auto bytes = ReadFile(VORLAN_UI_FONT))
      face = s.library->LoadFaceFromMemory(VORLAN_UI_FONT, std::move(*bytes), {}, &error);
    else
      error = "cannot read the file";
    if (face)
      s.defaultFont = std::make_shared<text::Font>(face, nullptr, std::vector<std::shared_ptr<text::FontFace>>{});
    else
      Log::Error(std::string("[Text] cannot read the UI font ") + VORLAN_UI_FONT + ": " + error);
  }
  return s.defaultFont;
}

void UiFonts::Install(std::unique_ptr<text::FontLibrary> library) {
  if (!library) return;
  State& s = Fonts();
  s.shaper.reset();
  s.defaultFont.reset();
  s.defaultTried = false;
  s.library = std::move(library);
  s.shaper = std::make_unique<text::TextShaper>(*s.library);
}

}  // namespace engine
