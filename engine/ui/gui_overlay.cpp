/*
 * Keeps one list of drawers and one list of boxes for the whole process. Normally each drawer runs
 * from its own player hook, and the first hook of a new frame empties the boxes before the others
 * append. RunPass bypasses the hooks and calls the drawers directly in the order they were added.
 */
#include "engine/ui/gui_overlay.h"

#include <algorithm>

#include "engine/core/player.h"

namespace engine {
namespace {

struct Entry {
  std::size_t id;
  GuiOverlay::Drawer drawer;
  Player* player;     // the player whose frames run it
  std::size_t hook;   // its post-LateUpdate hook there
};

struct OverlayState {
  std::vector<Entry> drawers;
  std::vector<glm::vec4> boxes;
  std::size_t nextId = 0;
  long long passFrame = -1;
};

OverlayState& State() {
  static OverlayState state;
  return state;
}

// Each drawer has a hook of its own on its player; the first one of a frame starts the pass.
void RunDrawer(std::size_t id) {
  OverlayState& s = State();
  // With three drawers in frame 7, the first sets passFrame to 7 and clears; the other two find 7
  // and keep its boxes.
  if (s.passFrame != Time::frameCount()) {
    s.passFrame = Time::frameCount();
    s.boxes.clear();
  }
  for (const Entry& e : s.drawers)
    if (e.id == id) {
      e.drawer();
      return;
    }
}

}  // namespace

std::size_t GuiOverlay::AddDrawer(Drawer drawer) {
  OverlayState& s = State();
  // Ids start at 1, so 0 is never handed out.
  const std::size_t id = ++s.nextId;
  Player* player = Player::Current();
  // The hook captures the id, not the entry, because entries move as the vector changes. With no
  // current player there is no hook, and only RunPass runs the drawer.
  const std::size_t hook = player ? player->AddPostLateUpdateHook([id] { RunDrawer(id); }) : 0;
  s.drawers.push_back(Entry{id, std::move(drawer), player, hook});
  return id;
}

void GuiOverlay::RemoveDrawer(std::size_t id) {
  OverlayState& s = State();
  for (const Entry& e : s.drawers)
    if (e.id == id && e.player && e.player == Player::Current()) e.player->RemovePostLateUpdateHook(e.hook);
  std::erase_if(s.drawers, [id](const Entry& e) { return e.id == id; });
  // With no drawer left, no hook would clear the last boxes.
  if (s.drawers.empty()) s.boxes.clear();
}

void GuiOverlay::Box(const glm::vec4& leftTopWidthHeight) { State().boxes.push_back(leftTopWidthHeight); }

const std::vector<glm::vec4>& GuiOverlay::boxes() { return State().boxes; }

void GuiOverlay::RunPass() {
  OverlayState& s = State();
  const Player* player = Player::Current();
  s.passFrame = player ? player->frameCount() : -1;
  s.boxes.clear();
  for (std::size_t i = 0; i < s.drawers.size(); ++i) s.drawers[i].drawer();
}

}  // namespace engine
