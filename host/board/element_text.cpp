/*
 * Packs element pictures into one shared sheet so that text can show them through sprite tags.
 * ElementText reads the names from its text and retains them; ElementTextManager counts the uses,
 * loads missing pictures one after another, places them with ShelfPacker, copies them into the
 * sheet and adds a glyph and a character for each. A run goes from StartUpdate through LoadFrom to
 * FinishRun, which tells the registered handlers, and these hand the sprite asset to their texts.
 * One run is active at a time: m_updating guards it, and m_runs marks answers that belong to a
 * cleared state.
 */
#include "host/board/element_text.h"

#include <re2/re2.h>

#include <cmath>
#include <set>

#include "engine/core/log.h"
#include "engine/render/shader_kernels.h"
#include "engine/render/sheet_blit.h"
#include "host/content/addressable_loader.h"
#include "host/content/data_resource.h"

namespace vorlan {
namespace {

// Without a name map the element's own name is used as the resource name.
std::string_view ResourceNameOf(std::string_view name) {
  return DataResource::ElementNameMap ? DataResource::ElementNameMap->GetResourceName(name) : name;
}

// Material values set and keywords dropped by name without building a key string each copy
// (the names are longer than a short string's inline buffer).
template <typename Map, typename V>
void SetValue(Map& map, std::string_view name, const V& value) {
  if (auto it = map.find(name); it != map.end()) it->second = value;
  else map.emplace(std::string(name), value);
}
void DropKeyword(std::set<std::string, std::less<>>& keywords, std::string_view name) {
  if (auto it = keywords.find(name); it != keywords.end()) keywords.erase(it);
}

// Scale in xy and offset in zw, as fractions of the texture: the rect (64, 0, 64, 128) in 256x256
// gives (0.25, 0.5, 0.25, 0).
glm::vec4 OffsetScaling(const IntRect& r, float width, float height) {
  return {r.width / width, r.height / height, r.x / width, r.y / height};
}

}  // namespace

// Takes the first shelf with room, else opens a new one below the last. In a 256x256 sheet, 100x50
// goes to (0, 0); 60x70 goes to (101, 0) and raises that shelf to 70; 100x40 would end at 262, so
// it opens a shelf at y = 71. On failure rect stays zeroed.
bool ShelfPacker::FindEmptySpace(glm::ivec2 size, IntRect& rect) {
  rect = {};
  if (size.x > width_ || size.y > height_ || size.x <= 0 || size.y <= 0) return false;
  for (std::size_t i = 0; i < shelves_.size(); ++i) {
    IntRect& shelf = shelves_[i];
    const bool last = i + 1 == shelves_.size();
    // The last shelf may grow up to the sheet's edge.
    const int available = last ? height_ - shelf.y - 1 : shelf.height;
    const int x = shelf.x + shelf.width + 1;  // 1 pixel after each picture
    if (available >= size.y && x + size.x <= width_) {
      rect = {x, shelf.y, size.x, size.y};
      shelf.width = x + size.x - shelf.x;
      shelf.height = std::max(shelf.height, size.y);
      return true;
    }
  }
  const int y0 = shelves_.empty() ? 0 : shelves_.back().y + shelves_.back().height + 1;
  if (height_ - y0 - 1 >= size.y) {
    rect = {0, y0, size.x, size.y};
    shelves_.push_back(rect);
    return true;
  }
  return false;
}

// Creates the sheet, the materials and the sprite asset once; later calls return at the texture
// test, so StartUpdate and PackAll can call it freely. Clear comes last because it uses everything
// made before it.
void ElementTextManager::Init() {
  if (m_spriteSheetTexture) return;
  engine::RegisterSheetBlitKernel();
  m_spriteSheetTexture = engine::RenderTexture::Create(m_maxSize, m_maxSize);
  m_spriteSheetTexture->SetName("ElementText Texture_R8G8B8A8_UNorm_(" + std::to_string(m_maxSize) + "x" +
                                std::to_string(m_maxSize) + ")");
  m_blitMat = std::make_shared<engine::Material>();
  m_blitMat->shader = m_blitShader;
  m_blitMat->SetName("ElementText Blit");
  m_globalSpriteAsset = std::make_shared<engine::RichTextSpriteAsset>();
  m_globalSpriteAsset->name = "ElementText Sprites";
  m_globalSpriteAsset->spriteSheet = m_spriteSheetTexture;
  m_globalSpriteAsset->material = std::make_shared<engine::Material>();
  m_globalSpriteAsset->material->shader = m_textSpriteShader;
  m_globalSpriteAsset->material->textureValues["_MainTex"] = m_spriteSheetTexture;
  m_packer = ShelfPacker(m_maxSize, m_maxSize);
  Clear();
}

void ElementTextManager::OnDestroy() {
  if (!IsRegisteredInstance()) return;
  if (m_spriteSheetTexture) m_spriteSheetTexture->Release();
  m_spriteSheetTexture = nullptr;
  m_blitMat = nullptr;
}

// Empties the sheet, the packer and both tables, but not the entries' packed flags: the caller
// must reset or remove the entries, as PackAll(true) and ClearAll do.
void ElementTextManager::Clear() {
  if (!m_spriteSheetTexture) return;
  // Stays set on the shared material until the next copy drops it in Blit.
  m_blitMat->keywords.insert("_Clear");
  engine::Graphics::Blit(nullptr, m_spriteSheetTexture.get(), *m_blitMat);
  m_packer.Clear();
  auto& asset = *m_globalSpriteAsset;
  asset.glyphTable.clear();
  asset.characterTable.clear();
  engine::RichTextSpriteAsset::Glyph undefined;
  undefined.width = undefined.height = 1;
  undefined.metrics.width = undefined.metrics.height = 1;
  // Slot 0 is taken by a placeholder, so real pictures get glyph indexes from 1.
  asset.glyphTable.push_back(undefined);
  asset.characterTable.push_back({"undefined", 0, 0.01f});
  asset.UpdateLookupTables();
}

// Finds the entry by name or appends one with default values, so a name has a single entry however
// often it is retained.
ElementTextManager::ElementReferenceCount& ElementTextManager::Entry(std::string_view name) {
  for (auto& e : m_activeElements)
    if (e.name == name) return e;
  m_activeElements.push_back({});
  m_activeElements.back().name = name;
  return m_activeElements.back();
}

bool ElementTextManager::RetainSprite(std::string_view name) {
  ElementReferenceCount& e = Entry(name);
  e.refCount += 1;
  // Read before StartUpdate, because a run with nothing to load finishes inside that call and may
  // erase entries while repacking. False means the caller has to wait for the texture handlers.
  const bool packed = e.packed;
  if (!packed) {
    if (m_updating) m_retainedDuringRun = true;
    else StartUpdate();
  }
  return packed;
}

// Raises the counts of the whole list before starting, so one run serves all the names. An empty
// list returns true.
bool ElementTextManager::RetainSprites(const std::vector<std::string>& names) {
  bool all = true;
  for (const std::string& name : names) {
    ElementReferenceCount& e = Entry(name);
    e.refCount += 1;
    all = all && e.packed;
    if (!e.packed && m_updating) m_retainedDuringRun = true;
  }
  if (!all && !m_updating) StartUpdate();
  return all;
}

// Only lowers the count. The entry and its place in the sheet stay until a repack, so retaining
// the name again soon needs no new load. Unknown names are ignored.
void ElementTextManager::ReleaseSprite(std::string_view name) {
  for (auto& e : m_activeElements) {
    if (e.name != name) continue;
    if (e.refCount == 0) engine::Log::Error("[Element][ElementTextManager]release an unused sprite " + std::string(name));
    e.refCount -= 1;
    return;
  }
}

void ElementTextManager::ReleaseSprites(const std::vector<std::string>& names) {
  for (const std::string& name : names) ReleaseSprite(name);
}

void ElementTextManager::ClearAll() {
  m_activeElements.clear();
  ++m_runs;  // answers of a running update belong to the forgotten entries
  Clear();
}

// Replaces the picture of an existing entry; the new one enters the sheet with the next PackAll,
// since this call starts no run.
void ElementTextManager::AdoptSprite(std::string_view name, std::shared_ptr<engine::Sprite> sprite) {
  for (auto& e : m_activeElements) {
    if (e.name != name) continue;
    e.sprite = std::move(sprite);
    e.packed = false;
    return;
  }
}

int ElementTextManager::AddTextureUpdated(Handler handler) {
  m_onTextureUpdated.emplace_back(++m_nextHandler, std::move(handler));
  return m_nextHandler;
}

void ElementTextManager::RemoveTextureUpdated(int id) {
  std::erase_if(m_onTextureUpdated, [id](const auto& h) { return h.first == id; });
}

// Call only while no run is active, as the retain methods do. m_updating is raised before loading,
// so a retain that arrives during the run sets the flag instead of starting a second run.
void ElementTextManager::StartUpdate() {
  Init();
  m_updating = true;
  m_retainedDuringRun = false;
  ++m_runs;
  LoadFrom(0);
}

// Starts at most one load and returns; its answer continues with the next index. Entries that are
// unused, already loaded or without a configuration are passed over, and the end of the list
// finishes the run.
void ElementTextManager::LoadFrom(std::size_t index) {
  // The count is read again each step: entries added meanwhile are included.
  for (; index < m_activeElements.size(); ++index) {
    ElementReferenceCount& e = m_activeElements[index];
    if (e.refCount <= 0 || e.sprite) continue;
    const std::string resource(ResourceNameOf(e.name));
    ResConfigMap* map = DataResource::FindConfigMap("ImageFileConfig");
    ResConfig* config = map ? map->GetConfig(resource) : nullptr;
    if (!config || !config->assetReference) continue;  // shows nothing
    engine::Ref<ElementTextManager> self(this);
    const int run = m_runs;
    AddressableLoader::LoadSprite(config->assetReference->AssetGUID(),
                                  [self, run, index, name = e.name](std::shared_ptr<engine::Sprite> sprite) {
                                    if (!self) return;
                                    // ClearAll leaves m_updating raised, so the old answer still
                                    // has to end the run. FinishRun then also picks up names
                                    // retained since the clearing.
                                    if (run != self->m_runs) {  // cleared meanwhile
                                      self->FinishRun();
                                      return;
                                    }
                                    // The name is compared too, because the entry at this index
                                    // may have changed during the load. A failed load stores null
                                    // and the run goes on.
                                    if (index < self->m_activeElements.size() && self->m_activeElements[index].name == name)
                                      self->m_activeElements[index].sprite = std::move(sprite);
                                    self->LoadFrom(index + 1);
                                  });
    return;
  }
  FinishRun();
}

void ElementTextManager::FinishRun() {
  // First adds the new pictures to the free space; if the sheet is full, starts again from an
  // empty one without the unused entries.
  if (!PackAll(false)) PackAll(true);
  // Lowered before the handlers run, so a retain made inside one can start a new run.
  m_updating = false;
  // A copy, since a handler may add or remove handlers while the loop runs.
  const auto handlers = m_onTextureUpdated;
  for (const auto& [id, fn] : handlers)
    if (fn) fn();
  if (!m_retainedDuringRun) return;
  // A retain arrived during the run: when the loading loop had passed its entry, run once more.
  for (const ElementReferenceCount& e : m_activeElements) {
    // StartUpdate lowers m_retainedDuringRun, so an element whose picture cannot be loaded causes
    // one more run and not an endless series.
    if (e.refCount > 0 && !e.sprite) {
      StartUpdate();
      return;
    }
  }
  m_retainedDuringRun = false;
}

// Places the loaded pictures that are not in the sheet yet. It stops with false at the first one
// without room; those placed before it stay packed unless the caller repacks.
bool ElementTextManager::PackAll(bool repack) {
  Init();
  if (repack) {
    Clear();
    // Backwards, so that erasing an entry does not shift the ones still to be visited.
    for (std::size_t i = m_activeElements.size(); i-- > 0;) {
      m_activeElements[i].packed = false;
      m_activeElements[i].rect = {};
      if (m_activeElements[i].refCount <= 0) m_activeElements.erase(m_activeElements.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  const float c = static_cast<float>(m_spriteCharacterSize);
  for (ElementReferenceCount& e : m_activeElements) {
    if (e.packed || !e.sprite || !e.sprite->texture()) continue;
    const float w = e.sprite->rect().width, h = e.sprite->rect().height;
    glm::ivec2 target(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h)));
    // Only shrinks: with a character size of 64, a 100x128 picture becomes 50x64, while one of
    // height 40 keeps its size. Rounding up keeps a thin picture at least 1 pixel wide.
    if (h > c) {
      const float k = c / h;
      target = {static_cast<int>(std::ceil(w * k)), static_cast<int>(std::ceil(h * k))};
    }
    if (target.x > m_maxSize || target.y > m_maxSize) {  // never fits: skipped, not a full sheet
      if (!e.refused) engine::Log::Error("[Element][ElementTextManager]picture larger than the sheet: " + e.name);
      e.refused = true;
      continue;
    }
    IntRect rect;
    if (!m_packer.FindEmptySpace(target, rect)) return false;
    // The original size is kept beside the packed rect, because the character's scale is computed
    // from it.
    e.size = {w, h};
    e.rect = rect;
    const engine::Rect& r = e.sprite->rect();
    Blit(*e.sprite->texture(), e.sprite->alphaTexture().get(),
         {static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width), static_cast<int>(r.height)}, rect);
    GenerateSpriteCharacter(e);
    e.packed = true;
  }
  m_globalSpriteAsset->UpdateLookupTables();
  return true;
}

// Copies one picture through the material that Clear also uses, so both keywords are set or
// dropped on each call.
void ElementTextManager::Blit(const engine::Texture2D& source, const engine::Texture2D* alphaSource,
                              const IntRect& sourceRect, const IntRect& destRect) {
  engine::Material& m = *m_blitMat;
  DropKeyword(m.keywords, "_Clear");
  if (alphaSource) {
    m.keywords.insert("ENABLE_EXTERNAL_ALPHA");
    // This pointer owns nothing: it only wraps the raw texture for the material's map. It is
    // therefore erased right after the copy, before the texture could go away.
    m.textureValues["_AlphaTex"] = std::const_pointer_cast<engine::Texture2D>(
        std::shared_ptr<const engine::Texture2D>(std::shared_ptr<const engine::Texture2D>{}, alphaSource));
  } else {
    DropKeyword(m.keywords, "ENABLE_EXTERNAL_ALPHA");
  }
  const float sheet = static_cast<float>(m_maxSize);
  SetValue(m.vectors, "_MainTexOffsetScaling",
           OffsetScaling(sourceRect, static_cast<float>(source.width()), static_cast<float>(source.height())));
  SetValue(m.vectors, "_DestOffsetScaling", OffsetScaling(destRect, sheet, sheet));
  engine::Graphics::Blit(&source, m_spriteSheetTexture.get(), m);
  m.textureValues.erase("_AlphaTex");  // not kept past the copy
}

// Needs the entry's size and rect, so PackAll fills them in first. An element without a UI
// configuration gets scale 1 and no offset.
void ElementTextManager::GenerateSpriteCharacter(const ElementReferenceCount& element) {
  float scale = 1.0f, bearingX = 0.0f, offsetY = 0.0f;
  if (DataResource::ElementUIConfigMap) {
    if (ElementUIConfig* config = DataResource::ElementUIConfigMap->GetConfigByName(ResourceNameOf(element.name))) {
      scale = config->scale;
      bearingX = config->offset.x;
      offsetY = config->offset.y;
    }
  }
  auto& asset = *m_globalSpriteAsset;
  engine::RichTextSpriteAsset::Glyph glyph;
  // The position the glyph is about to take in the table; the character below refers to it by this
  // number.
  glyph.index = static_cast<std::uint32_t>(asset.glyphTable.size());
  glyph.x = element.rect.x;
  glyph.y = element.rect.y;
  glyph.width = element.rect.width;
  glyph.height = element.rect.height;
  glyph.metrics = {static_cast<float>(element.rect.width), static_cast<float>(element.rect.height), bearingX,
                   offsetY + static_cast<float>(element.rect.height) + m_globalBearingY,
                   static_cast<float>(element.rect.width)};
  asset.glyphTable.push_back(glyph);
  // Uses the original height, so shrinking for the sheet does not shrink the text: scale 0.7,
  // height 128, base size 100 and global scale 1 give 0.896.
  asset.characterTable.push_back(
      {element.name, glyph.index, scale * element.size.y / static_cast<float>(m_baseElementSize) * m_globalCharacterScale});
}

// ElementText

void ElementText::OnEnable() {
  ElementTextManager* manager = ElementTextManager::Instance();
  if (manager) {
    engine::Ref<ElementText> self(this);
    m_textureHandler = manager->AddTextureUpdated([self] {
      ElementTextManager* m = ElementTextManager::Instance();
      if (self && self->mText && m) self->mText->spriteAsset = m->GlobalSpriteAsset();
    });
  }
  if (mText) {
    // This listener holds the bare this pointer, unlike the handler above, so OnDisable has to
    // remove it.
    m_geometryListener = mText->AddGeometryRebuiltListener([this] { OnGeometryRebuilt(); });
    // Taken over now, so the first geometry rebuild with unchanged text is not treated as a
    // change.
    mString = mText->text;
  }
  RefreshSpriteCharacters();
}

void ElementText::OnDisable() {
  if (ElementTextManager* manager = ElementTextManager::Instance()) manager->RemoveTextureUpdated(m_textureHandler);
  if (mText) mText->RemoveGeometryRebuiltListener(m_geometryListener);
  m_textureHandler = m_geometryListener = 0;
  ReleaseAll();
}

// Runs on each geometry rebuild, so the text comparison keeps the tags from being parsed and
// retained again when only the layout changed.
void ElementText::OnGeometryRebuilt() {
  if (!mText || mText->text == mString) return;
  mString = mText->text;
  RefreshSpriteCharacters();
}

void ElementText::ReleaseAll() {
  if (ElementTextManager* manager = ElementTextManager::Instance()) manager->ReleaseSprites(mSpriteNames);
  mSpriteNames.clear();
}

void ElementText::RefreshSpriteCharacters() {
  ElementTextManager* manager = ElementTextManager::Instance();
  if (!manager) return;
  // Comes before the empty test, so a text that was emptied gives up its pictures too. The counts
  // may reach zero for a moment, but releasing removes no entry, so names that stay keep their
  // place.
  ReleaseAll();
  if (mString.empty()) return;
  // Takes the name with or without quotes: name="coin_1" and name=coin_1 both give coin_1. A name
  // used twice is retained twice and later released twice.
  static const RE2 tag(R"re(<sprite\s+name=\s*"?([0-9A-Za-z_]+)"?\s*>)re");
  re2::StringPiece input(mString);
  std::string name;
  while (RE2::FindAndConsume(&input, tag, &name)) mSpriteNames.push_back(name);
  // When a picture is still missing, the asset is assigned later by the handler registered in
  // OnEnable, once the run has finished.
  if (!mSpriteNames.empty() && manager->RetainSprites(mSpriteNames) && mText)
    mText->spriteAsset = manager->GlobalSpriteAsset();
}

}  // namespace vorlan
