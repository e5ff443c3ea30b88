/*
 * Paints one frame: it walks the active objects of the player's scenes, gathers cameras, root
 * canvases, sprite masks and sortable world items, then draws camera by camera and finally the
 * canvases. Drawing code calls Use to choose texture, blend mode and clip, then appends to shared
 * vertex and index arrays, and Flush hands these to SDL when the choice changes. So Use has to
 * come before the first vertex of a draw, and Flush before a direct SDL drawing call. Uploaded
 * textures and glyph pages outlive the frame and are refreshed when their source's version
 * changes.
 */
#include "engine/render/scene_renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/player.h"
#include "engine/core/scene.h"
#include "engine/motion/particle_system.h"
#include "engine/render/camera.h"
#include "engine/render/graphics_settings.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/sorting_layers.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/ui_fonts.h"
#include "engine/ui/text.h"

namespace engine {
namespace {

constexpr std::uint64_t kTextureIdleFrames = 300;  // an upload unused this long is dropped
constexpr float kPi = 3.14159265358979f;

// Clamping comes before the cast because a tint above 1 would otherwise wrap around in eight bits.
// 0.5 becomes 127.5, which rounds to 128.
SDL_Color ToColor(const glm::vec4& c) {
  auto channel = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return SDL_Color{channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
}

// The keyword may come from the material or the global set, so switching it on globally makes
// everything drawn with a material through here additive. Without a material the result is plain
// alpha blending.
SDL_BlendMode BlendOf(const Material* material) {
  return material && GraphicsSettings::IsKeywordEnabled(*material, "_BLEND_ADDITIVE") ? SDL_BLENDMODE_ADD
                                                                                     : SDL_BLENDMODE_BLEND;
}

// False when the rectangles share no pixel. DrawCamera and DrawUiTree pass one of the inputs as
// out as well.
bool Intersect(const SDL_Rect& a, const SDL_Rect& b, SDL_Rect& out) { return SDL_IntersectRect(&a, &b, &out) == SDL_TRUE; }

// A texel edge as a texture coordinate. SDL's software renderer turns a textured rectangle
// back into whole texels by truncating u * size; the nudge keeps an exact edge from landing a
// hair below its texel (8 / 12 * 12 can give 7.99999). SDL refuses coordinates above 1.
constexpr float kTexelNudge = 1.0f / 1024.0f;
float TexelU(float texel, float size) { return std::min((texel + kTexelNudge) / size, 1.0f); }
float TexelV(float texelFromTop, float size) { return std::min((texelFromTop + kTexelNudge) / size, 1.0f); }

// The sprite's rectangle as texture coordinates: u from the left, v from the top (a sprite's
// rectangle counts y from the texture's bottom edge).
struct UvRect {
  // v grows downward, so vTop is the smaller of the two.
  float u0, u1, vTop, vBottom;
};
// The texture must not be null; callers get a texture from TextureFor first. In a texture 64 high,
// a rectangle with y 16 and height 16 has its top at texel 64 - 16 - 16 = 32 and its bottom at 48,
// so v runs from about 0.5 to 0.75.
UvRect SpriteUv(const Sprite& sprite) {
  const Texture2D& t = *sprite.texture();
  const float tw = static_cast<float>(std::max(t.width(), 1)), th = static_cast<float>(std::max(t.height(), 1));
  const Rect& r = sprite.rect();
  return {TexelU(r.x, tw), TexelU(r.x + r.width, tw), TexelV(th - r.y - r.height, th), TexelV(th - r.y, th)};
}

glm::vec2 Lerp(glm::vec2 a, glm::vec2 b, glm::vec2 t) { return a + (b - a) * t; }

// Inserts keeping earlier equal elements first (stable), allocation free for the short lists.
template <typename T, typename Less>
void InsertionSort(std::vector<T>& v, Less less) {
  for (std::size_t i = 1; i < v.size(); ++i) {
    T x = v[i];
    std::size_t j = i;
    for (; j > 0 && less(x, v[j - 1]); --j) v[j] = v[j - 1];
    v[j] = x;
  }
}

// Canvases seen through a camera rank below overlay ones, so an overlay canvas is painted later
// whatever the sorting orders say.
int CanvasGroupRank(const Canvas& c) { return c.renderMode == Canvas::RenderMode::ScreenSpaceOverlay ? 1 : 0; }

}  // namespace

// Only addresses are hashed. An address can be reused after a texture is gone, so TextureFor also
// checks the weak pointers of the entry it finds.
std::size_t SceneRenderer::TextureKeyHash::operator()(const TextureKey& k) const {
  return std::hash<const void*>()(k.main) * 31u ^ std::hash<const void*>()(k.alpha);
}

// Gives pixel positions with y running down. Without a camera, world units already are pixels
// counted from the bottom, so on a screen 600 high y 100 becomes 500.
glm::vec2 SceneRenderer::Projection::operator()(const glm::vec3& world) const {
  if (!camera) return {world.x, screenHeight - world.y};
  const glm::vec4 clip = viewProjection * glm::vec4(world, 1.0f);
  // A zero w would divide by zero; the zero factor puts such a point at the middle of the camera's
  // rectangle instead.
  const float invW = clip.w != 0.0f ? 1.0f / clip.w : 0.0f;
  // Clip coordinates from -1 to 1 are spread over the camera's rectangle: with x 0 and w 800, a
  // value of 0.5 becomes 0.75 of the width, pixel 600.
  const float px = x + (clip.x * invW * 0.5f + 0.5f) * w;
  const float py = y + (clip.y * invW * 0.5f + 0.5f) * h;
  return {px, screenHeight - py};
}

SceneRenderer::SceneRenderer(SDL_Renderer* renderer) : renderer_(renderer) {}

// The SDL renderer is borrowed and is not destroyed here. It has to outlive this object, because
// destroying a renderer also frees its textures.
SceneRenderer::~SceneRenderer() { ReleaseTextures(); }

// Call this between frames: an open batch would keep the pointer of a destroyed texture. Whatever
// is still needed is uploaded again on its next use.
void SceneRenderer::ReleaseTextures() {
  for (auto& [key, cached] : textures_) SDL_DestroyTexture(cached.texture);
  textures_.clear();
  for (GlyphPage& page : glyphPages_) SDL_DestroyTexture(page.texture);
  glyphPages_.clear();
  for (GlyphPage& page : uiGlyphPages_) SDL_DestroyTexture(page.texture);
  uiGlyphPages_.clear();
  stats_.liveTextures = 0;
}

void SceneRenderer::Render() {
  // Cached textures are stamped with this number, so it has to advance before anything is drawn.
  ++frame_;
  stats_.drawCalls = stats_.triangles = stats_.textureUploads = 0;
  SDL_GetRendererOutputSize(renderer_, &width_, &height_);
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  // Opaque black remains wherever neither a camera nor a canvas paints.
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  batch_ = {};

  cameras_.clear();
  canvases_.clear();
  masks_.clear();
  items_.clear();
  groups_.clear();
  Player* player = Player::Current();
  // The lists are emptied before this return, so without a player they keep no pointers to objects
  // of scenes that may be gone.
  if (!player) return;
  SceneManager& scenes = player->scenes();
  for (std::size_t i = 0; i < scenes.sceneCount(); ++i) {
    const Scene* scene = scenes.GetSceneAt(i);
    for (std::size_t r = 0; r < scene->rootCount(); ++r) Collect(*scene->rootAt(r), nullptr);
  }
  // Collected last, so on equal sort keys its items, cameras and canvases are drawn after those of
  // the other scenes.
  if (const Scene* kept = scenes.keptScene())
    for (std::size_t r = 0; r < kept->rootCount(); ++r) Collect(*kept->rootAt(r), nullptr);

  // Lower depth is drawn first, and cameras of equal depth keep their scene order. Only the first
  // one clears its background; later ones paint over what is there.
  InsertionSort(cameras_, [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
  for (std::size_t i = 0; i < cameras_.size(); ++i) DrawCamera(*cameras_[i], i == 0);
  InsertionSort(canvases_, [](const Canvas* a, const Canvas* b) {
    if (CanvasGroupRank(*a) != CanvasGroupRank(*b)) return CanvasGroupRank(*a) < CanvasGroupRank(*b);
    return a->sortingOrder < b->sortingOrder;
  });
  for (const Canvas* canvas : canvases_) DrawCanvas(*canvas);
  Flush();
  SweepTextures();
}

void SceneRenderer::AddItem(WorldItem item, const SortingGroup* group) {
  // The item's own sorting is saved before the group's replaces it. With a group of order 5
  // holding items of order 0 and 9, both sort as 5 among the others, so an outside item of order 6
  // covers both, while 0 and 9 decide between the two.
  item.innerLayer = item.layer;
  item.innerOrder = item.order;
  if (group) {
    // Comparing with the last group is enough: Collect finishes a group's whole subtree before it
    // goes on, so the items of one group arrive in one run. item.group is the position in groups_
    // plus one, and 0 means no group.
    if (groups_.empty() || groups_.back() != group) groups_.push_back(group);
    item.group = static_cast<std::uint32_t>(groups_.size());
    item.layer = SortingLayers::IndexOf(group->sortingLayerName);
    item.order = group->sortingOrder;
  }
  items_.push_back(item);
}

// Goes depth first, parent before children, which sets the scene order used to break ties. An
// inactive object hides its whole subtree. A group is looked for only while none applies, so the
// outermost one wins and groups nested in it are ignored.
void SceneRenderer::Collect(SceneObject& object, const SortingGroup* group) {
  if (!object.activeInHierarchy()) return;
  if (!group) {
    const auto* own = object.GetComponent<SortingGroup>();
    if (own && own->isActiveAndEnabled()) group = own;
  }
  for (const auto& component : object.components()) {
    Component* c = component.get();
    if (auto* camera = dynamic_cast<Camera*>(c)) {
      if (camera->isActiveAndEnabled()) cameras_.push_back(camera);
    } else if (auto* canvas = dynamic_cast<Canvas*>(c)) {
      // Nested canvases are left out because DrawUiTree reaches them from their root; listing them
      // too would draw them twice.
      if (canvas->isActiveAndEnabled() && canvas->rootCanvas() == canvas) canvases_.push_back(canvas);
    } else if (auto* mask = dynamic_cast<SpriteMask*>(c)) {
      // Masks never become items: they only supply boxes that clip sprites.
      if (mask->isActiveAndEnabled() && mask->sprite) masks_.push_back(mask);
    } else if (auto* sprite = dynamic_cast<SpriteRenderer*>(c)) {
      // The seq value is items_.size() before the item is added, so it equals the item's place in
      // scene order and is unique.
      if (sprite->isActiveAndEnabled() && sprite->sprite && sprite->sprite->texture())
        AddItem({WorldItem::Kind::Sprite, SortingLayers::IndexOf(sprite->sortingLayerName), sprite->sortingOrder,
                 0.0f, static_cast<std::uint32_t>(items_.size()), sprite, nullptr},
                group);
    } else if (auto* mesh = dynamic_cast<MeshRenderer*>(c)) {
      if (mesh->isActiveAndEnabled())
        AddItem({WorldItem::Kind::Mesh, SortingLayers::IndexOf(mesh->sortingLayerName), mesh->sortingOrder, 0.0f,
                 static_cast<std::uint32_t>(items_.size()), mesh, nullptr},
                group);
    } else if (auto* particles = dynamic_cast<ParticleSystem*>(c)) {
      if (particles->isActiveAndEnabled() && particles->particleCount() > 0) {
        // A particle system borrows sorting and material from a MeshRenderer on the same object.
        // Without one it sorts at layer 0, order 0, and the item's renderer is null, so later code
        // has to check that pointer.
        const Renderer* r = object.GetComponent<MeshRenderer>();
        AddItem({WorldItem::Kind::Particles, r ? SortingLayers::IndexOf(r->sortingLayerName) : 0,
                 r ? r->sortingOrder : 0, 0.0f, static_cast<std::uint32_t>(items_.size()), r, particles},
                group);
      }
    }
  }
  for (const auto& child : object.children()) Collect(*child, group);
}

// Returns the upright pixel box around the projected corners, so a rotated rectangle gives a box
// larger than itself.
SDL_Rect SceneRenderer::ScreenBox(const glm::vec3* corners, int count, const Projection& proj) const {
  glm::vec2 lo(INFINITY), hi(-INFINITY);
  for (int i = 0; i < count; ++i) {
    const glm::vec2 p = proj(corners[i]);
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  // Edges are rounded rather than the width, so two boxes that meet at 10.4 both use pixel 10 and
  // leave no gap. A span from 10.4 to 20.6 becomes 10 to 21, width 11.
  const int x0 = static_cast<int>(std::lround(lo.x)), y0 = static_cast<int>(std::lround(lo.y));
  const int x1 = static_cast<int>(std::lround(hi.x)), y1 = static_cast<int>(std::lround(hi.y));
  return SDL_Rect{x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
}

void SceneRenderer::DrawCamera(const Camera& camera, bool first) {
  const Rect pr = camera.pixelRect();
  Projection proj;
  proj.camera = true;
  proj.viewProjection = camera.projectionMatrix() * camera.worldToCameraMatrix();
  proj.x = pr.x;
  proj.y = pr.y;
  proj.w = pr.width;
  proj.h = pr.height;
  proj.screenHeight = static_cast<float>(height_);
  const SDL_Rect full{0, 0, width_, height_};
  // pixelRect counts y from the bottom, SDL from the top. On a frame 600 high, a rectangle at y 0
  // with height 300 starts at row 300.
  SDL_Rect cameraClip{static_cast<int>(std::lround(pr.x)), static_cast<int>(std::lround(height_ - pr.y - pr.height)),
                      static_cast<int>(std::lround(pr.width)), static_cast<int>(std::lround(pr.height))};
  if (!Intersect(full, cameraClip, cameraClip)) return;
  if (first) {
    // The first camera clears its rectangle to its background colour (opaque).
    Flush();
    const SDL_Color bg = ToColor(glm::vec4(glm::vec3(camera.backgroundColor), 1.0f));
    // This fill goes to SDL directly, not through the batch, so clip, blend mode and colour are
    // set by hand. Blend mode NONE makes it overwrite the old pixels.
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, bg.r, bg.g, bg.b, 255);
    SDL_RenderFillRect(renderer_, &cameraClip);
    batch_ = {};
  }

  const glm::mat4 view = camera.worldToCameraMatrix();
  for (WorldItem& item : items_) {
    // The particle system's own transform is used because its renderer may be null.
    const Transform& t = item.particles ? item.particles->transform() : item.renderer->transform();
    // The camera looks along negative view z, so the negated value grows with distance: view z -10
    // is depth 10. This depends on the camera, so it is worked out again for each one.
    item.depth = -(view * glm::vec4(t.position(), 1.0f)).z;
    item.groupDepth = item.group ? -(view * glm::vec4(groups_[item.group - 1]->transform().position(), 1.0f)).z
                                 : item.depth;
  }
  // A sorting group's items sort as one unit at the group's place, then among themselves.
  std::sort(items_.begin(), items_.end(), [](const WorldItem& a, const WorldItem& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    if (a.order != b.order) return a.order < b.order;
    if (a.groupDepth != b.groupDepth) return a.groupDepth > b.groupDepth;  // farther first
    // Two groups can tie on layer, order and depth. Without this step their items would be mixed
    // by their inner keys and the groups would no longer be solid units.
    if (a.group != b.group) return a.group < b.group;
    if (a.innerLayer != b.innerLayer) return a.innerLayer < b.innerLayer;
    if (a.innerOrder != b.innerOrder) return a.innerOrder < b.innerOrder;
    if (a.depth != b.depth) return a.depth > b.depth;
    // std::sort is not stable; the unique seq settles the last ties, so equal items do not swap
    // places from frame to frame.
    return a.seq < b.seq;
  });
  maskBoxes_.clear();
  for (const SpriteMask* mask : masks_) {
    // Mask boxes are in this camera's pixels, so they are rebuilt for each camera before any
    // sprite is drawn.
    const Bounds b = mask->localBounds();
    const glm::mat4 m = mask->transform().localToWorldMatrix();
    const glm::vec3 lo = b.min(), hi = b.max();
    const glm::vec3 corners[4] = {glm::vec3(m * glm::vec4(lo.x, lo.y, 0, 1)), glm::vec3(m * glm::vec4(lo.x, hi.y, 0, 1)),
                                  glm::vec3(m * glm::vec4(hi.x, hi.y, 0, 1)), glm::vec3(m * glm::vec4(hi.x, lo.y, 0, 1))};
    maskBoxes_.push_back(ScreenBox(corners, 4, proj));
  }
  for (const WorldItem& item : items_) DrawWorldItem(item, proj, cameraClip);
  // The sort changed the scene order of the items: put it back for the next camera.
  std::sort(items_.begin(), items_.end(), [](const WorldItem& a, const WorldItem& b) { return a.seq < b.seq; });
}

void SceneRenderer::DrawWorldItem(const WorldItem& item, const Projection& proj, const SDL_Rect& cameraClip) {
  if (item.kind == WorldItem::Kind::Mesh) return DrawMesh(item, proj, cameraClip);
  if (item.kind == WorldItem::Kind::Particles) return DrawParticles(item, proj, cameraClip);
  // This cast relies on Collect giving the Sprite kind to SpriteRenderer components alone.
  const auto* sprite = static_cast<const SpriteRenderer*>(item.renderer);
  // With no masks about, a sprite that shows only inside a mask is not drawn at all, while one
  // that shows outside masks is drawn whole.
  if (sprite->maskInteraction == SpriteMaskInteraction::None || maskBoxes_.empty())
    return sprite->maskInteraction == SpriteMaskInteraction::VisibleInsideMask ? void()
                                                                               : DrawSprite(item, proj, cameraClip);
  if (sprite->maskInteraction == SpriteMaskInteraction::VisibleInsideMask) {
    for (const SDL_Rect& box : maskBoxes_) {
      SDL_Rect clip;
      if (Intersect(box, cameraClip, clip)) DrawSprite(item, proj, clip);
    }
    return;
  }
  // Outside: the camera's rectangle less the box around every mask, as up to four bands.
  SDL_Rect masked = maskBoxes_.front();
  for (const SDL_Rect& box : maskBoxes_) SDL_UnionRect(&masked, &box, &masked);
  const int cx0 = cameraClip.x, cy0 = cameraClip.y, cx1 = cameraClip.x + cameraClip.w, cy1 = cameraClip.y + cameraClip.h;
  // Clamping keeps the bands inside the camera's rectangle even when the masks reach past it. A
  // mask wholly to the left gives mx0 = mx1 = cx0, so the right band takes the full width.
  const int mx0 = std::clamp(masked.x, cx0, cx1), mx1 = std::clamp(masked.x + masked.w, cx0, cx1);
  const int my0 = std::clamp(masked.y, cy0, cy1), my1 = std::clamp(masked.y + masked.h, cy0, cy1);
  // For a camera of 100 x 100 and a mask box at (20, 30) of 40 x 40, the bands are the top 100 x
  // 30, the bottom 100 x 30 from row 70, the left 20 x 40 and the right 40 x 40 from column 60.
  // They do not overlap, so a translucent sprite is not blended twice.
  const SDL_Rect bands[4] = {{cx0, cy0, cx1 - cx0, my0 - cy0},
                             {cx0, my1, cx1 - cx0, cy1 - my1},
                             {cx0, my0, mx0 - cx0, my1 - my0},
                             {mx1, my0, cx1 - mx1, my1 - my0}};
  for (const SDL_Rect& band : bands)
    if (band.w > 0 && band.h > 0) DrawSprite(item, proj, band);
}

void SceneRenderer::DrawSprite(const WorldItem& item, const Projection& proj, const SDL_Rect& clip) {
  const auto& r = *static_cast<const SpriteRenderer*>(item.renderer);
  const Sprite& sprite = *r.sprite;
  const Material* material = r.sharedMaterial.get();
  SDL_Texture* texture = TextureFor(sprite.texture(), sprite.alphaTexture());
  if (!texture) return;
  Use(texture, BlendOf(material), &clip);
  const float ppu = sprite.pixelsPerUnit();
  const glm::vec2 size(sprite.rect().width / ppu, sprite.rect().height / ppu);
  const glm::vec2 lo = -sprite.pivot() * size, hi = lo + size;
  // Flipping negates local coordinates, which mirrors the sprite about its pivot and covers the
  // same area that SpriteRenderer::localBounds reports.
  const float sx = r.flipX ? -1.0f : 1.0f, sy = r.flipY ? -1.0f : 1.0f;
  const glm::mat4 m = r.transform().localToWorldMatrix();
  auto at = [&](float x, float y) { return proj(glm::vec3(m * glm::vec4(x * sx, y * sy, 0.0f, 1.0f))); };
  // Corners go bottom-left, top-left, top-right, bottom-right. The texture points below must keep
  // the same order, or the picture is turned or mirrored.
  const glm::vec2 p[4] = {at(lo.x, lo.y), at(lo.x, hi.y), at(hi.x, hi.y), at(hi.x, lo.y)};
  const UvRect uv = SpriteUv(sprite);
  const glm::vec2 t[4] = {{uv.u0, uv.vBottom}, {uv.u0, uv.vTop}, {uv.u1, uv.vTop}, {uv.u1, uv.vBottom}};
  const glm::vec4 color = material ? r.color * material->color : r.color;
  Quad(p, t, ToColor(color));
}

void SceneRenderer::DrawMesh(const WorldItem& item, const Projection& proj, const SDL_Rect& clip) {
  const auto& r = *item.renderer;
  const auto* filter = r.sceneObject().GetComponent<MeshFilter>();
  if (!filter || !filter->mesh) return;
  const Mesh& mesh = *filter->mesh;
  if (mesh.vertices.empty() || mesh.triangles.size() < 3) return;
  const Material* material = r.sharedMaterial.get();
  const MaterialPropertyBlock& block = r.propertyBlock();
  // The block's texture wins over the material's. An entry that holds null also wins, and the mesh
  // is then drawn in flat colour.
  const std::shared_ptr<Texture2D>* mainTex = block.FindTexture("_MainTex");
  std::shared_ptr<Texture2D> main = mainTex ? *mainTex : (material ? material->mainTexture() : nullptr);
  std::shared_ptr<Texture2D> alpha;
  if (material && GraphicsSettings::IsKeywordEnabled(*material, "ENABLE_EXTERNAL_ALPHA")) {
    const std::shared_ptr<Texture2D>* alphaTex = block.FindTexture("_AlphaTex");
    alpha = alphaTex ? *alphaTex : material->GetTexture("_AlphaTex");
  }
  SDL_Texture* texture = main ? TextureFor(main, alpha) : nullptr;
  Use(texture, BlendOf(material), &clip);
  glm::vec4 tint = material ? material->color : glm::vec4(1.0f);
  // Unlike the texture, the block's colour multiplies the material's rather than replacing it: 0.5
  // over 0.5 gives 0.25.
  if (const glm::vec4* c = block.FindVector("_Color")) tint *= *c;
  const glm::mat4 m = r.transform().localToWorldMatrix();
  // The batch may already hold vertices of earlier draws, while mesh indices count from the mesh's
  // own first vertex. With base 8, mesh index 2 becomes 10.
  const int base = static_cast<int>(vertices_.size());
  const std::size_t n = mesh.vertices.size();
  for (std::size_t i = 0; i < n; ++i) {
    // The uv and colour lists may be shorter than the vertex list; the vertices left over get uv
    // (0, 0) and the plain tint.
    const glm::vec2 uv = i < mesh.uv.size() ? mesh.uv[i] : glm::vec2(0.0f);
    const glm::vec4 c = i < mesh.colors.size() ? mesh.colors[i] * tint : tint;
    // Mesh coordinates count v from the bottom of the texture.
    Vertex(proj(glm::vec3(m * glm::vec4(mesh.vertices[i], 1.0f))), {uv.x, 1.0f - uv.y}, ToColor(c));
  }
  for (std::size_t i = 0; i + 2 < mesh.triangles.size(); i += 3) {
    const int a = mesh.triangles[i], b = mesh.triangles[i + 1], c = mesh.triangles[i + 2];
    // A triangle that names a vertex the mesh does not have is dropped, since its index would
    // point outside this mesh's part of the batch. One or two indices left over at the end are
    // ignored by the loop.
    if (a < 0 || b < 0 || c < 0 || static_cast<std::size_t>(std::max({a, b, c})) >= n) continue;
    indices_.push_back(base + a);
    indices_.push_back(base + b);
    indices_.push_back(base + c);
  }
}

void SceneRenderer::DrawParticles(const WorldItem& item, const Projection& proj, const SDL_Rect& clip) {
  const Material* material = item.renderer ? item.renderer->sharedMaterial.get() : nullptr;
  const std::shared_ptr<Texture2D> main = material ? material->mainTexture() : nullptr;
  SDL_Texture* texture = main ? TextureFor(main, nullptr) : nullptr;
  Use(texture, BlendOf(material), &clip);
  const glm::vec4 tint = material ? material->color : glm::vec4(1.0f);
  // Same corner order as q below; bottom corners have v 1 because v runs down from the top row.
  static const glm::vec2 kUv[4] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  for (const Particle& p : item.particles->particles()) {
    // Particle positions are used as world positions, without the object's matrix. Each quad is
    // upright in the world's xy plane and reaches half the size to each side.
    const float h = p.size * 0.5f;
    const glm::vec2 q[4] = {proj(p.position + glm::vec3(-h, -h, 0)), proj(p.position + glm::vec3(-h, h, 0)),
                            proj(p.position + glm::vec3(h, h, 0)), proj(p.position + glm::vec3(h, -h, 0))};
    Quad(q, kUv, ToColor(p.color * tint));
  }
}

void SceneRenderer::DrawCanvas(const Canvas& canvas) {
  Projection proj;
  proj.screenHeight = static_cast<float>(height_);
  // An overlay canvas leaves proj.camera false, so its units are pixels. Other canvases use their
  // own camera or else the main one, and are not drawn when there is neither.
  if (canvas.renderMode != Canvas::RenderMode::ScreenSpaceOverlay) {
    const Camera* camera = canvas.worldCamera.Get();
    if (!camera) camera = Camera::main();
    if (!camera) return;
    const Rect pr = camera->pixelRect();
    proj.camera = true;
    proj.viewProjection = camera->projectionMatrix() * camera->worldToCameraMatrix();
    proj.x = pr.x;
    proj.y = pr.y;
    proj.w = pr.width;
    proj.h = pr.height;
  }
  DrawUiTree(canvas.sceneObject(), proj, 1.0f, nullptr);
}

// alpha and clip are handed down by value, so what an object changes holds for its own subtree and
// not for its siblings. Parents are drawn before children, and later siblings cover earlier ones.
void SceneRenderer::DrawUiTree(SceneObject& object, const Projection& proj, float alpha, const SDL_Rect* clip) {
  if (!object.activeInHierarchy()) return;
  const auto& components = object.components();
  const Mask* mask = nullptr;
  bool rectMask = false;
  // All components are read before any graphic is drawn, so a CanvasGroup works wherever it stands
  // in the list. An inherited alpha of 0.5 and a group of 0.5 give 0.25, or 0.5 when the group
  // ignores its parents.
  for (const auto& component : components) {
    if (auto* group = dynamic_cast<const CanvasGroup*>(component.get()); group && group->isActiveAndEnabled())
      alpha = group->ignoreParentGroups ? std::clamp(group->alpha, 0.0f, 1.0f) : alpha * std::clamp(group->alpha, 0.0f, 1.0f);
    else if (auto* m = dynamic_cast<const Mask*>(component.get()); m && m->MaskEnabled())
      mask = m;
    else if (auto* rm = dynamic_cast<const RectMask2D*>(component.get()); rm && rm->isActiveAndEnabled())
      rectMask = true;
  }
  const auto* rect = object.GetComponent<RectTransform>();
  if (rect) {
    const glm::mat4 toWorld = object.transform().localToWorldMatrix();
    for (const auto& component : components) {
      auto* graphic = dynamic_cast<const Graphic*>(component.get());
      if (!graphic || !graphic->isActiveAndEnabled() || graphic->culled()) continue;
      // Hiding the mask's graphic affects only the picture; the rectangle still clips the children
      // below.
      if (mask && !mask->showMaskGraphic && object.GetComponent<Graphic>() == graphic) continue;
      if (auto* image = dynamic_cast<const Image*>(graphic)) {
        DrawImage(*image, toWorld, proj, alpha, clip);
      } else if (auto* text = dynamic_cast<const Text*>(graphic)) {
        DrawText(*text, toWorld, proj, alpha, clip);
      } else if (auto* label = dynamic_cast<const RichTextLabel*>(graphic)) {
        DrawRichText(*label, toWorld, proj, alpha, clip);
      }
    }
  }
  // Children receive a pointer to this local, which lives until their loop ends. Use copies the
  // rectangle into the batch, so a later Flush does not need it.
  SDL_Rect childClip;
  if (rect && (mask || rectMask)) {
    glm::vec3 corners[4];
    rect->GetWorldCorners(corners);
    // The object's own graphics were drawn with the incoming clip; this narrower one is for its
    // children. It is an upright pixel box, even when the rectangle is rotated.
    childClip = ScreenBox(corners, 4, proj);
    if (clip && !Intersect(childClip, *clip, childClip)) childClip = SDL_Rect{0, 0, 0, 0};
    if (childClip.w <= 0 || childClip.h <= 0) return;  // nothing of the children shows
    clip = &childClip;
  }
  for (const auto& child : object.children()) DrawUiTree(*child, proj, alpha, clip);
}

void SceneRenderer::UiQuad(const glm::mat4& toWorld, const Projection& proj, glm::vec2 lo, glm::vec2 hi,
                           glm::vec2 uvLo, glm::vec2 uvHi, SDL_Color color) {
  auto at = [&](float x, float y) { return proj(glm::vec3(toWorld * glm::vec4(x, y, 0.0f, 1.0f))); };
  const glm::vec2 p[4] = {at(lo.x, lo.y), at(lo.x, hi.y), at(hi.x, hi.y), at(hi.x, lo.y)};
  // uvLo is the texture point at the quad's bottom-left, uvHi at its top-right.
  const glm::vec2 t[4] = {{uvLo.x, uvLo.y}, {uvLo.x, uvHi.y}, {uvHi.x, uvHi.y}, {uvHi.x, uvLo.y}};
  Quad(p, t, color);
}

void SceneRenderer::DrawImage(const Image& image, const glm::mat4& toWorld, const Projection& proj, float alpha,
                              const SDL_Rect* clip) {
  glm::vec4 tint = image.color;
  tint.a *= alpha;
  const SDL_Color color = ToColor(tint);
  // Tested after rounding to a byte, so an alpha too small to show is skipped as well.
  if (color.a == 0) return;
  const std::shared_ptr<Sprite> sprite = image.sprite();
  const UiRect rect = image.rectTransform()->localRect();
  // Without a sprite the whole rectangle is filled with the colour, whatever the image type; the
  // texture points go unused.
  if (!sprite || !sprite->texture()) {
    Use(nullptr, SDL_BLENDMODE_BLEND, clip);
    UiQuad(toWorld, proj, rect.min, rect.max(), {0, 0}, {0, 0}, color);
    return;
  }
  SDL_Texture* texture = TextureFor(sprite->texture(), sprite->alphaTexture());
  if (!texture) return;
  Use(texture, SDL_BLENDMODE_BLEND, clip);
  const UvRect uv = SpriteUv(*sprite);
  const glm::vec2 uvLo{uv.u0, uv.vBottom}, uvHi{uv.u1, uv.vTop};

  // The image is cut into a 3 x 3 grid so that corners keep their size while edges and middle
  // stretch. A rectangle 100 wide with side borders of 10 is cut at 0, 10, 90 and 100.
  if (image.type == Image::Type::Sliced && sprite->border() != glm::vec4(0.0f)) {
    // b positions the cuts in the rectangle and px in the sprite's texels; the two may differ in
    // scale. Both run left, bottom, right, top.
    const glm::vec4 b = image.slicedBorder();
    const glm::vec4 px = sprite->border();
    const float tw = static_cast<float>(sprite->texture()->width()), th = static_cast<float>(sprite->texture()->height());
    const float xs[4] = {rect.min.x, rect.min.x + b.x, rect.max().x - b.z, rect.max().x};
    const float ys[4] = {rect.min.y, rect.min.y + b.y, rect.max().y - b.w, rect.max().y};
    const Rect& sr = sprite->rect();
    const float us[4] = {TexelU(sr.x, tw), TexelU(sr.x + px.x, tw), TexelU(sr.x + sr.width - px.z, tw),
                         TexelU(sr.x + sr.width, tw)};
    const float top = th - sr.y - sr.height;  // the sprite's top edge in texels from the texture's top
    // Listed from bottom to top to match ys, so the values fall. With th 64, a sprite at y 0 of
    // height 32 and borders of 8, the texels are 64, 56, 40 and 32.
    const float vs[4] = {TexelV(top + sr.height, th), TexelV(top + sr.height - px.y, th), TexelV(top + px.w, th),
                         TexelV(top, th)};
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) {
        if (i == 1 && j == 1 && !image.fillCenter) continue;
        // Cells without width or height are left out, for instance a missing border or borders so
        // wide that no middle remains.
        if (xs[i + 1] <= xs[i] || ys[j + 1] <= ys[j]) continue;
        UiQuad(toWorld, proj, {xs[i], ys[j]}, {xs[i + 1], ys[j + 1]}, {us[i], vs[j]}, {us[i + 1], vs[j + 1]}, color);
      }
    return;
  }
  if (image.type == Image::Type::Filled && image.fillMethod != Image::FillMethod::Horizontal &&
      image.fillMethod != Image::FillMethod::Vertical) {
    DrawRadialFill(image, toWorld, proj, rect, uvLo, uvHi, color);
    return;
  }
  const UiRect shown = image.drawingRect();
  if (shown.size.x <= 0 || shown.size.y <= 0) return;
  // A filled share shows the same share of the sprite.
  const glm::vec2 t0 = rect.size.x > 0 && rect.size.y > 0 ? (shown.min - rect.min) / rect.size : glm::vec2(0.0f);
  // For a rectangle 200 wide of which the first 50 show, t0.x is 0 and t1.x is 0.25, so a filled
  // image shows the left quarter of the sprite. Other types stretch the whole sprite over the
  // drawn rectangle.
  const glm::vec2 t1 = rect.size.x > 0 && rect.size.y > 0 ? (shown.max() - rect.min) / rect.size : glm::vec2(1.0f);
  const bool filled = image.type == Image::Type::Filled;
  UiQuad(toWorld, proj, shown.min, shown.max(), filled ? Lerp(uvLo, uvHi, t0) : uvLo,
         filled ? Lerp(uvLo, uvHi, t1) : uvHi, color);
}

// Draws a fan of triangles around a centre: the outline runs from the start ray past the corners
// in between to the end ray. It adds to the batch that DrawImage has opened with Use. Angles are
// in degrees, anticlockwise from the right.
void SceneRenderer::DrawRadialFill(const Image& image, const glm::mat4& toWorld, const Projection& proj,
                                   const UiRect& rect, glm::vec2 uvLo, glm::vec2 uvHi, SDL_Color color) {
  const float amount = image.fillAmount();
  if (amount <= 0.0f) return;
  const glm::vec2 lo = rect.min, hi = rect.max();
  // The fan's centre, the low end of the angles inside the rectangle, and the span (degrees).
  glm::vec2 centre;
  float low = 0.0f, span = 360.0f;
  // The double remainder brings negative origins into 0 to 3 as well: -1 becomes 3.
  const int origin = ((image.fillOrigin % 4) + 4) % 4;
  switch (image.fillMethod) {
    case Image::FillMethod::Radial90: {
      const glm::vec2 corners[4] = {{lo.x, lo.y}, {lo.x, hi.y}, {hi.x, hi.y}, {hi.x, lo.y}};
      // Each low angle is where the rectangle begins as seen from that corner: from the
      // bottom-left it fills 0 to 90, from the top-left 270 to 360.
      const float lows[4] = {0.0f, 270.0f, 180.0f, 90.0f};
      centre = corners[origin];
      low = lows[origin];
      span = 90.0f;
      break;
    }
    case Image::FillMethod::Radial180: {
      const glm::vec2 edges[4] = {{(lo.x + hi.x) / 2, lo.y}, {lo.x, (lo.y + hi.y) / 2}, {(lo.x + hi.x) / 2, hi.y},
                                  {hi.x, (lo.y + hi.y) / 2}};
      const float lows[4] = {0.0f, 270.0f, 180.0f, 90.0f};
      centre = edges[origin];
      low = lows[origin];
      span = 180.0f;
      break;
    }
    default: {
      const float starts[4] = {270.0f, 0.0f, 90.0f, 180.0f};  // bottom, right, top, left
      centre = (lo + hi) * 0.5f;
      low = starts[origin];
      span = 360.0f;
      break;
    }
  }
  // Clockwise fills run from the high end down, the others from the low end up.
  const float sweep = span * std::min(amount, 1.0f);
  // A clockwise quarter from the bottom-left starts at 0 + 90, straight up; at half the amount it
  // sweeps 45 degrees down to 45. A full circle starts at its origin edge in either direction.
  const float start = image.fillClockwise ? (image.fillMethod == Image::FillMethod::Radial360 ? low : low + span) : low;
  const float dir = image.fillClockwise ? -1.0f : 1.0f;
  auto rayToEdge = [&](float degrees) {
    const glm::vec2 d(std::cos(degrees * kPi / 180.0f), std::sin(degrees * kPi / 180.0f));
    float t = INFINITY;
    // The nearest side hit ends the ray. The small threshold matters when the centre lies on a
    // side: at 90 degrees the cosine comes out as a tiny nonzero number, and dividing the zero
    // distance by it would give length 0 and collapse the ray.
    if (d.x > 1e-6f) t = std::min(t, (hi.x - centre.x) / d.x);
    if (d.x < -1e-6f) t = std::min(t, (lo.x - centre.x) / d.x);
    if (d.y > 1e-6f) t = std::min(t, (hi.y - centre.y) / d.y);
    if (d.y < -1e-6f) t = std::min(t, (lo.y - centre.y) / d.y);
    return centre + d * (std::isfinite(t) ? t : 0.0f);
  };
  // The outline: the ray at the start, the corners passed on the way, the ray at the end.
  glm::vec2 outline[6];
  // Two ray ends and at most four corners make six. Each entry is the point's angle from the
  // start, measured in the direction of the fill.
  float along[6];
  int count = 0;
  outline[count] = rayToEdge(start);
  along[count++] = 0.0f;
  const glm::vec2 corners[4] = {{lo.x, lo.y}, {lo.x, hi.y}, {hi.x, hi.y}, {hi.x, lo.y}};
  for (const glm::vec2& c : corners) {
    const glm::vec2 d = c - centre;
    // In a quarter fill the centre is itself a corner and has no direction, so it is passed over.
    if (glm::dot(d, d) < 1e-8f) continue;
    float angle = std::atan2(d.y, d.x) * 180.0f / kPi;
    // Adding 720 keeps the value positive for fmod. With start 90, clockwise, a corner at 45
    // degrees gives 45 + 720 = 765, which leaves 45.
    float rel = std::fmod((angle - start) * dir + 720.0f, 360.0f);
    // Corners at either end coincide with a ray's point and would only add empty triangles; those
    // beyond the sweep are not part of the fill.
    if (rel <= 1e-4f || rel >= sweep - 1e-4f) continue;
    int at = count++;
    // Inserts the corner by angle, since the corners array is not in fill order. Entry 0, the
    // start ray, stays in place.
    for (; at > 1 && along[at - 1] > rel; --at) {
      outline[at] = outline[at - 1];
      along[at] = along[at - 1];
    }
    outline[at] = c;
    along[at] = rel;
  }
  outline[count] = rayToEdge(start + dir * sweep);
  along[count++] = sweep;
  const glm::vec2 size = hi - lo;
  auto vertex = [&](glm::vec2 p) {
    const glm::vec2 t = size.x > 0 && size.y > 0 ? (p - lo) / size : glm::vec2(0.0f);
    Vertex(proj(glm::vec3(toWorld * glm::vec4(p, 0.0f, 1.0f))), Lerp(uvLo, uvHi, t), color);
  };
  const int base = static_cast<int>(vertices_.size());
  vertex(centre);
  for (int i = 0; i < count; ++i) vertex(outline[i]);
  // The centre is vertex base, so outline point i is base + 1 + i; n outline points make n - 1
  // triangles.
  for (int i = 0; i + 1 < count; ++i) {
    indices_.push_back(base);
    indices_.push_back(base + 1 + i);
    indices_.push_back(base + 2 + i);
  }
}

void SceneRenderer::DrawText(const Text& text, const glm::mat4& toWorld, const Projection& proj, float alpha,
                             const SDL_Rect* clip) {
  const text::TextLayout& layout = text.shownLayout();
  const std::size_t lineCount = text.visibleLineCount();
  if (lineCount == 0 || layout.glyphs().empty()) return;
  const UiRect rect = text.rectTransform()->localRect();
  // The height ends at the last visible line, so lines cut off do not shift middle or bottom
  // alignment.
  const text::LayoutLine& last = layout.lines()[lineCount - 1];
  const float textHeight = last.top + last.height;
  // The alignment value is split into a row (value / 3: top, middle, bottom) and a column (value %
  // 3: left, centre, right). 5 gives row 1 and column 2, which is middle right.
  const int anchor = static_cast<int>(text.alignment);
  const float offY = anchor / 3 == 0 ? 0.0f : anchor / 3 == 1 ? (rect.size.y - textHeight) * 0.5f : rect.size.y - textHeight;
  const float box = layout.params().width > 0 ? layout.params().width : layout.preferredWidth();
  const float offX = anchor % 3 == 0 ? 0.0f : anchor % 3 == 1 ? (rect.size.x - box) * 0.5f : rect.size.x - box;
  // Glyphs are rasterised at the pixels they cover on an overlay canvas, so they stay sharp.
  float scale = proj.camera ? 1.0f : glm::length(glm::vec3(toWorld[1]));
  // Glyphs are fetched at size times scale and their measures divided by scale again, so the text
  // keeps its layout size. The clamp limits how small or large the rasterised glyphs get.
  scale = std::clamp(scale, 0.25f, 8.0f);

  // First every glyph into the atlas, so each page is uploaded once for the text.
  for (const text::LayoutGlyph& g : layout.glyphs())
    if (g.line < lineCount && g.face) glyphs_.Get(*g.face, g.glyph, g.size * scale, g.flags);
  for (const text::LayoutGlyph& g : layout.glyphs()) {
    if (g.line >= lineCount || !g.face) continue;
    const text::AtlasGlyph* ag = glyphs_.Get(*g.face, g.glyph, g.size * scale, g.flags);
    // Glyphs without pixels, such as a space, need no quad.
    if (!ag || ag->width == 0 || ag->height == 0) continue;
    SDL_Texture* page = GlyphPageTexture(ag->page);
    if (!page) continue;
    Use(page, SDL_BLENDMODE_BLEND, clip);
    const text::AtlasPage& atlasPage = glyphs_.pages()[ag->page];
    const float pw = static_cast<float>(atlasPage.width), ph = static_cast<float>(atlasPage.height);
    const float x0 = rect.min.x + offX + g.x + static_cast<float>(ag->left) / scale;
    // Layout y runs down while the rectangle's y runs up, hence the subtraction. With the
    // rectangle's top at 100, no offset, g.y 20, ag->top 15 and scale 1, the quad's top is 100 -
    // (20 - 15) = 95.
    const float top = rect.max().y - offY - (g.y - static_cast<float>(ag->top) / scale);
    const glm::vec2 lo{x0, top - static_cast<float>(ag->height) / scale};
    const glm::vec2 hi{x0 + static_cast<float>(ag->width) / scale, top};
    const glm::vec2 uvLo{TexelU(ag->x, pw), TexelV(ag->y + ag->height, ph)};
    const glm::vec2 uvHi{TexelU(ag->x + ag->width, pw), TexelV(ag->y, ph)};
    glm::vec4 c = g.color;
    c.a *= alpha;
    UiQuad(toWorld, proj, lo, hi, uvLo, uvHi, ToColor(c));
  }
}

// The label has already laid out its characters as vertices, four for each from vertexIndex on, so
// this only picks the texture, applies the alpha and projects them.
void SceneRenderer::DrawRichText(const RichTextLabel& label, const glm::mat4& toWorld, const Projection& proj,
                                 float alpha, const SDL_Rect* clip) {
  const RichTextInfo& info = label.textInfo();
  const text::GlyphAtlas& atlas = UiFonts::Atlas();
  for (const RichTextCharacterInfo& c : info.characterInfo) {
    if (!c.isVisible || static_cast<std::size_t>(c.vertexIndex) + 4 > info.vertices.size()) continue;
    SDL_Texture* texture = nullptr;
    // Sprite characters take the sprite asset's sheet. Glyphs come from the shared UI atlas, whose
    // uploads have their own list because page numbers there are unrelated to those of glyphs_.
    if (c.isSprite)
      texture = label.spriteAsset ? TextureFor(label.spriteAsset->spriteSheet, nullptr) : nullptr;
    else
      texture = GlyphPageTexture(atlas, uiGlyphPages_, static_cast<std::size_t>(c.atlasPage));
    if (!texture) continue;
    Use(texture, SDL_BLENDMODE_BLEND, clip);
    const UIVertex* v = &info.vertices[static_cast<std::size_t>(c.vertexIndex)];
    const int base = static_cast<int>(vertices_.size());
    for (int k = 0; k < 4; ++k) {
      glm::vec4 colour = glm::vec4(v[k].color) / 255.0f;
      colour.a *= alpha;
      // Texture rows run from the top here, from the bottom in the label's texture points.
      Vertex(proj(glm::vec3(toWorld * glm::vec4(v[k].position, 1.0f))), glm::vec2(v[k].uv0.x, 1.0f - v[k].uv0.y),
             ToColor(colour));
    }
    for (int k : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + k);
  }
}

// Returns the SDL copy of a texture, with the alpha of a second one merged in when given, and
// uploads only when something changed. The cache keeps ownership of the result; null means that
// there is nothing to draw or that SDL failed.
SDL_Texture* SceneRenderer::TextureFor(const std::shared_ptr<Texture2D>& main, const std::shared_ptr<Texture2D>& alpha) {
  if (!main || main->width() <= 0 || main->height() <= 0) return nullptr;
  const TextureKey key{main.get(), alpha.get()};
  auto it = textures_.find(key);
  if (it != textures_.end() && (it->second.main.lock() != main || (alpha && it->second.alpha.lock() != alpha))) {
    // A new texture at the address of one that is gone.
    SDL_DestroyTexture(it->second.texture);
    textures_.erase(it);
    it = textures_.end();
  }
  if (it == textures_.end()) it = textures_.emplace(key, CachedTexture{main, alpha, nullptr, 0, 0, 0}).first;
  CachedTexture& cached = it->second;
  cached.usedFrame = frame_;
  // Either source can change by itself, so both versions must match before the old upload is used
  // again.
  const std::uint64_t alphaVersion = alpha ? alpha->version() : 0;
  if (cached.texture && cached.version == main->version() && cached.alphaVersion == alphaVersion) return cached.texture;

  int w = 0, h = 0;
  if (cached.texture) SDL_QueryTexture(cached.texture, nullptr, nullptr, &w, &h);
  // A static texture has a fixed size, so a new size needs a new SDL texture; changed pixels of
  // the same size go into the existing one.
  if (!cached.texture || w != main->width() || h != main->height()) {
    if (cached.texture) SDL_DestroyTexture(cached.texture);
    cached.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, main->width(),
                                       main->height());
    if (!cached.texture) {
      Log::Error(std::string("[Render] cannot make a texture: ") + SDL_GetError());
      // Removing the entry leaves no null texture in the cache, and the next call tries again.
      textures_.erase(it);
      return nullptr;
    }
  }
  const std::uint8_t* pixels = main->pixels().data();
  if (alpha && alpha->width() > 0 && alpha->height() > 0) {
    // The alpha comes from the alpha texture's red channel, scaled to the main texture.
    scratch_.assign(main->pixels().begin(), main->pixels().end());
    // The merge is done in scratch_, which leaves the main texture's own pixels alone. With an
    // alpha texture 2 wide and a main texture 4 wide, x 3 reads column 3 * 2 / 4 = 1.
    const int aw = alpha->width(), ah = alpha->height();
    const std::uint8_t* a = alpha->pixels().data();
    for (int y = 0; y < main->height(); ++y) {
      const int ay = static_cast<int>(static_cast<long long>(y) * ah / main->height());
      for (int x = 0; x < main->width(); ++x) {
        const int ax = static_cast<int>(static_cast<long long>(x) * aw / main->width());
        scratch_[(static_cast<std::size_t>(y) * main->width() + x) * 4 + 3] = a[(static_cast<std::size_t>(ay) * aw + ax) * 4];
      }
    }
    pixels = scratch_.data();
  }
  SDL_UpdateTexture(cached.texture, nullptr, pixels, main->width() * 4);
  cached.version = main->version();
  cached.alphaVersion = alphaVersion;
  ++stats_.textureUploads;
  return cached.texture;
}

SDL_Texture* SceneRenderer::GlyphPageTexture(const text::GlyphAtlas& atlas, std::vector<GlyphPage>& uploads,
                                             std::size_t index) {
  const auto& pages = atlas.pages();
  if (index >= pages.size()) return nullptr;
  // The upload list grows with the atlas; new slots stay without a texture until their page is
  // first asked for.
  if (uploads.size() < pages.size()) uploads.resize(pages.size());
  GlyphPage& page = uploads[index];
  const text::AtlasPage& source = pages[index];
  if (page.texture && page.version == source.version) return page.texture;
  int w = 0, h = 0;
  if (page.texture) SDL_QueryTexture(page.texture, nullptr, nullptr, &w, &h);
  if (page.texture && (w != source.width || h != source.height)) {  // the atlas was rebuilt
    SDL_DestroyTexture(page.texture);
    page.texture = nullptr;
  }
  if (!page.texture) {
    page.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, source.width,
                                     source.height);
    if (!page.texture) {
      Log::Error(std::string("[Render] cannot make a glyph page texture: ") + SDL_GetError());
      return nullptr;
    }
  }
  // Coverage becomes the alpha of white; the vertex colour tints it.
  scratch_.resize(source.pixels.size() * 4);
  for (std::size_t i = 0; i < source.pixels.size(); ++i) {
    // A coverage of 128 becomes (255, 255, 255, 128), so a red vertex colour gives half-covered
    // red.
    scratch_[i * 4] = scratch_[i * 4 + 1] = scratch_[i * 4 + 2] = 255;
    scratch_[i * 4 + 3] = source.pixels[i];
  }
  SDL_UpdateTexture(page.texture, nullptr, scratch_.data(), source.width * 4);
  page.version = source.version;
  ++stats_.textureUploads;
  return page.texture;
}

void SceneRenderer::SweepTextures() {
  for (auto it = textures_.begin(); it != textures_.end();) {
    // A texture last used in frame 10 is kept through frame 310 and dropped in 311. One whose
    // source is gone goes at once. Glyph pages are not swept.
    if (it->second.main.expired() || it->second.usedFrame + kTextureIdleFrames < frame_) {
      SDL_DestroyTexture(it->second.texture);
      it = textures_.erase(it);
    } else {
      ++it;
    }
  }
  stats_.liveTextures = static_cast<int>(textures_.size() + glyphPages_.size() + uiGlyphPages_.size());
}

void SceneRenderer::Use(SDL_Texture* texture, SDL_BlendMode blend, const SDL_Rect* clip) {
  const bool clipped = clip != nullptr;
  const bool same = texture == batch_.texture && blend == batch_.blend && clipped == batch_.clipped &&
                    (!clipped || SDL_RectEquals(clip, &batch_.clip));
  // After a Flush the batch fields still hold the old values, so matching them is not enough.
  // Without the batchOpen_ test, new vertices would be added to a closed batch that Flush ignores.
  if (same && batchOpen_) return;
  Flush();
  batch_.texture = texture;
  batch_.blend = blend;
  batch_.clipped = clipped;
  batch_.clip = clipped ? *clip : SDL_Rect{0, 0, 0, 0};
  batchOpen_ = true;
}

void SceneRenderer::Vertex(glm::vec2 p, glm::vec2 uv, SDL_Color color) {
  vertices_.push_back(SDL_Vertex{SDL_FPoint{p.x, p.y}, color, SDL_FPoint{uv.x, uv.y}});
}

// The corners must go round the outline, because the two triangles 0-1-2 and 0-2-3 share the
// diagonal from 0 to 2.
void SceneRenderer::Quad(const glm::vec2 p[4], const glm::vec2 uv[4], SDL_Color color) {
  const int base = static_cast<int>(vertices_.size());
  for (int i = 0; i < 4; ++i) Vertex(p[i], uv[i], color);
  const int order[6] = {0, 1, 2, 0, 2, 3};
  for (int i : order) indices_.push_back(base + i);
}

void SceneRenderer::Flush() {
  if (!batchOpen_) return;
  batchOpen_ = false;
  // Vertices can arrive without indices, as when every triangle of a mesh was dropped. They are
  // cleared here so that the next batch starts from vertex 0.
  if (indices_.empty()) {
    vertices_.clear();
    return;
  }
  SDL_RenderSetClipRect(renderer_, batch_.clipped ? &batch_.clip : nullptr);
  // SDL takes the blend mode from the texture when there is one and from the renderer's draw state
  // otherwise.
  if (batch_.texture)
    SDL_SetTextureBlendMode(batch_.texture, batch_.blend);
  else
    SDL_SetRenderDrawBlendMode(renderer_, batch_.blend);
  SDL_RenderGeometry(renderer_, batch_.texture, vertices_.data(), static_cast<int>(vertices_.size()), indices_.data(),
                     static_cast<int>(indices_.size()));
  // The observer gets the arrays before they are cleared, so the pointers hold only during the
  // call.
  if (observer_)
    observer_(observerContext_, batch_.texture, vertices_.data(), static_cast<int>(vertices_.size()), indices_.data(),
              static_cast<int>(indices_.size()));
  ++stats_.drawCalls;
  stats_.triangles += static_cast<int>(indices_.size() / 3);
  vertices_.clear();
  indices_.clear();
}

}  // namespace engine
