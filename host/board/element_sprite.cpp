/*
 * Turns element names into placed pictures and draws partly filled sprites as meshes.
 * ElementSprite and ElementInUI share one path: Init resolves the name with ResolveElementConfig,
 * requests the sprite, and the answer sets the picture, stores the UI configuration, calls
 * UpdateShow and may start FadeIn. An answer can arrive after its view is gone or has moved on to
 * another picture, so each callback checks that first. FilledSpriteRenderer stands apart: its
 * setters raise dirty flags, Refresh acts on them, and Rebuild copies into its own mesh what
 * BuildFill leaves in scratch arrays shared by the whole class.
 */
#include "host/board/element_sprite.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/log.h"
#include "engine/motion/tween.h"
#include "host/content/addressable_loader.h"
#include "host/content/data_resource.h"

namespace vorlan {
namespace {

constexpr float kFadeIn = 0.1f;

// substr clamps to the length of s, so a name shorter than the prefix just compares unequal.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Reward names without an entry: four "_"-parts lose the last; any "rewardtdr_" becomes "rewardtdr_x_1".
std::string ShortenRewardName(std::string name) {
  if (std::count(name.begin(), name.end(), '_') == 3) name.erase(name.rfind('_'));
  if (StartsWith(name, "rewardtdr_")) name = "rewardtdr_x_1";
  return name;
}

std::shared_ptr<ResConfig> Find(const ResConfigMap& map, std::string_view name) { return map.GetShared(name); }

// Fades a colour in from transparent white over 0.1 s; the tween ends with its target.
template <typename GetColor>
void FadeIn(engine::Object* target, GetColor colorOf) {
  // The tween holds a Ref, not the raw pointer: a step after the target is gone reads white and
  // writes nothing. The fade starts from the colour the target has now, which Init has set to
  // transparent white.
  engine::Ref<engine::Object> ref(target);
  engine::Tweens::To([ref, colorOf] { return ref ? *colorOf(ref.Get()) : glm::vec4(1.0f); },
                    [ref, colorOf](glm::vec4 c) {
                      if (ref) *colorOf(ref.Get()) = c;
                    },
                    glm::vec4(1.0f), kFadeIn)
      .SetTarget(target);
}

}  // namespace

// Tries the mapped name, then the names further along the chain, then one shortened form.
// *mapMissing is written on each call, so the caller can tell "map not loaded" from "no entry";
// *resourceName stays untouched when the map is missing.
std::shared_ptr<ResConfig> ResolveElementConfig(std::string_view elementName, std::string_view tag,
                                                std::string* resourceName, bool* mapMissing) {
  ResConfigMap* map = DataResource::FindConfigMap("ImageFileConfig");
  if (mapMissing) *mapMissing = map == nullptr;
  if (!map) {
    engine::Log::Error("[Element][" + std::string(tag) + "]ImageConfigList not loaded.");
    return nullptr;
  }
  std::string name(elementName);
  // A reward name that has its own entry is kept as it is; only one without an entry is shortened.
  if ((StartsWith(name, "reward") || StartsWith(name, "banareward")) && !map->GetShared(name)) name = ShortenRewardName(name);
  const ElementNameMap* names = DataResource::ElementNameMap.get();
  auto mapped = [&](std::string_view n) { return std::string(names ? names->GetResourceName(n) : n); };
  std::string resource = mapped(name);
  std::shared_ptr<ResConfig> config = Find(*map, resource);
  // Follows name-map chains; a name met before ends the chain (a -> b -> a).
  std::vector<std::string> seen{name, resource};
  // With a -> b, b -> c, c -> a and no entries, resource goes from b to c, then a is found in seen
  // and the loop ends with c. A name that maps to itself, or a missing name map, ends it on the
  // first pass.
  while (!config) {
    std::string next = mapped(resource);
    if (std::find(seen.begin(), seen.end(), next) != seen.end()) break;
    seen.push_back(next);
    resource = std::move(next);
    config = Find(*map, resource);
  }
  // One last lookup: "x_pr" becomes "x", or "ep_fairy_1" becomes "fairy_1". Only one of the two
  // cuts is made, the suffix first.
  if (!config && EndsWith(resource, "_pr")) {
    resource.resize(resource.size() - 3);
    config = Find(*map, resource);
  } else if (!config && StartsWith(resource, "ep_fairy_")) {
    resource.erase(0, 3);
    config = Find(*map, resource);
  }
  if (resourceName) *resourceName = resource;
  return config;
}

void ElementSprite::Init(std::string_view elementName, bool doColorAnim, Callback callback) {
  std::string resourceName;
  bool mapMissing = false;
  std::shared_ptr<ResConfig> config = ResolveElementConfig(elementName, "ElementSprite", &resourceName, &mapMissing);
  if (mapMissing) return;
  if (!config || !config->assetReference) {
    engine::Log::Error("[Element][ElementSprite]no config for " + std::string(elementName));
    return;
  }
  // Hides the old picture while the new one loads, so that the fade begins from nothing.
  if (doColorAnim && content) content->color = glm::vec4(1, 1, 1, 0);
  m_resGUID = config->assetReference->AssetGUID();
  // The number taken here travels with the callback. A later Init raises m_request, and an earlier
  // successful answer then leaves without touching the picture or calling its callback.
  const std::uint64_t request = ++m_request;
  engine::Ref<ElementSprite> self(this);
  AddressableLoader::LoadSprite(m_resGUID, [self, request, resourceName, name = std::string(elementName),
                                            doColorAnim, callback](std::shared_ptr<engine::Sprite> sprite) {
    if (sprite) {
      // Gone, or a newer request took over (also one for the same picture: its own answer shows it).
      if (!self || !self->content || request != self->m_request) return;
      engine::SpriteRenderer* renderer = self->content.Get();
      renderer->sprite = std::move(sprite);
      if (ElementUIConfig* ui = DataResource::ElementUIConfigMap ? DataResource::ElementUIConfigMap->GetConfigByName(resourceName)
                                                                   : nullptr) {
        self->m_config = *ui;
        self->UpdateShow();
      }
      if (doColorAnim) FadeIn(renderer, [](engine::Object* o) { return &static_cast<engine::SpriteRenderer*>(o)->color; });
    } else {
      engine::Log::Warning("[Element][ElementSprite]assetReference of " + name + " load failed!");
    }
    if (callback) callback();
  });
}

// Offsets are configured in hundredths of a unit. With scale 1.2 and offset (20, 10) the scale is
// capped at 0.7 and the position becomes (0.14, 0.07); with scale 0.5 both are used as configured,
// giving (0.2, 0.1). UseConfigScaleAll lifts the cap.
void ElementSprite::UpdateShow() {
  if (!m_config || !content) return;
  float scale = m_config->scale;
  glm::vec2 position = m_config->offset / 100.0f;
  if (scale > ELEMENT_BASE_SCALE && !UseConfigScaleAll) {
    position = m_config->offset / 100.0f * ELEMENT_BASE_SCALE;
    scale = ELEMENT_BASE_SCALE;
  }
  engine::Transform& t = content->transform();
  t.SetLocalPosition({position, 0.0f});
  t.SetLocalScale(glm::vec3(scale));
}

void ElementInUI::Init(std::string_view elementName, bool doColorAnim, Callback callback) {
  std::string resourceName;
  bool mapMissing = false;
  std::shared_ptr<ResConfig> config = ResolveElementConfig(elementName, "ElementInUI", &resourceName, &mapMissing);
  if (mapMissing) return;
  // The same configuration as before needs no new load. While that load is still running the call
  // returns without using its callback; otherwise the callback runs at once.
  if (ResConfig::Equals(config.get(), currentConfig.get())) {
    if (m_loading) return;
    if (callback) callback();
    return;
  }
  currentConfig = config;
  if (!config || !config->assetReference) {
    engine::Log::Error("[Element][ElementInUI]no config for " + std::string(elementName));
    return;
  }
  if (doColorAnim && content) content->color = glm::vec4(1, 1, 1, 0);
  m_loading = true;
  m_resGUID = config->assetReference->AssetGUID();
  engine::Ref<ElementInUI> self(this);
  AddressableLoader::LoadSprite(m_resGUID, [self, guid = m_resGUID, resourceName, name = std::string(elementName),
                                            doColorAnim, callback](std::shared_ptr<engine::Sprite> sprite) {
    if (self) self->m_loading = false;
    if (sprite) {
      // Compares picture ids, not request numbers: an answer for a picture other than the latest
      // one is dropped together with its callback.
      if (!self || !self->content || guid != self->m_resGUID) return;
      engine::Image* image = self->content.Get();
      image->SetSprite(std::move(sprite));
      if (ElementUIConfig* ui = DataResource::ElementUIConfigMap ? DataResource::ElementUIConfigMap->GetConfigByName(resourceName)
                                                                   : nullptr) {
        self->m_config = *ui;
        self->UpdateShow();
      }
      if (doColorAnim) FadeIn(image, [](engine::Object* o) { return &static_cast<engine::Image*>(o)->color; });
    } else {
      engine::Log::Warning("[Element][ElementInUI]assetReference of " + name + " load failed!");
    }
    if (callback) callback();
  });
}

// Fits the picture to this object's own rect, so it must run again when that rect changes size.
// Nothing happens before a configuration has arrived.
void ElementInUI::UpdateShow() {
  if (!m_config || !content) return;
  auto* own = sceneObject().GetComponent<engine::RectTransform>();
  auto* imageRect = content->sceneObject().GetComponent<engine::RectTransform>();
  if (!own || !imageRect) return;
  const glm::vec2 size = own->size();
  // The shorter side decides: a 150x200 rect gives a = 1.5. With scale 1.0 capped to 0.7, offset
  // (10, 0) moves the image by 10.5 and an 80x80 sprite is drawn at 84x84.
  const float a = std::min(size.x, size.y) / ELEMENT_BASE_SIZE;
  float scale = m_config->scale;
  imageRect->anchoredPosition = a * m_config->offset;
  if (scale > ELEMENT_BASE_SCALE && !UseConfigScaleAll) {
    imageRect->anchoredPosition = m_config->offset * a * ELEMENT_BASE_SCALE;
    scale = ELEMENT_BASE_SCALE;
  }
  const std::shared_ptr<engine::Sprite> sprite = content->sprite();
  const glm::vec2 spriteSize = sprite ? glm::vec2(sprite->rect().width, sprite->rect().height) : glm::vec2(0.0f);
  imageRect->sizeDelta = a * spriteSize * scale;  // the image's anchors are collapsed in its template
}

// FilledSpriteRenderer

void FilledSpriteRenderer::Awake() {
  m_renderer = sceneObject().GetComponent<engine::MeshRenderer>();
  if (m_sprite) ApplyTextures();
  if (m_renderer) m_renderer->sharedMaterial = m_material;
}

// Looks the filter up on first use and creates the mesh with it, so a non-null result means m_mesh
// exists too. Rebuild relies on this when it writes to m_mesh unchecked.
engine::MeshFilter* FilledSpriteRenderer::filter() {
  if (!m_filter) {
    m_filter = sceneObject().GetComponent<engine::MeshFilter>();
    if (m_filter && !m_mesh) {
      m_mesh = std::make_shared<engine::Mesh>();
      m_mesh->name = sceneObject().name() + "_FilledSpriteRenderer" + std::to_string(Id().slot);
      m_filter->mesh = m_mesh;
    }
  }
  return m_filter.Get();
}

// The textures go into this renderer's property block, which leaves the material, possibly shared
// with others, unwritten.
void FilledSpriteRenderer::ApplyTextures() {
  if (!m_renderer) m_renderer = sceneObject().GetComponent<engine::MeshRenderer>();
  m_block.SetTexture("_MainTex", m_sprite ? m_sprite->texture() : nullptr);
  m_block.SetTexture("_AlphaTex", m_sprite ? m_sprite->alphaTexture() : nullptr);
  if (m_renderer) m_renderer->SetPropertyBlock(m_block);
}

void FilledSpriteRenderer::SetSprite(std::shared_ptr<engine::Sprite> sprite) {
  if (sprite == m_sprite) return;
  m_sprite = std::move(sprite);
  ApplyTextures();
  // Size, pivot and texture coordinates come from the sprite, so the geometry has to be built
  // again.
  m_verticesDirty = true;
}

void FilledSpriteRenderer::SetMaterial(std::shared_ptr<engine::Material> material) {
  if (material == m_material) return;
  m_material = std::move(material);
  if (!m_renderer) m_renderer = sceneObject().GetComponent<engine::MeshRenderer>();
  if (m_renderer) m_renderer->sharedMaterial = m_material;
}

// A rebuild writes the colours as well, so it settles both flags. Writing m_color or the fill
// fields raises no flag by itself; the writer must call SetColorDirty or SetVerticesDirty
// afterwards.
void FilledSpriteRenderer::Refresh() {
  if (m_verticesDirty) {
    Rebuild();
    m_verticesDirty = m_colorDirty = false;
  } else if (m_colorDirty) {
    if (m_mesh) std::fill(m_mesh->colors.begin(), m_mesh->colors.end(), m_color);
    m_colorDirty = false;
  }
}

void FilledSpriteRenderer::Rebuild() {
  engine::MeshFilter* f = filter();
  if (!f) return;
  const auto& texture = m_sprite ? m_sprite->texture() : nullptr;
  // Detaching the mesh draws nothing, while m_mesh itself is kept for the next visible fill. These
  // tests also keep zero texture sizes out of the divisions below.
  if (m_fillAmount <= 0.0f || !m_sprite || !texture || texture->width() <= 0 || texture->height() <= 0 ||
      m_sprite->rect().width <= 0 || m_sprite->rect().height <= 0) {
    f->mesh = nullptr;
    return;
  }
  const engine::Rect& r = m_sprite->rect();
  // A 200x100 rect at 100 pixels per unit is 2x1 units; with pivot (0.5, 0.5) it runs from (-1,
  // -0.5) to (1, 0.5), so the pivot lies at the object's origin.
  const glm::vec2 size = glm::vec2(r.width, r.height) / m_sprite->pixelsPerUnit();
  const glm::vec2 lo = -m_sprite->pivot() * size;
  const engine::Bounds vb = engine::Bounds::FromMinMax({lo, 0.0f}, {lo + size, 0.0f});
  const glm::vec2 tex(static_cast<float>(texture->width()), static_cast<float>(texture->height()));
  // The rect as fractions of the texture: x 64 and width 64 in a 256 wide texture give 0.25 to
  // 0.5.
  const engine::Bounds uvb =
      engine::Bounds::FromMinMax({glm::vec2(r.x, r.y) / tex, 0.0f}, {glm::vec2(r.x + r.width, r.y + r.height) / tex, 0.0f});
  int vertexCount = 0, indexCount = 0;
  BuildFill(vb, uvb, vertexCount, indexCount);
  m_mesh->Clear();
  // Copied out at once, because the next renderer's BuildFill overwrites the same scratch arrays.
  m_mesh->vertices.assign(s_positions, s_positions + vertexCount);
  m_mesh->uv.assign(s_uvs, s_uvs + vertexCount);
  m_mesh->colors.assign(static_cast<std::size_t>(vertexCount), m_color);
  m_mesh->triangles.assign(s_indices, s_indices + indexCount);
  m_mesh->RecalculateBounds();
  f->mesh = m_mesh;  // re-attached after an empty fill removed it
}

// Both kinds of fill place their corners through put, which derives the texture coordinate from
// the position. A partial fill therefore cuts the picture off instead of squeezing it.
void FilledSpriteRenderer::BuildFill(const engine::Bounds& v, const engine::Bounds& uv, int& vertexCount,
                                     int& indexCount) const {
  const glm::vec2 vlo(v.min()), vhi(v.max()), tlo(uv.min()), thi(uv.max());
  auto put = [&](int i, glm::vec2 p) {
    s_positions[i] = {p, 0.0f};
    // The tiny minimum keeps a quad without width or height from dividing by zero.
    const glm::vec2 f = (p - vlo) / glm::max(vhi - vlo, glm::vec2(1e-12f));
    s_uvs[i] = tlo + f * (thi - tlo);
  };
  const float amount = std::min(m_fillAmount, 1.0f);
  auto quad = [&](glm::vec2 lo, glm::vec2 hi) {
    put(0, lo);
    put(1, {lo.x, hi.y});
    put(2, hi);
    put(3, {hi.x, lo.y});
    const int idx[6] = {0, 1, 2, 2, 3, 0};
    std::copy(idx, idx + 6, s_indices);
    vertexCount = 4;
    indexCount = 6;
  };
  if (amount >= 1.0f || m_fillMethod != FillMethod::Radial360) {  // other radial kinds show the whole quad
    glm::vec2 lo = vlo, hi = vhi;
    if (amount < 1.0f && m_fillMethod == FillMethod::Horizontal) {
      // With width 2 and amount 0.25, w is 0.5: origin 1 moves the left edge to 0.5 before the
      // right one, and other origins move the right edge to 0.5 after the left one.
      const float w = (vhi.x - vlo.x) * amount;
      if (m_fillOrigin == 1) lo.x = vhi.x - w;
      else hi.x = vlo.x + w;
    } else if (amount < 1.0f && m_fillMethod == FillMethod::Vertical) {
      const float h = (vhi.y - vlo.y) * amount;
      if (m_fillOrigin == 1) lo.y = vhi.y - h;
      else hi.y = vlo.y + h;
    }
    quad(lo, hi);
    return;
  }
  // Radial360: a fan from the centre along the border, from the origin's edge middle.
  const glm::vec2 c = (vlo + vhi) * 0.5f, h = (vhi - vlo) * 0.5f;
  const float pi = std::numbers::pi_v<float>;
  // Indexed by origin: bottom, right, top, left. Angles grow counter-clockwise, so a clockwise
  // fill subtracts.
  const float startAngles[4] = {-pi / 2, 0.0f, pi / 2, pi};
  const float start = startAngles[std::clamp(m_fillOrigin, 0, 3)];
  const float dir = m_fillClockwise ? -1.0f : 1.0f;
  const float sweep = amount * 2.0f * pi;
  // Where a ray from the centre meets the rectangle: the nearer of the vertical and horizontal
  // edge lines. A ray parallel to a pair of edges gets infinity for it, so the other pair decides.
  auto border = [&](float angle) {
    const glm::vec2 d(std::cos(angle), std::sin(angle));
    const float sx = std::abs(d.x) > 1e-7f ? h.x / std::abs(d.x) : INFINITY;
    const float sy = std::abs(d.y) > 1e-7f ? h.y / std::abs(d.y) : INFINITY;
    return c + d * std::min(sx, sy);
  };
  put(0, c);
  int n = 1;
  put(n++, border(start));
  // Corners passed on the way, in sweep order.
  const float corner = std::atan2(h.y, h.x);
  float corners[4] = {corner, pi - corner, pi + corner, 2 * pi - corner};
  float offsets[4];
  for (int i = 0; i < 4; ++i) {
    float o = dir * (corners[i] - start);
    // Distance from the start in sweep direction, brought into 0 to 2 pi. On a square with origin
    // 0, clockwise, the bottom-left corner is -(225 - (-90)) = -315 degrees, which becomes 45.
    o = std::fmod(std::fmod(o, 2 * pi) + 2 * pi, 2 * pi);
    offsets[i] = o;
  }
  std::sort(offsets, offsets + 4);
  // For amount 0.25 in that example the sweep is 90 degrees, so only the corner at 45 is added.
  // The fan then has the centre, bottom middle, corner and left middle: 4 vertices and 2
  // triangles. At most it has 7 vertices, which fits the scratch arrays.
  for (float o : offsets)
    if (o > 1e-6f && o < sweep - 1e-6f) put(n++, border(start + dir * o));
  put(n++, border(start + dir * sweep));
  indexCount = 0;
  for (int i = 1; i + 1 < n; ++i) {
    s_indices[indexCount++] = 0;
    s_indices[indexCount++] = i;
    s_indices[indexCount++] = i + 1;
  }
  vertexCount = n;
}

}  // namespace vorlan
