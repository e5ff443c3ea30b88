#include "engine/core/gui.h"

#include <algorithm>
#include <utility>

namespace engine {
namespace {
struct Drawer {
  std::size_t id = 0;  // 0: removed during a pass, erased after it
  std::function<void()> run;
};
struct GuiState {
  glm::vec4 color{1.0f};
  std::vector<GuiCommand> list;
  // Texts of the previous pass's commands, reused by the next so a steady pass allocates nothing.
  std::vector<std::string> spareTexts;
  std::vector<Drawer> drawers;
  // Drawers added during a pass join after it (the running one lives in `drawers`).
  std::vector<Drawer> added;
  bool inPass = false;
  std::size_t nextId = 1;
};
GuiState& State() {
  static GuiState state;
  return state;
}
GuiCommand& Record(GuiCommand::Kind kind, const GuiRect& rect) {
  auto& s = State();
  GuiCommand& c = s.list.emplace_back();
  if (!s.spareTexts.empty()) {
    c.text = std::move(s.spareTexts.back());
    s.spareTexts.pop_back();
  }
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
  (s.inPass ? s.added : s.drawers).push_back({s.nextId, std::move(drawer)});
  return s.nextId++;
}

void Gui::RemoveDrawer(std::size_t id) {
  auto& s = State();
  std::erase_if(s.added, [id](const Drawer& d) { return d.id == id; });
  if (!s.inPass) {
    std::erase_if(s.drawers, [id](const Drawer& d) { return d.id == id; });
    return;
  }
  for (Drawer& d : s.drawers)
    if (d.id == id) d.id = 0;
}

std::size_t Gui::drawerCount() { return State().drawers.size() + State().added.size(); }

void Gui::Render() {
  auto& s = State();
  for (GuiCommand& c : s.list) {
    c.text.clear();
    s.spareTexts.push_back(std::move(c.text));
  }
  s.list.clear();
  s.color = glm::vec4(1.0f);
  s.inPass = true;
  // By index: a drawer may add or remove drawers; neither moves the vector during the pass.
  for (std::size_t i = 0; i < s.drawers.size(); ++i)
    if (s.drawers[i].id != 0 && s.drawers[i].run) s.drawers[i].run();
  s.inPass = false;
  std::erase_if(s.drawers, [](const Drawer& d) { return d.id == 0; });
  for (Drawer& d : s.added) s.drawers.push_back(std::move(d));
  s.added.clear();
}

const std::vector<GuiCommand>& Gui::drawList() { return State().list; }

}  // namespace engine
