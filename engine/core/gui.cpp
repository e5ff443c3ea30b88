#include "engine/core/gui.h"

#include <algorithm>
#include <utility>

namespace engine {
namespace {
struct GuiState {
  glm::vec4 color{1.0f};
  std::vector<GuiCommand> list;
  std::vector<std::pair<std::size_t, std::function<void()>>> drawers;
  std::size_t nextId = 1;
};
GuiState& State() {
  static GuiState state;
  return state;
}
GuiCommand& Record(GuiCommand::Kind kind, const GuiRect& rect) {
  auto& s = State();
  GuiCommand& c = s.list.emplace_back();
  c.kind = kind;
  c.rect = rect;
  c.color = s.color;
  return c;
}
}  // namespace

glm::vec4 Gui::color() { return State().color; }
void Gui::SetColor(glm::vec4 color) { State().color = color; }

void Gui::Box(const GuiRect& rect, std::string_view text) { Record(GuiCommand::Kind::Box, rect).text = text; }

void Gui::Label(const GuiRect& rect, std::string_view text, int fontSize) {
  GuiCommand& c = Record(GuiCommand::Kind::Label, rect);
  c.text = text;
  c.fontSize = fontSize;
}

glm::vec2 Gui::BeginScrollView(const GuiRect& rect, glm::vec2 scroll, const GuiRect& content) {
  const glm::vec2 maxScroll{std::max(0.0f, content.width - rect.width), std::max(0.0f, content.height - rect.height)};
  scroll = glm::clamp(scroll, glm::vec2(0.0f), maxScroll);
  GuiCommand& c = Record(GuiCommand::Kind::BeginScrollView, rect);
  c.content = content;
  c.scroll = scroll;
  return scroll;
}

void Gui::EndScrollView() { Record(GuiCommand::Kind::EndScrollView, {}); }

std::size_t Gui::AddDrawer(std::function<void()> drawer) {
  auto& s = State();
  s.drawers.emplace_back(s.nextId, std::move(drawer));
  return s.nextId++;
}

void Gui::RemoveDrawer(std::size_t id) {
  std::erase_if(State().drawers, [id](const auto& d) { return d.first == id; });
}

void Gui::Render() {
  auto& s = State();
  s.list.clear();
  s.color = glm::vec4(1.0f);
  const auto drawers = s.drawers;  // a drawer may add or remove drawers
  for (const auto& [id, drawer] : drawers)
    if (drawer) drawer();
}

const std::vector<GuiCommand>& Gui::drawList() { return State().list; }

}  // namespace engine
