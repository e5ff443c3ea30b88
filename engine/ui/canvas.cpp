/*
 * Runs the canvas pass and the scale and coordinate arithmetic behind it. PerformUpdate calls the
 * will-render listeners, runs queued layout rebuilds, then goes through the canvases that OnEnable
 * listed and updates the enabled roots. For a root it sets size and placement, lays out the tree,
 * marks graphics outside their masks, records screen bounds and rebuilds graphics with dirty
 * vertices. That order matters: culling and bounds read the rectangles that layout has just set.
 */
#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "engine/core/player.h"
#include "engine/ui/camera.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/screen.h"

namespace engine {
namespace {
glm::vec2 ScreenSize() { return {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())}; }

std::vector<Ref<Canvas>>& LiveCanvases() {
  static std::vector<Ref<Canvas>> canvases;
  return canvases;
}

std::optional<UiRect> Intersect(const std::optional<UiRect>& clip, const UiRect& r) {
  if (!clip) return r;
  const glm::vec2 lo = glm::max(clip->min, r.min);
  const glm::vec2 hi = glm::min(clip->max(), r.max());
  // Disjoint rectangles give size zero, not a negative one: x 0..10 against 20..30 has lo 20 and
  // hi 10, so the width becomes 0.
  return UiRect{lo, glm::max(hi - lo, glm::vec2(0.0f))};
}

bool Overlaps(const UiRect& clip, const UiRect& r) {
  // The comparisons are strict, so rectangles that only share an edge do not overlap.
  return r.min.x < clip.max().x && r.max().x > clip.min.x && r.min.y < clip.max().y && r.max().y > clip.min.y;
}

// Marks the graphics of a subtree culled when they lie outside the clip of the masks above.
void Cull(SceneObject& object, std::optional<UiRect> clip) {
  auto* rect = object.GetComponent<RectTransform>();
  const auto& components = object.components();
  // The flag is written both ways, so a graphic that moves back inside the clip, or loses its
  // mask, is shown again.
  for (std::size_t i = 0; i < components.size(); ++i)  // no list per object: a frame allocates nothing
    if (auto* g = dynamic_cast<Graphic*>(components[i].get()))
      g->SetCulled(clip && rect && !Overlaps(*clip, rect->worldRect()));
  // Narrowed only after the object's own graphics were tested: a mask clips its descendants, not
  // itself. An object without a rectangle hands the clip on unchanged.
  if (rect) {
    const auto* mask = object.GetComponent<Mask>();
    const auto* rectMask = object.GetComponent<RectMask2D>();
    if ((mask && mask->MaskEnabled()) || (rectMask && rectMask->isActiveAndEnabled()))
      clip = Intersect(clip, rect->worldRect());
  }
  for (const auto& child : object.children())
    if (child->activeInHierarchy()) Cull(*child, clip);
}
}  // namespace

float CanvasScaler::ScaleFactorFor(glm::vec2 screenSize) const {
  if (uiScaleMode == ScaleMode::ConstantPixelSize) return constantScaleFactor;
  if (referenceResolution.x <= 0.0f || referenceResolution.y <= 0.0f) return 1.0f;
  // Blending logarithms makes opposite changes cancel. With reference 800x600, screen 1600x300 and
  // match 0.5, the logs are 1 and -1, their blend is 0 and the scale 1; averaging the ratios 2 and
  // 0.5 would give 1.25.
  const float logWidth = std::log2(screenSize.x / referenceResolution.x);
  const float logHeight = std::log2(screenSize.y / referenceResolution.y);
  const float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  return std::exp2(logWidth + (logHeight - logWidth) * match);
}

float CanvasScaler::scaleFactor() const { return ScaleFactorFor(ScreenSize()); }

float Canvas::scaleFactor() const {
  const auto* scaler = sceneObject().GetComponent<CanvasScaler>();
  return scaler && scaler->enabled() ? scaler->scaleFactor() : 1.0f;
}

float Canvas::referencePixelsPerUnit() const {
  // Read from the root, so nested canvases agree with it; a missing scaler or a value of zero or
  // less gives 100.
  const auto* scaler = rootCanvas()->sceneObject().GetComponent<CanvasScaler>();
  return scaler && scaler->referencePixelsPerUnit > 0.0f ? scaler->referencePixelsPerUnit : 100.0f;
}

Canvas* Canvas::rootCanvas() const {
  // Goes on to the top instead of stopping at the first canvas, so the outermost one wins; with
  // none above, the canvas is its own root.
  Canvas* root = const_cast<Canvas*>(this);
  for (SceneObject* at = sceneObject().parent(); at; at = at->parent())
    if (auto* c = at->GetComponent<Canvas>()) root = c;
  return root;
}

// In canvas units: a 1920x1080 screen at scale 2 is 960x540.
glm::vec2 Canvas::size() const { return ScreenSize() / scaleFactor(); }

void Canvas::OnEnable() {
  auto& canvases = LiveCanvases();
  if (std::find(canvases.begin(), canvases.end(), Ref<Canvas>(this)) == canvases.end()) canvases.emplace_back(this);
  // Hooks the pass into the player when a canvas is enabled, leaving an update that is already set
  // in place.
  if (Player* player = Player::Current(); player && !player->hasCanvasUpdate())
    player->SetCanvasUpdate(&CanvasUpdate::PerformUpdate);
}

void Canvas::OnDisable() {
  // Also drops entries whose canvas no longer exists.
  std::erase_if(LiveCanvases(), [this](const Ref<Canvas>& c) { return !c || c.Get() == this; });
}

namespace {
std::vector<std::pair<int, std::function<void()>>>& WillRenderListeners() {
  static std::vector<std::pair<int, std::function<void()>>> listeners;
  return listeners;
}
}  // namespace

int Canvas::AddWillRenderCanvasesListener(std::function<void()> listener) {
  static int next = 0;
  WillRenderListeners().emplace_back(++next, std::move(listener));
  return next;
}

void Canvas::RemoveWillRenderCanvasesListener(int id) {
  std::erase_if(WillRenderListeners(), [id](const auto& entry) { return entry.first == id; });
}

void CanvasUpdate::PerformUpdate() {
  {
    // On a copy: a listener may add or remove listeners (a component enabled or disabled).
    const auto listeners = WillRenderListeners();
    for (const auto& [id, fn] : listeners)
      if (fn) fn();
  }
  // Follows the listeners, so that rebuilds they queue can run in this same pass.
  LayoutRebuilder::RunQueued();
  // A layout callback may enable or disable canvases: the pass walks a copy, kept between
  // frames so that a frame allocates nothing.
  static std::vector<Ref<Canvas>> canvases;
  canvases.assign(LiveCanvases().begin(), LiveCanvases().end());
  for (const Ref<Canvas>& ref : canvases) {
    // Resolved only now, because updating an earlier canvas may have destroyed this one. Nested
    // canvases are skipped, as the root's pass walks down through them.
    Canvas* canvas = ref.Get();
    if (canvas && canvas->isActiveAndEnabled() && canvas->rootCanvas() == canvas) UpdateCanvas(*canvas);
  }
}

void CanvasUpdate::UpdateCanvas(Canvas& canvas) {
  SceneObject& object = canvas.sceneObject();
  auto* rect = object.GetComponent<RectTransform>();
  if (!rect) return;
  const glm::vec2 size = canvas.size();
  // With both anchors at one point, sizeDelta is the size itself and does not depend on a parent.
  rect->anchorMin = rect->anchorMax = glm::vec2(0.5f);
  rect->pivot = glm::vec2(0.5f);
  rect->sizeDelta = size;
  // A root canvas is placed whether or not plain objects hold it ("UIRoot/Canvas").
  if (canvas.rootCanvas() == &canvas) {
    const float scale = canvas.scaleFactor();
    if (const Camera* camera = canvas.renderMode == Canvas::RenderMode::ScreenSpaceCamera ? canvas.worldCamera.Get() : nullptr) {
      // In front of the camera at the plane distance, filling its view.
      const Transform& ct = camera->transform();
      // An orthographic view is equally high at any distance; a perspective one grows with it: 90
      // degrees at distance 10 gives 2 * 10 * tan(45) = 20 world units.
      const float viewHeight = camera->orthographic
                                   ? 2.0f * camera->orthographicSize
                                   : 2.0f * canvas.planeDistance * std::tan(glm::radians(camera->fieldOfView) * 0.5f);
      // World units per canvas unit. A view 20 high over 1000 pixels at scale 2 gives 0.04; the
      // canvas is then 500 units high, and 500 * 0.04 fills the 20.
      const float unit = viewHeight / static_cast<float>(camera->pixelHeight()) * scale;
      object.transform().SetPosition(ct.position() + ct.rotation() * glm::vec3(0.0f, 0.0f, canvas.planeDistance));
      object.transform().SetRotation(ct.rotation());
      object.transform().SetLocalScale(glm::vec3(unit, unit, unit));
    } else if (canvas.renderMode != Canvas::RenderMode::WorldSpace) {
      // World units are pixels here, so the centre pivot goes to half the screen. A camera canvas
      // without a camera also lands here; a world-space one keeps its own transform.
      object.transform().SetPosition(glm::vec3(ScreenSize() * 0.5f, 0.0f));
      object.transform().SetLocalScale(glm::vec3(scale, scale, 1.0f));
    }
  }
  LayoutRebuilder::ForceRebuildLayoutImmediate(*rect);
  Cull(object, std::nullopt);
  CacheGraphics(canvas);
  RebuildGraphics(canvas);
}

void CanvasUpdate::RebuildGraphics(Canvas& canvas) {
  // Each reference is resolved just before use, so a graphic destroyed by an earlier rebuild is
  // passed over.
  for (std::size_t i = 0; i < canvas.graphicsCache_.size(); ++i)
    if (Graphic* g = canvas.graphicsCache_[i].graphic.Get(); g && g->isActiveAndEnabled() && g->verticesDirty())
      g->Rebuild();
}

namespace {
void CollectGraphics(SceneObject& object, std::vector<Canvas::CachedGraphic>& out, const Canvas& canvas) {
  if (const auto* rect = object.GetComponent<RectTransform>()) {
    const auto& components = object.components();
    for (std::size_t i = 0; i < components.size(); ++i) {
      auto* g = dynamic_cast<Graphic*>(components[i].get());
      if (!g) continue;
      glm::vec3 corners[4];
      rect->GetWorldCorners(corners);
      // Starting from infinities, the first corner sets both bounds. All four corners are
      // projected because a rotated rectangle may have its extremes at any of them.
      glm::vec2 lo(INFINITY), hi(-INFINITY);
      for (const glm::vec3& corner : corners) {
        const glm::vec2 s = canvas.WorldToScreen(corner);
        lo = glm::min(lo, s);
        hi = glm::max(hi, s);
      }
      // The last value is the position in the list, counted from 0 in depth-first order, so a
      // parent's graphics come before its children's.
      out.push_back(Canvas::CachedGraphic{Ref<Graphic>(g), lo, hi, static_cast<int>(out.size())});
    }
  }
  for (const auto& child : object.children())
    if (child->activeInHierarchy()) CollectGraphics(*child, out, canvas);
}
}  // namespace

void CanvasUpdate::CacheGraphics(Canvas& canvas) {
  canvas.graphicsCache_.clear();
  CollectGraphics(canvas.sceneObject(), canvas.graphicsCache_, canvas);
}

Camera* Canvas::eventCamera() const {
  // Null as well when a camera mode has no camera; WorldToScreen then takes world x and y as
  // pixels, matching the fallback placement in UpdateCanvas.
  return renderMode == RenderMode::ScreenSpaceOverlay ? nullptr : worldCamera.Get();
}

glm::vec2 Canvas::WorldToScreen(const glm::vec3& world) const {
  if (const Camera* camera = eventCamera()) return glm::vec2(camera->WorldToScreenPoint(world));
  return glm::vec2(world);  // overlay: world units are screen pixels
}

}  // namespace engine
