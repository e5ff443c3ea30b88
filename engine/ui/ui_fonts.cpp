/*
 * Makes text fonts on demand and caches them in one process-wide State, reached through Fonts(),
 * which creates the library and shaper on its first call. DefaultFont tries one fixed file, while
 * FromAsset resolves an asset's regular, bold and fallback faces through AssetFace and MakeFont
 * and keeps the result per asset. These faces come from the current library, so Install drops what
 * was built on the old one before swapping it, then ends in RebuildAtlas, which tells the
 * listeners.
 */
#include "engine/ui/ui_fonts.h"

#include <map>

#include "engine/core/file_util.h"
#include "engine/core/log.h"

namespace engine {
namespace {
struct State {
  // Declared first so that it is destroyed last: members go in reverse order, and the shaper and
  // fonts below are made from the library.
  std::unique_ptr<text::FontLibrary> library;
  std::unique_ptr<text::TextShaper> shaper;
  std::shared_ptr<const text::Font> defaultFont;
  bool defaultTried = false;
  struct Made {
    std::weak_ptr<const Font> asset;
    std::shared_ptr<const text::Font> font;  // null: the file did not load
  };
  std::map<const Font*, Made> fromAssets;
  text::GlyphAtlas atlas{1024};
  std::vector<std::pair<int, std::function<void()>>> atlasListeners;
  int nextAtlasListener = 0;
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
  // The flag is set before the attempt, so an unreadable file is tried and logged once and later
  // calls return null at once. Install clears it, which allows another try.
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
  // Order matters here: the shaper, the fonts and the glyphs go while the old library still
  // exists, and only then is the library replaced.
  s.shaper.reset();
  s.defaultFont.reset();
  s.defaultTried = false;
  s.fromAssets.clear();
  s.atlas.Clear();  // its glyphs point at faces of the old library
  s.library = std::move(library);
  s.shaper = std::make_unique<text::TextShaper>(*s.library);
  RebuildAtlas();
}

namespace {

// A face named by a font asset: bundled bytes of the asset, else a system font.
std::shared_ptr<text::FontFace> AssetFace(text::FontLibrary& library, const Font& asset, std::string_view spec,
                                          std::string* error) {
  if (spec.starts_with("system:")) return library.LoadFace(spec, error);
  // A '#' picks a face within the file: "a.ttc#Bold" gives the name "a.ttc" and the face "Bold".
  // Without it the whole spec is the name and the face stays empty.
  const std::size_t hash = spec.find('#');
  const std::string_view name = spec.substr(0, hash);
  const std::string_view face = hash == std::string_view::npos ? std::string_view{} : spec.substr(hash + 1);
  auto it = asset.files.find(name);
  if (it == asset.files.end()) {
    *error = "no font file " + std::string(name) + " with the asset";
    return nullptr;
  }
  return library.LoadFaceFromMemory(asset.name() + "/" + std::string(name), *it->second, face, error);
}

// Only the regular face is required. A bold or fallback face that fails is logged and left out,
// and the remaining fallbacks keep the asset's order.
std::shared_ptr<const text::Font> MakeFont(text::FontLibrary& library, const Font& asset) {
  std::string error;
  auto regular = AssetFace(library, asset, asset.file, &error);
  if (!regular) {
    Log::Error("[Text] font " + asset.name() + " not loaded: " + error);
    return nullptr;
  }
  std::shared_ptr<text::FontFace> bold;
  if (!asset.boldFile.empty() && !(bold = AssetFace(library, asset, asset.boldFile, &error)))
    Log::Error("[Text] bold font " + asset.boldFile + " not loaded (synthetic bold): " + error);
  std::vector<std::shared_ptr<text::FontFace>> fallbacks;
  for (const std::string& spec : asset.fallbacks) {
    if (auto face = AssetFace(library, asset, spec, &error))
      fallbacks.push_back(std::move(face));
    else
      Log::Error("[Text] fallback font " + spec + " not loaded: " + error);
  }
  return std::make_shared<text::Font>(std::move(regular), std::move(bold), std::move(fallbacks));
}

}  // namespace

std::shared_ptr<const text::Font> UiFonts::FromAsset(const std::shared_ptr<const Font>& asset) {
  if (!asset || asset->file.empty()) return nullptr;
  State& s = Fonts();
  // Drop what expired assets left, so a new asset at a reused address is made afresh.
  std::erase_if(s.fromAssets, [](const auto& entry) { return entry.second.asset.expired(); });
  // A null font is stored like any other, so a failed asset is not loaded again on each call. The
  // entry holds the asset weakly and does not prolong its life.
  auto [it, fresh] = s.fromAssets.try_emplace(asset.get());
  if (fresh) it->second = State::Made{asset, MakeFont(*s.library, *asset)};
  return it->second.font;
}

text::GlyphAtlas& UiFonts::Atlas() { return Fonts().atlas; }

void UiFonts::RebuildAtlas() {
  State& s = Fonts();
  s.atlas.Clear();
  // Because the loop runs over this copy, changes a listener makes to the list take effect from
  // the next rebuild.
  const auto listeners = s.atlasListeners;  // a listener may add or remove listeners
  for (const auto& [id, fn] : listeners)
    if (fn) fn();
}

int UiFonts::AddAtlasRebuiltListener(std::function<void()> listener) {
  State& s = Fonts();
  s.atlasListeners.emplace_back(++s.nextAtlasListener, std::move(listener));
  return s.nextAtlasListener;
}

void UiFonts::RemoveAtlasRebuiltListener(int id) {
  std::erase_if(Fonts().atlasListeners, [id](const auto& entry) { return entry.first == id; });
}

}  // namespace engine
