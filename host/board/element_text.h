#pragma once
// The element text atlas: pictures of board elements shown inline in rich-text labels through
// <sprite name=...> tags. ElementTextManager keeps one square sheet, copies into it on demand
// the pictures that labels retain (heights limited to m_spriteCharacterSize), and publishes them
// as characters of one shared sprite asset; ElementText, next to a label, retains the names of
// its tags while enabled.
//
// Packing is a shelf packer (1 pixel between pictures and shelves) with a repack-everything
// fallback when a plain pass runs out of room; a picture larger than the sheet is skipped with
// one error line. A retain that arrives while an update run is loading repeats the run once, so
// it is never lost. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/content/assets.h"
#include "engine/render/render_texture.h"
#include "engine/ui/rich_text_label.h"
#include "host/common/singleton.h"

namespace vorlan {

struct IntRect {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const IntRect&, const IntRect&) = default;
};

// Shelves bottom to top of a W x H sheet (y counts pixel rows from the top of the storage).
class ShelfPacker {
 public:
  ShelfPacker(int width, int height) : width_(width), height_(height) {}
  // A place for a picture of that size, or false (rect zero).
  bool FindEmptySpace(glm::ivec2 size, IntRect& rect);
  void Clear() { shelves_.clear(); }
  const std::vector<IntRect>& shelves() const { return shelves_; }

 private:
  int width_, height_;
  std::vector<IntRect> shelves_;
};

class ElementTextManager : public SingletonInSceneDontDestroy<ElementTextManager> {
 public:
  static constexpr const char* kTypeName = "ElementTextManager";
  struct ElementReferenceCount {
    std::string name;
    std::shared_ptr<engine::Sprite> sprite;
    glm::vec2 size{0.0f};
    IntRect rect;
    bool packed = false;
    std::int32_t refCount = 0;
    bool refused = false;  // larger than the sheet: logged once
  };
  using Handler = std::function<void()>;

  std::string m_textSpriteShader = "Board/TextSprite";
  std::string m_blitShader = "Board/SheetBlit";
  std::int32_t m_maxSize = 512;
  float m_globalCharacterScale = 1.3f;
  float m_maxElmentScale = 1.2f;
  float m_globalBearingY = -20.0f;
  std::int32_t m_baseElementSize = 70;
  std::int32_t m_spriteCharacterSize = 125;

  const std::shared_ptr<engine::RichTextSpriteAsset>& GlobalSpriteAsset() {
    Init();
    return m_globalSpriteAsset;
  }
  bool RetainSprite(std::string_view name);
  bool RetainSprites(const std::vector<std::string>& names);
  void ReleaseSprite(std::string_view name);
  void ReleaseSprites(const std::vector<std::string>& names);
  void ClearAll();
  // Gives the entry of that name its loaded picture, as an update run's load does (nothing for
  // a name no one retained); the next pass packs it.
  void AdoptSprite(std::string_view name, std::shared_ptr<engine::Sprite> sprite);
  int AddTextureUpdated(Handler handler);
  void RemoveTextureUpdated(int id);

  const std::vector<ElementReferenceCount>& activeElements() const { return m_activeElements; }
  const std::shared_ptr<engine::RenderTexture>& sheet() const { return m_spriteSheetTexture; }
  bool updating() const { return m_updating; }
  int updateRuns() const { return m_runs; }
  // Packs every loaded, unpacked picture (after Clear and dropping unused ones with repack).
  bool PackAll(bool repack);
  // Copies sourceRect of source (alpha from alphaSource's red when given) into destRect of the sheet.
  void Blit(const engine::Texture2D& source, const engine::Texture2D* alphaSource, const IntRect& sourceRect,
            const IntRect& destRect);
  const ShelfPacker& packer() const { return m_packer; }

 protected:
  void OnSingletonAwake() override { Init(); }
  void OnDestroy() override;

 private:
  void Init();
  void Clear();
  void StartUpdate();
  void LoadFrom(std::size_t index);
  void FinishRun();
  void GenerateSpriteCharacter(const ElementReferenceCount& element);
  ElementReferenceCount& Entry(std::string_view name);

  std::shared_ptr<engine::RichTextSpriteAsset> m_globalSpriteAsset;
  std::vector<ElementReferenceCount> m_activeElements;
  std::shared_ptr<engine::RenderTexture> m_spriteSheetTexture;
  std::shared_ptr<engine::Material> m_blitMat;
  ShelfPacker m_packer{0, 0};
  bool m_updating = false;
  bool m_retainedDuringRun = false;
  int m_runs = 0;
  std::vector<std::pair<int, Handler>> m_onTextureUpdated;
  int m_nextHandler = 0;
};

// Next to a rich-text label: retains its tags' pictures while enabled.
class ElementText : public engine::Behaviour {
 public:
  static constexpr float ELEMENT_BASE_SCALE = 0.7f;
  float SpriteScale = 1.0f;
  std::int32_t Left = 0, Right = 0, Bottom = 0;

  void ShowElement() { mText = sceneObject().GetComponent<engine::RichTextLabel>(); }
  const std::vector<std::string>& spriteNames() const { return mSpriteNames; }
  std::string_view TypeName() const override { return "ElementText"; }

 protected:
  void Awake() override { ShowElement(); }
  void OnEnable() override;
  void OnDisable() override;

 private:
  void OnGeometryRebuilt();
  void RefreshSpriteCharacters();
  void ReleaseAll();

  engine::Ref<engine::RichTextLabel> mText;
  std::string mString;
  std::vector<std::string> mSpriteNames;
  int m_textureHandler = 0;
  int m_geometryListener = 0;
};

}  // namespace vorlan
