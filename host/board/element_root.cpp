/*
 * Looks for pictures that hold more pixels than the screen shows, among the renderers below this
 * transform. Update gathers unscaled time and calls CheckRenderer, which walks the children
 * through Collect, compares TextureSize with the projected bounds and keeps one
 * semicolon-separated line per hierarchy path. Field and ReplaceDisplay read and rewrite the
 * display size inside such a line, so all three depend on the same field order. Update does
 * nothing until Start has run in test mode; CheckRenderer has no such condition and can be called
 * directly.
 */
#include "host/board/element_root.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <re2/re2.h>

#include <cmath>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/player.h"
#include "engine/render/renderer.h"
#include "engine/render/screen.h"
#include "host/boot/project_config.h"
#include "host/lua/lua_manager.h"
#include "host/platform/platform_interface.h"

namespace vorlan {
namespace {

// Walks depth first, parents before children. An inactive object ends its branch and disabled
// renderers are left out.
void Collect(engine::SceneObject& object, std::vector<engine::Renderer*>& out) {
  if (!object.activeInHierarchy()) return;
  for (const auto& c : object.components())
    if (auto* r = dynamic_cast<engine::Renderer*>(c.get()); r && r->isActiveAndEnabled()) out.push_back(r);
  for (const auto& child : object.children()) Collect(*child, out);
}

// Measures the sprite's own rect rather than the whole texture it may be cut from; other renderers
// give their material's main texture. Zero means the size is unknown, which CheckRenderer logs and
// skips.
glm::vec2 TextureSize(const engine::Renderer& renderer) {
  if (auto* sprite = dynamic_cast<const engine::SpriteRenderer*>(&renderer)) {
    if (!sprite->sprite) return {0.0f, 0.0f};
    return {sprite->sprite->rect().width, sprite->sprite->rect().height};
  }
  auto texture = renderer.sharedMaterial ? renderer.sharedMaterial->mainTexture() : nullptr;
  if (!texture) return {0.0f, 0.0f};
  return {static_cast<float>(texture->width()), static_cast<float>(texture->height())};
}

// Counts fields from 0: in "a;1;2;3;4" index 3 moves start to 2, 4 and 6 and gives "3". The line
// must have more than index fields.
std::string Field(const std::string& line, int index) {
  std::size_t start = 0;
  for (int i = 0; i < index; ++i) start = line.find(';', start) + 1;
  return line.substr(start, line.find(';', start) - start);
}

// The line with fields 3 and 4 (display width and height) replaced.
std::string ReplaceDisplay(const std::string& line, float width, float height) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = line.find(';', start);
    fields.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (fields.size() > 4) {
    // The default float format round-trips, so std::stof in CheckRenderer reads back the same
    // value.
    fields[3] = fmt::format("{}", width);
    fields[4] = fmt::format("{}", height);
  }
  return fmt::format("{}", fmt::join(fields, ";"));
}

}  // namespace

void ElementRoot::Start() {
  // Counts 60 - 3 = 57 seconds as already passed.
  m_fDt = DEFAULT_UPDATE - 3.0f;
  m_initialized = ProjectConfig::IS_TEST_MODE();
}

void ElementRoot::OnDisable() {
  m_initialized = false;
  m_fDt = 0.0f;
}

void ElementRoot::Update() {
  if (!m_initialized) return;
  engine::Player* player = engine::Player::Current();
  double dt = player->deltaTime();
  // Turns the scaled delta back into real seconds: 0.032 at time scale 2 counts as 0.016. The test
  // avoids a division by zero while time is stopped.
  if (player->timeScale() > 0.0) dt /= player->timeScale();
  m_fDt += static_cast<float>(dt);
  if (m_fDt > DEFAULT_UPDATE) {
    m_fDt = 0.0f;
    CheckRenderer();
  }
}

std::string ElementRoot::CheckRenderer() {
  ++m_audits;
  engine::Camera* cam = m_cam.Get();
  if (!cam) return {};
  static const RE2 kSizeSuffix(R"(\(\d+\,\s*\d+\))");
  std::vector<std::pair<std::string, std::string>> found;  // path -> line, in insertion order
  std::vector<engine::Renderer*> renderers;
  engine::Transform& root = transform();
  const std::string model = Tarrow::PlatformInterface::Instance().GetDeviceModel();
  for (std::size_t c = 0; c < root.childCount(); ++c) {
    engine::SceneObject& child = root.GetChild(c)->sceneObject();
    renderers.clear();
    Collect(child, renderers);
    for (engine::Renderer* renderer : renderers) {
      const glm::vec2 texture = TextureSize(*renderer);
      const engine::Bounds bounds = renderer->bounds();
      const glm::vec3 lo = cam->WorldToScreenPoint(bounds.min());
      const glm::vec3 hi = cam->WorldToScreenPoint(bounds.max());
      // The projected corners can come out in either order, hence the absolute differences.
      const glm::vec2 display(std::fabs(hi.x - lo.x), std::fabs(hi.y - lo.y));
      if (texture.x == 0.0f || texture.y == 0.0f) {
        engine::Log::Info(fmt::format("********* {} {} ({:.2f}, {:.2f}) ******** newTextureV null", child.name(),
                                      renderer->sceneObject().name(), display.x, display.y));
        continue;
      }
      // Passes over a picture only when both axes are shown at texture size or larger: 128x128
      // shown at 100x300 is still reported, since 100 < 128.
      if (!(display.x < texture.x || texture.y > display.y)) continue;
      std::string path = renderer->sceneObject().HierarchyPath();
      // Drops a suffix such as "(3, 12)", so objects that differ only by it share one path and one
      // finding.
      RE2::GlobalReplace(&path, kSizeSuffix, "");
      const std::string line = fmt::format("{};{};{};{};{};{};{};{}", path, texture.x, texture.y, display.x, display.y,
                                           engine::Screen::width(), engine::Screen::height(), model);
      auto it = std::find_if(found.begin(), found.end(), [&](const auto& e) { return e.first == path; });
      if (it == found.end()) {
        found.emplace_back(path, line);
      } else if (display.x >= std::stof(Field(it->second, 3)) && display.y >= std::stof(Field(it->second, 4))) {
        it->second = ReplaceDisplay(it->second, display.x, display.y);
      }
    }
  }
  if (found.empty()) return {};
  std::string text;
  for (std::size_t i = 0; i < found.size(); ++i) text += (i ? "\n" : "") + found[i].second;
  if (LuaManager* lua = LuaManager::Instance()) lua->HostCallLuaMethodWith("AutoTestingServer", "UploadAnalysisFile", text);
  return text;
}

}  // namespace vorlan
