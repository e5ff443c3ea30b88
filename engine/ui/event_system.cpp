/*
 * Turns mouse and touch input into pointer events and sends them to handlers on scene objects. An
 * enabled event system ticks from the player's early frame hook: it refreshes input, lets the
 * modules on its own object update, settles on one of them and has it process. The standalone
 * module keeps one event object per pointer, raycasts it through the registered raycasters, and
 * uses the first sorted hit for press, hover, drag and scroll calls. Those event objects carry the
 * pressed, hovered and dragged objects from frame to frame, so the order of the steps within a
 * frame decides what handlers see.
 */
#include "engine/ui/event_system.h"

#include <algorithm>
#include <cmath>

#include "engine/core/player.h"
#include "engine/ui/camera.h"

namespace engine {

// ---- PointerEventData

bool RaycastResult::isValid() const { return module && gameObject; }

void PointerEventData::SetPointerPress(SceneObject* object) {
  if (pointerPress_.Get() == object) return;
  // A release sets the press to null, which moves the released object into lastPress; the next
  // press compares against it to count repeated clicks.
  lastPress = pointerPress_;
  pointerPress_ = object;
}

Camera* PointerEventData::enterEventCamera() const {
  const BaseRaycaster* m = pointerCurrentRaycast.module.Get();
  return m ? m->eventCamera() : nullptr;
}

Camera* PointerEventData::pressEventCamera() const {
  const BaseRaycaster* m = pointerPressRaycast.module.Get();
  return m ? m->eventCamera() : nullptr;
}

// ---- BaseRaycaster

namespace {
std::vector<Ref<BaseRaycaster>>& Raycasters() {
  static std::vector<Ref<BaseRaycaster>> raycasters;
  return raycasters;
}
int g_raycasterOrder = 0;

std::vector<Ref<EventSystem>>& EventSystems() {
  static std::vector<Ref<EventSystem>> systems;
  return systems;
}

// Nearest first: across raycasters by camera, sort order and render order; then by sorting
// order, depth (higher drawn later, so on top), distance and index.
bool Before(const RaycastResult& a, const RaycastResult& b) {
  const BaseRaycaster* ma = a.module.Get();
  const BaseRaycaster* mb = b.module.Get();
  if (ma != mb && ma && mb) {
    // A camera drawn later (greater depth) is in front of the one below it.
    const Camera* ca = ma->eventCamera();
    const Camera* cb = mb->eventCamera();
    // Different cameras of equal depth don't decide the order; the sort and render priorities
    // below do.
    if (ca && cb && ca != cb && ca->depth != cb->depth) return ca->depth > cb->depth;
    if (ma->sortOrderPriority() != mb->sortOrderPriority()) return ma->sortOrderPriority() > mb->sortOrderPriority();
    if (ma->renderOrderPriority() != mb->renderOrderPriority())
      return ma->renderOrderPriority() > mb->renderOrderPriority();
  }
  if (a.sortingLayer != b.sortingLayer) return a.sortingLayer > b.sortingLayer;
  if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
  // Depth is compared only between hits of the same raycaster. There a hit of depth 5 comes before
  // one of depth 2, provided layer and sorting order are equal.
  if (ma == mb && a.depth != b.depth) return a.depth > b.depth;
  if (a.distance != b.distance) return a.distance < b.distance;
  // Hits of one raycaster share this number, so between them the index decides, lowest first.
  if (a.raycasterOrder != b.raycasterOrder) return a.raycasterOrder < b.raycasterOrder;
  return a.index < b.index;
}
}  // namespace

const std::vector<Ref<BaseRaycaster>>& BaseRaycaster::All() {
  // Dead entries are pruned on each call. The result is the registry itself, not a copy, so a loop
  // over it must not enable or disable a raycaster.
  std::erase_if(Raycasters(), [](const Ref<BaseRaycaster>& r) { return !r; });
  return Raycasters();
}

void BaseRaycaster::OnEnable() {
  // Each enable takes a new number, so a raycaster that is switched off and on again goes behind
  // the others in the last tie-break.
  order_ = ++g_raycasterOrder;
  auto& all = Raycasters();
  if (std::find(all.begin(), all.end(), Ref<BaseRaycaster>(this)) == all.end()) all.emplace_back(this);
}

void BaseRaycaster::OnDisable() {
  std::erase_if(Raycasters(), [this](const Ref<BaseRaycaster>& r) { return !r || r.Get() == this; });
}

// ---- EventSystem

EventSystem* EventSystem::current() {
  // The live system enabled last is the current one. When it goes away, the one enabled before it
  // takes over again. Only the back entry is read, so only dead entries at the back need removing
  // here.
  auto& systems = EventSystems();
  while (!systems.empty() && !systems.back()) systems.pop_back();
  return systems.empty() ? nullptr : systems.back().Get();
}

bool EventSystem::isFocused() const {
  const Player* player = Player::Current();
  // Without a player the system counts as focused, so modules still process input.
  return !player || player->focused();
}

void EventSystem::OnEnable() {
  auto& systems = EventSystems();
  // Removing an older entry of this system first keeps the list free of duplicates and puts the
  // system at the back, which makes it current.
  std::erase_if(systems, [this](const Ref<EventSystem>& s) { return !s || s.Get() == this; });
  systems.emplace_back(this);
  if (Player* player = Player::Current()) {
    // The hook holds a Ref instead of a raw this, so a call that comes after the system is gone
    // finds null and does nothing.
    Ref<EventSystem> self(this);
    hook_ = player->AddEarlyFrameHook([self] {
      if (EventSystem* es = self.Get()) es->Tick();
    });
  }
}

void EventSystem::OnDisable() {
  std::erase_if(EventSystems(), [this](const Ref<EventSystem>& s) { return !s || s.Get() == this; });
  if (Player* player = Player::Current(); player && hook_) player->RemoveEarlyFrameHook(hook_);
  // Zero means that no hook is installed; the check above relies on it.
  hook_ = 0;
  if (BaseInputModule* m = currentModule_.Get()) m->DeactivateModule();
  currentModule_.Reset();
}

void EventSystem::ChangeModule(BaseInputModule* module) {
  if (currentModule_.Get() == module) return;
  // The old module must be deactivated before the new one is activated. The standalone module
  // clears the selection on deactivation and sets it on activation, so the reverse order would
  // wipe the new selection.
  if (BaseInputModule* old = currentModule_.Get()) old->DeactivateModule();
  currentModule_ = module;
  if (module) module->ActivateModule();
}

void EventSystem::Tick() {
  // Runs ahead of the check for the current system, so input is refreshed by a system that then
  // goes no further.
  Input::Update();
  if (current() != this) return;
  const auto& components = sceneObject().components();
  // Calls f on the enabled modules in component order and stops at the first one for which f
  // returns true. Walking by index and reading the size at each step lets a callback add
  // components without leaving a stale iterator.
  auto eachModule = [&](auto&& f) {
    for (std::size_t i = 0; i < components.size(); ++i) {
      auto* m = dynamic_cast<BaseInputModule*>(components[i].get());
      if (m && !m->IsDestroyPending() && m->isActiveAndEnabled() && f(*m)) return;
    }
  };
  // Modules that aren't current are updated too, because the activation test below depends on the
  // mouse positions recorded in UpdateModule.
  eachModule([](BaseInputModule& m) {
    m.UpdateModule();
    return false;
  });
  BaseInputModule* current = currentModule_.Get();
  if (current && !current->isActiveAndEnabled()) {
    ChangeModule(nullptr);
    current = nullptr;
  }
  bool changed = false;
  // The first supported module that asks for activation wins, even over a current module further
  // down the component list. If the winner is already current, nothing changes.
  eachModule([&](BaseInputModule& m) {
    if (!m.IsModuleSupported() || !m.ShouldActivateModule()) return false;
    if (currentModule_.Get() != &m) {
      ChangeModule(&m);
      changed = true;
    }
    return true;
  });
  // With no activity and no current module, the first supported module is taken anyway, so there
  // is one ready to process.
  if (!currentModule_) {
    eachModule([&](BaseInputModule& m) {
      if (!m.IsModuleSupported()) return false;
      ChangeModule(&m);
      changed = true;
      return true;
    });
  }
  // A module activated in this tick doesn't process until the next one.
  if (!changed)
    if (BaseInputModule* m = currentModule_.Get()) m->Process();
}

void EventSystem::RaycastAll(const PointerEventData& eventData, std::vector<RaycastResult>& results) const {
  results.clear();
  for (const Ref<BaseRaycaster>& ref : BaseRaycaster::All()) {
    BaseRaycaster* r = ref.Get();
    if (!r || !r->isActiveAndEnabled()) continue;
    const std::size_t first = results.size();
    r->Raycast(eventData, results);
    // Stamps only the hits this raycaster added. If 3 hits were there and it adds 2, the loop
    // covers indices 3 and 4.
    for (std::size_t i = first; i < results.size(); ++i) results[i].raycasterOrder = r->registrationOrder();
  }
  std::sort(results.begin(), results.end(), Before);
}

RaycastResult EventSystem::FindFirstRaycast(const std::vector<RaycastResult>& results) {
  // Hits whose object is gone are skipped. With none left, the result is empty and its object
  // reads as null.
  for (const RaycastResult& r : results)
    if (r.gameObject) return r;
  return {};
}

// ---- BaseInputModule

namespace {
InputSource& DefaultInput() {
  static InputSource* source = new InputSource();  // never freed: outlives every module
  return *source;
}
// The nearest object that both objects are at or below; null when none.
SceneObject* FindCommonRoot(SceneObject* a, SceneObject* b) {
  for (SceneObject* x = a; x; x = x->parent())
    for (SceneObject* y = b; y; y = y->parent())
      if (x == y) return x;
  return nullptr;
}
}  // namespace

InputSource* BaseInputModule::input() const {
  InputSource* o = inputOverride.Get();
  return o ? o : &DefaultInput();
}

// A module finds its event system on its own object, so the two must sit together; callers check
// for null.
EventSystem* BaseInputModule::eventSystem() const { return sceneObject().GetComponent<EventSystem>(); }

// Moves the hover from the old target to the new one and tells only the objects that change. Going
// from child A to child B of one panel calls exit on A and enter on B; the panel is in both chains
// and gets neither. A null target ends the hover altogether.
void BaseInputModule::HandlePointerExitAndEnter(const PointerEvent& e, SceneObject* newEnterTarget) {
  auto exit = [&](IPointerExitHandler& h) { h.OnPointerExit(e); };
  auto enter = [&](IPointerEnterHandler& h) { h.OnPointerEnter(e); };
  // With no old or no new target there is no shared ancestor to keep, so every object still listed
  // as hovered gets its exit and the list starts again empty.
  if (!newEnterTarget || !e->pointerEnter) {
    for (std::size_t i = 0; i < e->hovered.size(); ++i) ExecuteEvents::Execute<IPointerExitHandler>(e->hovered[i].Get(), exit);
    e->hovered.clear();
    if (!newEnterTarget) {
      e->pointerEnter.Reset();
      return;
    }
  }
  if (e->pointerEnter.Get() == newEnterTarget) return;
  SceneObject* commonRoot = FindCommonRoot(e->pointerEnter.Get(), newEnterTarget);
  for (SceneObject* t = e->pointerEnter.Get(); t; t = t->parent()) {
    if (t == commonRoot) break;
    ExecuteEvents::Execute<IPointerExitHandler>(t, exit);
    // Keeps hovered equal to the chain the pointer is still inside, which the null-target case
    // above relies on for its exits.
    std::erase(e->hovered, Ref<SceneObject>(t));
  }
  // Set before the enter calls, so handlers already see the new target in the event.
  e->pointerEnter = newEnterTarget;
  for (SceneObject* t = newEnterTarget; t && t != commonRoot; t = t->parent()) {
    ExecuteEvents::Execute<IPointerEnterHandler>(t, enter);
    e->hovered.emplace_back(t);
  }
}

// ---- StandaloneInputModule

StandaloneInputModule::StandaloneInputModule() {
  raycastResultCache_.reserve(64);
  pointerData_.reserve(8);
}

bool StandaloneInputModule::IsModuleSupported() {
  return m_ForceModuleActive || input()->mousePresent() || input()->touchSupported();
}

bool StandaloneInputModule::ShouldActivateModule() {
  // The base class can veto activation whatever the input says.
  if (!BaseInputModule::ShouldActivateModule()) return false;
  InputSource* in = input();
  bool should = m_ForceModuleActive;
  should |= in->GetButtonDown(m_SubmitButton);
  should |= in->GetButtonDown(m_CancelButton);
  should |= std::fabs(in->GetAxisRaw(m_HorizontalAxis)) > 1e-6f;
  should |= std::fabs(in->GetAxisRaw(m_VerticalAxis)) > 1e-6f;
  // The movement between the last two recorded positions. ActivateModule makes both equal, so the
  // module's own start doesn't count as movement.
  const glm::vec2 moved = m_MousePosition - m_LastMousePosition;
  should |= glm::dot(moved, moved) > 0.0f;
  should |= in->GetMouseButtonDown(0);
  should |= in->touchCount() > 0;
  return should;
}

void StandaloneInputModule::ActivateModule() {
  EventSystem* es = eventSystem();
  if (es && !es->isFocused() && ShouldIgnoreEventsOnNoFocus()) return;
  m_MousePosition = input()->mousePosition();
  m_LastMousePosition = m_MousePosition;
  if (es) {
    // A selection that still exists is kept; otherwise the configured first object is selected,
    // which may be null.
    SceneObject* toSelect = es->currentSelectedGameObject();
    if (!toSelect) toSelect = es->firstSelectedGameObject.Get();
    es->SetSelectedGameObject(toSelect);
  }
}

void StandaloneInputModule::DeactivateModule() {
  if (EventSystem* es = eventSystem()) es->SetSelectedGameObject(nullptr);
}

void StandaloneInputModule::UpdateModule() {
  EventSystem* es = eventSystem();
  if (es && !es->isFocused() && ShouldIgnoreEventsOnNoFocus()) {
    // When focus is lost in the middle of a drag, the drag is finished as if the button had been
    // released, so the dragged object still gets its OnEndDrag. Dropping the event afterwards
    // keeps this from running again on the next unfocused frame.
    if (m_InputPointerEvent && m_InputPointerEvent->pointerDrag && m_InputPointerEvent->dragging)
      ReleaseMouse(m_InputPointerEvent, m_InputPointerEvent->pointerCurrentRaycast.gameObject.Get());
    m_InputPointerEvent.reset();
    return;
  }
  // The old position must be saved before the new one is read, or the two would match and movement
  // would go unnoticed.
  m_LastMousePosition = m_MousePosition;
  m_MousePosition = input()->mousePosition();
}

void StandaloneInputModule::Process() {
  EventSystem* es = eventSystem();
  if (es && !es->isFocused() && ShouldIgnoreEventsOnNoFocus()) return;
  BeginProcess();
  // The mouse is processed only when there are no touches.
  if (!ProcessTouchEvents() && input()->mousePresent()) ProcessMouseEvent();
}

bool StandaloneInputModule::IsPointerOverGameObject(int pointerId) {
  for (const auto& [id, data] : pointerData_)
    if (id == pointerId) return static_cast<bool>(data->pointerEnter);
  return false;
}

// Returns true only when a new event was made. Finding an existing one returns false with data
// set; finding none without create returns false with data null.
bool StandaloneInputModule::GetPointerEventData(int id, PointerEvent& data, bool create) {
  for (const auto& [key, value] : pointerData_) {
    if (key == id) {
      data = value;
      return false;
    }
  }
  if (!create) {
    data.reset();
    return false;
  }
  data = std::make_shared<PointerEventData>();
  data->pointerId = id;
  pointerData_.emplace_back(id, data);
  return true;
}

// Swaps the event kept for a pointer id, or adds it when the id is new, so that an id has a single
// entry.
void StandaloneInputModule::ReplacePointerData(int id, PointerEvent data) {
  for (auto& [key, value] : pointerData_)
    if (key == id) {
      value = std::move(data);
      return;
    }
  pointerData_.emplace_back(id, std::move(data));
}

void StandaloneInputModule::RemovePointerData(const PointerEvent& e) {
  // Matches the event object and not its id, so an event that has since been put under the same id
  // stays.
  std::erase_if(pointerData_, [&](const auto& p) { return p.second == e; });
  // A dropped event ends here: what scripts kept of it reads as gone.
  if (m_InputPointerEvent == e) m_InputPointerEvent.reset();
}

void StandaloneInputModule::RaycastInto(PointerEventData& e) {
  if (EventSystem* es = eventSystem()) {
    es->RaycastAll(e, raycastResultCache_);
    e.pointerCurrentRaycast = EventSystem::FindFirstRaycast(raycastResultCache_);
  } else {
    e.pointerCurrentRaycast.Clear();
  }
  // Drops the references to the hit objects but keeps the vector's capacity for the next raycast.
  raycastResultCache_.clear();
}

PointerEvent StandaloneInputModule::GetTouchPointerEventData(const Touch& touch, bool& pressed, bool& released) {
  PointerEvent e;
  const bool created = GetPointerEventData(touch.fingerId, e, true);
  e->Reset();
  // A touch seen for the first time counts as pressed even if its phase is already past Began, so
  // press state is set up before any move or release.
  pressed = created || touch.phase == TouchPhase::Began;
  released = touch.phase == TouchPhase::Canceled || touch.phase == TouchPhase::Ended;
  if (created) e->position = touch.position;
  // Must come before position is overwritten. A touch going from (100, 50) to (104, 53) gets a
  // delta of (4, 3), and a pressed one gets zero.
  e->delta = pressed ? glm::vec2(0.0f) : touch.position - e->position;
  e->position = touch.position;
  e->button = InputButton::Left;
  // A cancelled touch is over nothing, so its release finds no click handler and no drop target.
  if (touch.phase == TouchPhase::Canceled) e->pointerCurrentRaycast.Clear();
  else RaycastInto(*e);
  return e;
}

PointerEvent StandaloneInputModule::GetMousePointerEventData() {
  PointerEvent e;
  const bool created = GetPointerEventData(kMouseLeftId, e, true);
  e->Reset();
  const glm::vec2 pos = input()->mousePosition();
  // A new event starts at the mouse, so its first delta is zero and not the distance from the
  // origin.
  if (created) e->position = pos;
  // While the cursor is locked the event sits at (-1, -1) with no movement, and ProcessMove and
  // ProcessDrag treat it as having no target.
  if (Input::lockState() == CursorLockMode::Locked) {
    e->position = glm::vec2(-1.0f);
    e->delta = glm::vec2(0.0f);
  } else {
    e->delta = pos - e->position;
    e->position = pos;
  }
  e->scrollDelta = input()->mouseScrollDelta();
  e->button = InputButton::Left;
  RaycastInto(*e);
  return e;
}

bool StandaloneInputModule::ProcessTouchEvents() {
  for (int i = 0; i < input()->touchCount(); ++i) {
    const Touch touch = input()->GetTouch(i);
    if (touch.type == TouchType::Indirect) continue;
    bool pressed = false, released = false;
    PointerEvent e = GetTouchPointerEventData(touch, pressed, released);
    ProcessTouchPress(e, pressed, released);
    // A release has already ended the hover and the drag in ProcessTouchPress, so moving here
    // would enter objects again for a finger that is gone.
    if (!released) {
      ProcessMove(e);
      ProcessDrag(e);
    } else {
      // Also clears m_InputPointerEvent, which the release has just set to this event. The local
      // pointer keeps the event alive for AfterPointerStep.
      RemovePointerData(e);
    }
    AfterPointerStep(e, pressed, released);
  }
  // Skipped Indirect touches count here too, so they also hold back the mouse.
  return input()->touchCount() > 0;
}

void StandaloneInputModule::ProcessMouseEvent() {
  PointerEvent e = GetMousePointerEventData();
  const bool pressed = input()->GetMouseButtonDown(0);
  const bool released = input()->GetMouseButtonUp(0);
  m_CurrentFocusedGameObject = e->pointerCurrentRaycast.gameObject;
  // Press comes before move and drag. A press zeroes the delta, so no drag starts in the same
  // frame; a release resets pointerDrag, so ProcessDrag then returns at once.
  ProcessMousePress(e, pressed, released);
  ProcessMove(e);
  ProcessDrag(e);
  AfterPointerStep(e, pressed, released);
  // The limit applies to the squared length, so a scroll has to be longer than 0.001 to be sent.
  if (std::fabs(glm::dot(e->scrollDelta, e->scrollDelta)) > 1e-6f) {
    SceneObject* target = ExecuteEvents::GetEventHandler<IScrollHandler>(e->pointerCurrentRaycast.gameObject.Get());
    ExecuteEvents::ExecuteHierarchy<IScrollHandler>(target, [&](IScrollHandler& h) { h.OnScroll(e); });
  }
}

void StandaloneInputModule::PressCommon(const PointerEvent& e) {
  e->eligibleForClick = true;
  e->delta = glm::vec2(0.0f);
  e->dragging = false;
  e->useDragThreshold = true;
  // The drag threshold is measured from here for as long as the pointer is held.
  e->pressPosition = e->position;
  e->pointerPressRaycast = e->pointerCurrentRaycast;
  // The selection is cleared before OnPointerDown is sent, so a handler that selects its own
  // object isn't undone.
  if (EventSystem* es = eventSystem(); es && es->currentSelectedGameObject()) es->SetSelectedGameObject(nullptr);
}

void StandaloneInputModule::ProcessTouchPress(const PointerEvent& e, bool pressed, bool released) {
  SceneObject* currentOverGo = e->pointerCurrentRaycast.gameObject.Get();
  if (pressed) {
    PressCommon(e);
    // A finger has no hover before it lands, so the enter calls are made here, ahead of
    // OnPointerDown.
    if (e->pointerEnter.Get() != currentOverGo) {
      HandlePointerExitAndEnter(e, currentOverGo);
      e->pointerEnter = currentOverGo;
    }
    SceneObject* newPressed =
        ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(currentOverGo, [&](IPointerDownHandler& h) { h.OnPointerDown(e); });
    // An object that handles clicks but not presses is still remembered as pressed; without this
    // its click could never match on release.
    if (!newPressed) newPressed = ExecuteEvents::GetEventHandler<IPointerClickHandler>(currentOverGo);
    const float time = static_cast<float>(Time::unscaledTime());
    if (newPressed == e->lastPress.Get()) {
      e->clickCount = time - e->clickTime < kClickSpeed ? e->clickCount + 1 : 1;
    } else {
      e->clickCount = 1;
    }
    e->SetPointerPress(newPressed);
    e->rawPointerPress = currentOverGo;
    e->clickTime = time;
    // The drag target is looked up separately and may be an ancestor of the pressed object, such
    // as a scrolling area around a button.
    e->pointerDrag = ExecuteEvents::GetEventHandler<IDragHandler>(currentOverGo);
    if (e->pointerDrag)
      ExecuteEvents::Execute<IInitializePotentialDragHandler>(
          e->pointerDrag.Get(), [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(e); });
    m_InputPointerEvent = e;
  }
  if (released) {
    // The up call goes to the object that was pressed, wherever the finger is now.
    ExecuteEvents::Execute<IPointerUpHandler>(e->pointerPress(), [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
    SceneObject* clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(currentOverGo);
    // A click needs the release to be over the same click handler that was pressed, and a drag of
    // another object must not have cancelled it.
    if (e->pointerPress() && e->pointerPress() == clickHandler && e->eligibleForClick)
      ExecuteEvents::Execute<IPointerClickHandler>(e->pointerPress(), [&](IPointerClickHandler& h) { h.OnPointerClick(e); });
    // Drop is sent while pointerDrag and dragging are still set, so its handlers can read what is
    // being dropped; OnEndDrag follows. Unlike the mouse release, a touch can give both a click
    // and a drop.
    if (e->pointerDrag && e->dragging)
      ExecuteEvents::ExecuteHierarchy<IDropHandler>(currentOverGo, [&](IDropHandler& h) { h.OnDrop(e); });
    e->eligibleForClick = false;
    e->SetPointerPress(nullptr);
    e->rawPointerPress.Reset();
    if (e->pointerDrag && e->dragging)
      ExecuteEvents::Execute<IEndDragHandler>(e->pointerDrag.Get(), [&](IEndDragHandler& h) { h.OnEndDrag(e); });
    e->dragging = false;
    e->pointerDrag.Reset();
    ExecuteEvents::ExecuteHierarchy<IPointerExitHandler>(e->pointerEnter.Get(), [&](IPointerExitHandler& h) { h.OnPointerExit(e); });
    e->pointerEnter.Reset();
    m_InputPointerEvent = e;
  }
}

void StandaloneInputModule::ProcessMousePress(const PointerEvent& e, bool pressed, bool released) {
  SceneObject* currentOverGo = e->pointerCurrentRaycast.gameObject.Get();
  if (pressed) {
    PressCommon(e);
    SceneObject* newPressed =
        ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(currentOverGo, [&](IPointerDownHandler& h) { h.OnPointerDown(e); });
    if (!newPressed) newPressed = ExecuteEvents::GetEventHandler<IPointerClickHandler>(currentOverGo);
    const float time = static_cast<float>(Time::unscaledTime());
    // lastPress holds the object of the previous press, and the time runs from press to press. A
    // second press on the same object within kClickSpeed gives a count of 2; a slower one, or one
    // on another object, starts again at 1.
    if (newPressed == e->lastPress.Get()) {
      e->clickCount = time - e->clickTime < kClickSpeed ? e->clickCount + 1 : 1;
    } else {
      e->clickCount = 1;
    }
    e->SetPointerPress(newPressed);
    e->rawPointerPress = currentOverGo;
    e->clickTime = time;
    e->pointerDrag = ExecuteEvents::GetEventHandler<IDragHandler>(currentOverGo);
    if (e->pointerDrag)
      ExecuteEvents::Execute<IInitializePotentialDragHandler>(
          e->pointerDrag.Get(), [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(e); });
    m_InputPointerEvent = e;
  }
  if (released) ReleaseMouse(e, currentOverGo);
}

// Ends a mouse press, both for a real button release and for UpdateModule when focus is lost
// during a drag. The up call comes first, then a click or a drop, then OnEndDrag, and the press
// and drag fields are reset only after the handlers that need them.
void StandaloneInputModule::ReleaseMouse(const PointerEvent& e, SceneObject* currentOverGo) {
  ExecuteEvents::Execute<IPointerUpHandler>(e->pointerPress(), [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
  SceneObject* clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(currentOverGo);
  // A click excludes a drop. An object that is both pressed and dragged stays eligible while
  // dragging, so releasing over it clicks.
  if (e->pointerPress() && e->pointerPress() == clickHandler && e->eligibleForClick) {
    ExecuteEvents::Execute<IPointerClickHandler>(e->pointerPress(), [&](IPointerClickHandler& h) { h.OnPointerClick(e); });
  } else if (e->pointerDrag && e->dragging) {
    ExecuteEvents::ExecuteHierarchy<IDropHandler>(currentOverGo, [&](IDropHandler& h) { h.OnDrop(e); });
  }
  e->eligibleForClick = false;
  e->SetPointerPress(nullptr);
  e->rawPointerPress.Reset();
  if (e->pointerDrag && e->dragging)
    ExecuteEvents::Execute<IEndDragHandler>(e->pointerDrag.Get(), [&](IEndDragHandler& h) { h.OnEndDrag(e); });
  e->dragging = false;
  e->pointerDrag.Reset();
  // Passing null first empties the hovered chain, so when the target has changed, ancestors shared
  // by both targets get an exit and a new enter too.
  if (currentOverGo != e->pointerEnter.Get()) {
    HandlePointerExitAndEnter(e, nullptr);
    HandlePointerExitAndEnter(e, currentOverGo);
  }
  m_InputPointerEvent = e;
}

void StandaloneInputModule::ProcessMove(const PointerEvent& e) {
  SceneObject* target =
      Input::lockState() == CursorLockMode::Locked ? nullptr : e->pointerCurrentRaycast.gameObject.Get();
  // With a locked cursor the target is null, so everything hovered gets its exit.
  HandlePointerExitAndEnter(e, target);
}

void StandaloneInputModule::ProcessDrag(const PointerEvent& e) {
  if (!e->IsPointerMoving() || Input::lockState() == CursorLockMode::Locked || !e->pointerDrag) return;
  if (!e->dragging) {
    const int threshold = eventSystem() ? eventSystem()->pixelDragThreshold : 10;
    const glm::vec2 d = e->pressPosition - e->position;
    // Compares squared lengths from the press point, so slow movement adds up over frames. With a
    // threshold of 10, an offset of (6, 8) gives 100 against 100 and starts the drag.
    if (!e->useDragThreshold || glm::dot(d, d) >= static_cast<float>(threshold * threshold)) {
      ExecuteEvents::Execute<IBeginDragHandler>(e->pointerDrag.Get(), [&](IBeginDragHandler& h) { h.OnBeginDrag(e); });
      // Set after OnBeginDrag, so that handler still sees dragging as false. The first OnDrag
      // follows in the same frame.
      e->dragging = true;
    }
  }
  if (e->dragging) {
    // Once a drag belongs to another object than the press, the press is ended: the pressed object
    // gets its up call now and no click on release. A button dragged inside a scrolling area
    // therefore scrolls without being clicked.
    if (e->pointerPress() != e->pointerDrag.Get()) {
      ExecuteEvents::Execute<IPointerUpHandler>(e->pointerPress(), [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
      e->eligibleForClick = false;
      e->SetPointerPress(nullptr);
      e->rawPointerPress.Reset();
    }
    ExecuteEvents::Execute<IDragHandler>(e->pointerDrag.Get(), [&](IDragHandler& h) { h.OnDrag(e); });
  }
}

}  // namespace engine
