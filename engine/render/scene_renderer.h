#pragma once
// Draws the scenes of the current player through an SDL renderer: every active camera's view in
// camera depth order (sprite renderers, mesh renderers, particle systems, sorted by sorting
// layer, order, distance from the camera and scene order), then the UI canvases (camera and
// world canvases through their camera, then overlay canvases, each by sorting order; graphics
// in tree order, clipped by their masks and faded by their canvas groups).
//
// Geometry goes to SDL_RenderGeometry, batched: consecutive draws with the same texture, clip
// and blending are one call. A texture (a sprite sheet, a glyph atlas page) is uploaded once
// and again only when its pixels change; buffers and caches are kept between frames, so a
// steady frame allocates nothing. The result depends only on the scene (no clock, no threads).
//
// Material keywords read (on the material or switched on by GraphicsSettings):
//   "ENABLE_EXTERNAL_ALPHA": alpha from the "_AlphaTex" texture's red channel;
//   "_BLEND_ADDITIVE": added to what is below instead of blended over it.
// Sprite masks clip by their box on the screen. Main thread only.
#include <SDL2/SDL_render.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/text/glyph_atlas.h"

namespace engine {

class Camera;
class Canvas;
class Graphic;
class Image;
class ParticleSystem;
class Renderer;
class RichTextLabel;
class SceneObject;
class SpriteMask;
class SortingGroup;
class Text;
class Texture2D;
struct Rect;
struct UiRect;

class SceneRenderer {
 public:
  struct Stats {
    int drawCalls = 0;        // SDL_RenderGeometry calls of the last frame
    int triangles = 0;
    int textureUploads = 0;   // uploads of the last frame (0 in a steady frame)
    int liveTextures = 0;
  };

  // Draws with `renderer` (not owned; it must outlive this object or ReleaseTextures be called
  // before it goes).
  explicit SceneRenderer(SDL_Renderer* renderer);
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // Draws one frame of the current player's scenes into the renderer's target (cleared to
  // opaque black first). Does not present.
  void Render();
  const Stats& stats() const { return stats_; }
  // Destroys every uploaded texture (they are made again when next drawn).
  void ReleaseTextures();
  // Called with every batch submitted (for tools and benchmarks that replay the geometry).
  using BatchObserver = void (*)(void* context, SDL_Texture* texture, const SDL_Vertex* vertices, int vertexCount,
                                 const int* indices, int indexCount);
  void SetBatchObserver(BatchObserver observer, void* context) {
    observer_ = observer;
    observerContext_ = context;
  }
  // Draws with another renderer from now on (the uploads of the old one are destroyed first).
  void SetRenderer(SDL_Renderer* renderer) {
    ReleaseTextures();
    renderer_ = renderer;
  }

 private:
  struct TextureKey {
    const void* main;
    const void* alpha;
    bool operator==(const TextureKey&) const = default;
  };
  struct TextureKeyHash {
    std::size_t operator()(const TextureKey& k) const;
  };
  struct CachedTexture {
    std::weak_ptr<const Texture2D> main, alpha;  // empty for glyph pages
    SDL_Texture* texture = nullptr;
    std::uint64_t version = 0, alphaVersion = 0;
    std::uint64_t usedFrame = 0;
  };
  struct GlyphPage {
    SDL_Texture* texture = nullptr;
    std::uint64_t version = 0;
  };
  struct WorldItem {
    enum class Kind : std::uint8_t { Sprite, Mesh, Particles };
    Kind kind;
    int layer;  // the sorting group's layer and order when the item is in one; its own otherwise
    int order;
    float depth;  // distance in front of the camera (set per camera)
    std::uint32_t seq;
    const Renderer* renderer;          // sprite or mesh renderer; the particles' renderer, if any
    const ParticleSystem* particles;
    std::uint32_t group = 0;  // 1 + index into groups_; 0 when in no sorting group
    int innerLayer = 0;       // the item's own layer and order, within its group
    int innerOrder = 0;
    float groupDepth = 0.0f;  // the group's distance (set per camera); the item's own when none
  };
  // How points reach the screen: overlay canvases (world units are pixels, y up) or a camera.
  struct Projection {
    bool camera = false;
    glm::mat4 viewProjection{1.0f};
    float x = 0, y = 0, w = 1, h = 1;  // camera pixel rect (bottom-left origin)
    float screenHeight = 1;
    glm::vec2 operator()(const glm::vec3& world) const;
  };
  struct Batch {
    SDL_Texture* texture = nullptr;
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    SDL_Rect clip{0, 0, 0, 0};
    bool clipped = false;
  };

  void Collect(SceneObject& object, const SortingGroup* group);
  void AddItem(WorldItem item, const SortingGroup* group);
  void DrawCamera(const Camera& camera, bool first);
  void DrawWorldItem(const WorldItem& item, const Projection& proj, const SDL_Rect& cameraClip);
  void DrawSprite(const WorldItem& item, const Projection& proj, const SDL_Rect& clip);
  void DrawMesh(const WorldItem& item, const Projection& proj, const SDL_Rect& clip);
  void DrawParticles(const WorldItem& item, const Projection& proj, const SDL_Rect& clip);
  void DrawCanvas(const Canvas& canvas);
  // A UI subtree: `alpha` is the canvas groups' product above, `clip` the masks' box (null: none).
  void DrawUiTree(SceneObject& object, const Projection& proj, float alpha, const SDL_Rect* clip);
  void DrawImage(const Image& image, const glm::mat4& toWorld, const Projection& proj, float alpha, const SDL_Rect* clip);
  void DrawRadialFill(const Image& image, const glm::mat4& toWorld, const Projection& proj, const UiRect& rect,
                      glm::vec2 uvLo, glm::vec2 uvHi, SDL_Color color);
  void DrawText(const Text& text, const glm::mat4& toWorld, const Projection& proj, float alpha, const SDL_Rect* clip);
  // A rich-text label's character quads as it laid them out: glyphs from the UI glyph atlas,
  // sprites from its sprite sheet, each vertex with its own colour.
  void DrawRichText(const RichTextLabel& label, const glm::mat4& toWorld, const Projection& proj, float alpha,
                    const SDL_Rect* clip);
  // A quad of a UI element's local rectangle lo..hi; uvLo/uvHi are the texture points at its
  // bottom-left and top-right corners.
  void UiQuad(const glm::mat4& toWorld, const Projection& proj, glm::vec2 lo, glm::vec2 hi, glm::vec2 uvLo,
              glm::vec2 uvHi, SDL_Color color);
  SDL_Rect ScreenBox(const glm::vec3* corners, int count, const Projection& proj) const;

  // Textures: the upload of a texture (with its alpha texture when given), or of a glyph page.
  SDL_Texture* TextureFor(const std::shared_ptr<Texture2D>& main, const std::shared_ptr<Texture2D>& alpha);
  SDL_Texture* GlyphPageTexture(std::size_t page) { return GlyphPageTexture(glyphs_, glyphPages_, page); }
  SDL_Texture* GlyphPageTexture(const text::GlyphAtlas& atlas, std::vector<GlyphPage>& uploads, std::size_t page);
  void SweepTextures();

  // Batching: Use() flushes when the texture, blending or clip changes; then quads and
  // triangles append to the open batch.
  void Use(SDL_Texture* texture, SDL_BlendMode blend, const SDL_Rect* clip);
  void Quad(const glm::vec2 p[4], const glm::vec2 uv[4], SDL_Color color);
  void Vertex(glm::vec2 p, glm::vec2 uv, SDL_Color color);
  void Flush();

  SDL_Renderer* renderer_;
  int width_ = 0, height_ = 0;
  Stats stats_;
  std::uint64_t frame_ = 0;

  std::vector<const Camera*> cameras_;
  std::vector<const Canvas*> canvases_;
  std::vector<const SpriteMask*> masks_;
  std::vector<WorldItem> items_;
  std::vector<const SortingGroup*> groups_;
  std::vector<SDL_Rect> maskBoxes_;

  Batch batch_;
  bool batchOpen_ = false;
  BatchObserver observer_ = nullptr;
  void* observerContext_ = nullptr;
  std::vector<SDL_Vertex> vertices_;
  std::vector<int> indices_;

  std::unordered_map<TextureKey, CachedTexture, TextureKeyHash> textures_;
  std::vector<GlyphPage> glyphPages_;
  std::vector<GlyphPage> uiGlyphPages_;  // of the UI atlas rich-text labels place glyphs on
  std::vector<std::uint8_t> scratch_;  // upload conversion
  text::GlyphAtlas glyphs_{1024};
};

}  // namespace engine
