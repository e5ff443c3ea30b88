/*
 * Drives Lua-backed components and pointer triggers through engine events and checks what their
 * Lua functions recorded. Test types are Lua tables whose functions append text to a shared list,
 * which Calls joins with commas, so one comparison covers both which functions ran and their
 * order. Tests usually create an initialized manager first, then configure a component on an
 * inactive object, activate it and run frames. Others vary that order on purpose, with a late
 * manager, inactive targets or reference cycles. Errors raised in Lua are expected in the log, not
 * as C++ exceptions.
 */
#include <gtest/gtest.h>

#include "engine/serial/object_description.h"
#include "host/lua/lua_component.h"
#include "host/lua/lua_component_types.h"
#include "host/lua/lua_event_trigger.h"
#include "host/lua/reference_container.h"
#include "lua_host_fixture.h"

namespace vorlan::testing {
namespace {

// Lua types whose functions record "<name>:<event>" (name = the table's `label` string).
constexpr const char* kTypes = R"(
local function recorder(event) return function(self, ...) rec((self.label or '?') .. ':' .. event) end end
Types.Logger = {
  Awake = recorder('Awake'), Start = recorder('Start'), OnEnable = recorder('OnEnable'),
  OnDisable = recorder('OnDisable'), OnDestroy = recorder('OnDestroy'),
  Update = function(self, dt) rec((self.label or '?') .. string.format(':Update %.2f', dt)) end,
  UpdatePerSecond = recorder('UpdatePerSecond'),
}
Types.Plain = {}
Types.Receiver = {
  OnHit = function(self, arg) rec(self.label .. ':OnHit ' .. math.type(arg) .. ' ' .. tostring(arg)) end,
  OnNothing = function(self, ...) rec(self.label .. ':OnNothing ' .. select('#', ...)) end,
  OnText = function(self, arg) rec(self.label .. ':OnText ' .. type(arg) .. ' ' .. arg) end,
  Raise = function(self) error('raised in a message') end,
}
)";

// A C++ receiver of the same messages, next to the Lua one.
struct HitCounter : engine::Behaviour {
  std::vector<std::string> got;
  // Takes a float, so an integer argument is converted on the way: 7 is recorded as "hit
  // 7.000000", with the six decimals of std::to_string.
  void OnHit(float v) { got.push_back("hit " + std::to_string(v)); }
  void OnNothing() { got.push_back("nothing"); }
  std::string_view TypeName() const override { return "HitCounter"; }
};

class LuaComponentTest : public LuaHostTest {
 protected:
  // The type tables are loaded in the constructor, so they exist before a test body creates a
  // manager or a component.
  LuaComponentTest() { env->DoString(kTypes, "=types"); }

  // A component configured before its object becomes active (so before its creation step).
  LuaComponent* AddLuaComponent(const std::string& objectName, const std::string& type, const std::string& label,
                                bool activate = true) {
    auto* object = engine::SceneObject::Create(objectName);
    object->SetActive(false);
    auto* component = object->AddComponent<LuaComponent>();
    component->m_type = type;
    component->m_strings = std::vector<LuaComponent::String>{{"label", label}};
    // Activation runs the creation step, which reads the type and strings set above. With activate
    // false the component is returned configured but not yet initialised.
    if (activate) object->SetActive(true);
    return component;
  }
};

TEST_F(LuaComponentTest, LifeCycleMapsToTableFunctions) {
  LuaManager* manager = CreateInitializedManager();
  ClearCalls();
  LuaComponent* c = AddLuaComponent("A", "Logger", "a");
  // Activation runs Awake and OnEnable at once. Start waits for the next frame, where it comes
  // before the first Update.
  EXPECT_EQ(Calls(), "a:Awake,a:OnEnable");
  EXPECT_EQ(manager->updateCount(), 1u);
  EXPECT_EQ(manager->updatePerSecondCount(), 1u);
  ClearCalls();
  Frame(0.25);
  EXPECT_EQ(Calls(), "a:Start,LuaUpdate 0.2500,a:Update 0.25,a:UpdatePerSecond,LuaLateUpdate");
  ClearCalls();
  // Destruction is deferred to the end of the frame: the object still gets one Update, and
  // OnDisable and OnDestroy follow LuaLateUpdate. The per-second update ran in the first frame and
  // is not due again after another 0.25 seconds.
  engine::Object::Destroy(&c->sceneObject());
  Frame(0.25);
  EXPECT_EQ(Calls(), "LuaUpdate 0.2500,a:Update 0.25,LuaLateUpdate,a:OnDisable,a:OnDestroy");
  EXPECT_EQ(manager->updateCount(), 0u);
  EXPECT_EQ(manager->updatePerSecondCount(), 0u);
}

TEST_F(LuaComponentTest, TableGetsTheSceneObjectAndStrings) {
  CreateInitializedManager();
  LuaComponent* c = AddLuaComponent("Holder", "Plain", "p");
  lua::LuaTable table = c->GetLuaTable();
  ASSERT_TRUE(table.valid());
  env->SetGlobal("t", table);
  // Besides the configured strings, the table receives go, the scene object that holds the
  // component, and typeName, the Lua type it was built from.
  EXPECT_EQ(Eval<std::string>("t.go.name"), "Holder");
  EXPECT_EQ(Eval<std::string>("t.label"), "p");
  EXPECT_EQ(Eval<std::string>("t.typeName"), "Plain");
}

TEST_F(LuaComponentTest, SendMessageReachesTableFunctionsWithEachArgumentKind) {
  // The C++ receiver needs its handlers registered by message name, while the Lua one is found
  // through the functions in its table. OnText is not registered here, so the counter ends with
  // three entries against four on the Lua side.
  engine::Messages::Register<HitCounter>("OnHit", &HitCounter::OnHit);
  engine::Messages::Register<HitCounter>("OnNothing", &HitCounter::OnNothing);
  CreateInitializedManager();
  LuaComponent* c = AddLuaComponent("R", "Receiver", "r");
  auto* counter = c->sceneObject().AddComponent<HitCounter>();
  ClearCalls();
  engine::SceneObject& go = c->sceneObject();
  // The Lua side keeps the kind of the argument: an int32 arrives as an integer and a float as a
  // float, which math.type tells apart.
  go.SendMessage("OnHit", std::int32_t{7});
  go.SendMessage("OnHit", 0.5f);
  go.SendMessage("OnNothing");
  go.SendMessage("OnText", std::string_view("coin"));
  // A message without a receiver is dropped quietly and adds nothing to either list.
  go.SendMessage("NobodyHasThis", std::int32_t{1});
  EXPECT_EQ(Calls(), "r:OnHit integer 7,r:OnHit float 0.5,r:OnNothing 0,r:OnText string coin");
  EXPECT_EQ(counter->got, (std::vector<std::string>{"hit 7.000000", "hit 0.500000", "nothing"}));
  // A raising function is logged; the send returns and the next one still arrives.
  go.SendMessage("Raise");
  EXPECT_TRUE(log.Has("raised in a message"));
  ClearCalls();
  go.SendMessage("OnNothing");
  EXPECT_EQ(Calls(), "r:OnNothing 0");
}

TEST_F(LuaComponentTest, EmptyTypeIsReportedAndStaysUninitialised) {
  CreateInitializedManager();
  LuaComponent* c = AddLuaComponent("Nameless", "", "x");
  // Without a type there is no table to build, so the component stays uninitialised and the log
  // names its object.
  EXPECT_FALSE(c->initialized());
  EXPECT_FALSE(c->GetLuaTable().valid());
  EXPECT_TRUE(log.Has("[Others]lua type is not specified on Nameless (LuaComponent)"));
}

TEST_F(LuaComponentTest, ComponentCreatedBeforeTheManagerIsInitialisedLater) {
  // The manager exists but has not been given an environment, so activating the component cannot
  // initialise it.
  LuaManager* manager = CreateManager();
  LuaComponent* early = AddLuaComponent("Early", "Logger", "early");
  EXPECT_FALSE(early->initialized());
  EXPECT_EQ(manager->updateCount(), 0u);  // missed its registration at enabling
  manager->Initialize(env);
  // Drops what the manager's start-up recorded, so the empty list below speaks for the calls after
  // this point.
  ClearCalls();
  EXPECT_TRUE(early->GetLuaTable().valid());
  EXPECT_TRUE(early->initialized());
  EXPECT_EQ(Calls(), "");  // no Awake, no Start for a late initialisation
}

TEST_F(LuaComponentTest, ReferencedComponentIsInitialisedFirstEvenWhenInactive) {
  CreateInitializedManager();
  // Left inactive, so its creation step has not run and the reference alone must get it
  // initialised.
  LuaComponent* target = AddLuaComponent("Target", "Plain", "target", /*activate=*/false);
  auto* other = engine::SceneObject::Create("Other");
  ClearCalls();
  auto* referrer = engine::SceneObject::Create("Referrer");
  referrer->SetActive(false);
  auto* c = referrer->AddComponent<LuaComponent>();
  c->m_type = "Plain";
  // Three kinds of reference: a Lua component, a plain scene object and a null. They become the
  // component's table, the object itself and nil.
  c->m_objectReference = {{"target", target}, {"other", other}, {"missing", nullptr}};
  referrer->SetActive(true);
  EXPECT_TRUE(target->initialized());
  env->SetGlobal("t", c->GetLuaTable());
  EXPECT_TRUE(Eval<bool>("t.target.label == 'target'"));  // the component's table, not the component
  EXPECT_EQ(Eval<std::string>("t.other.name"), "Other");
  EXPECT_TRUE(Eval<bool>("t.missing == nil"));
}

TEST_F(LuaComponentTest, ContainerMarkedForLuaIsFlattened) {
  CreateInitializedManager();
  auto* a = engine::SceneObject::Create("ObjA");
  auto* b = engine::SceneObject::Create("ObjB");
  auto* holder = engine::SceneObject::Create("Refs");
  auto* flat = holder->AddComponent<ReferenceContainer>();
  // This flag makes the container's entries go into the component's table one by one, in place of
  // the container. The second container leaves it unset and is handed over as an object.
  flat->IsNeedSetValueToLua = true;
  flat->m_objectReference = {{"first", a}, {"second", b}};
  auto* keptWhole = holder->AddComponent<ReferenceContainer>();
  keptWhole->m_objectReference = {{"inside", a}};

  auto* object = engine::SceneObject::Create("User");
  object->SetActive(false);
  auto* c = object->AddComponent<LuaComponent>();
  c->m_type = "Plain";
  // Entries apply in order. Flattening refs sets first to ObjA and second to ObjB; the last entry
  // then sets first to ObjB. Moving it ahead of refs would change the result.
  c->m_objectReference = {{"refs", flat}, {"whole", keptWhole}, {"first", b}};
  object->SetActive(true);
  env->SetGlobal("t", c->GetLuaTable());
  // The name of a flattened container is not set in the table; its contents take its place.
  EXPECT_TRUE(Eval<bool>("t.refs == nil"));
  EXPECT_EQ(Eval<std::string>("t.second.name"), "ObjB");
  EXPECT_EQ(Eval<std::string>("t.first.name"), "ObjB");  // a later entry of the same name wins
  EXPECT_EQ(Eval<std::string>("t.whole.typeName"), "ReferenceContainer");
  EXPECT_EQ(Eval<std::string>("t.whole:GetObjRefByName('inside').name"), "ObjA");
}

TEST_F(LuaComponentTest, EnableDisableEnableLeavesOneRegistration) {
  LuaManager* manager = CreateInitializedManager();
  LuaComponent* c = AddLuaComponent("Toggled", "Logger", "t");
  // Disabling removes the registration and enabling adds it back, so the count goes 1, 0, 1. A
  // second entry would run Update twice in a frame.
  c->SetEnabled(false);
  EXPECT_EQ(manager->updateCount(), 0u);
  c->SetEnabled(true);
  EXPECT_EQ(manager->updateCount(), 1u);
  EXPECT_EQ(manager->updatePerSecondCount(), 1u);
  ClearCalls();
  Frame(0.1);
  // The space after Update keeps a recorded 't:UpdatePerSecond' from being counted.
  EXPECT_EQ(Eval<int>("count('t:Update ')"), 1) << Calls();
}

TEST_F(LuaComponentTest, SetStringsWithANewNameLeavesTheTableAlone) {
  CreateInitializedManager();
  LuaComponent* c = AddLuaComponent("S", "Plain", "old");
  env->SetGlobal("t", c->GetLuaTable());
  // The name label is already configured, so the live table changes too. The name extra is new: it
  // is appended to m_strings, giving two entries, but does not appear in the table.
  c->SetStrings("label", "new");
  c->SetStrings("extra", "value");
  EXPECT_EQ(Eval<std::string>("t.label"), "new");
  EXPECT_TRUE(Eval<bool>("t.extra == nil"));
  ASSERT_EQ(c->m_strings->size(), 2u);
  EXPECT_EQ((*c->m_strings)[1].name, "extra");
  // This path also reaches the live table, as the next line reads the new text back from Lua.
  c->SetValueForName("label", "via value");
  EXPECT_EQ(Eval<std::string>("t.label"), "via value");
}

TEST_F(LuaComponentTest, DisposedComponentLogsEachFrameAndIsNotInitialisedAgain) {
  LuaManager* manager = CreateInitializedManager();
  LuaComponent* c = AddLuaComponent("D", "Logger", "d");
  // Disposal drops the table but keeps the initialized flag, so asking for the table afterwards
  // does not build a second one.
  c->LuaDispose();
  EXPECT_TRUE(c->initialized());
  EXPECT_FALSE(c->GetLuaTable().valid());
  EXPECT_EQ(manager->updateCount(), 1u);  // still registered
  Frame();
  Frame();
  // The component is still registered and has no table, so the two frames above give exactly two
  // messages.
  EXPECT_EQ(log.Count("[Others]LuaTable is null Logger"), 2);
}

TEST_F(LuaComponentTest, ManagerShutdownDisposesComponentsAndClearsTriggers) {
  LuaManager* manager = CreateInitializedManager();
  LuaComponent* c = AddLuaComponent("C", "Logger", "c");
  auto* trigger = engine::SceneObject::Create("T")->AddComponent<LuaEventTrigger>();
  env->SetGlobal("trigger", trigger);
  // Stores a Lua function in a C++ field of the trigger, a reference that the manager's shutdown
  // has to release as well.
  env->DoString("trigger.OnLuaPointerDown = function() end", "=test");
  ASSERT_TRUE(trigger->OnLuaPointerDown.valid());
  ClearCalls();
  // Disabling the manager shuts Lua down. The component's OnDestroy runs before LuaDestroy, so its
  // script can still clean up while the rest is in place, and no OnDisable is recorded.
  manager->SetEnabled(false);
  EXPECT_EQ(Calls(), "c:OnDestroy,LuaDestroy");
  EXPECT_FALSE(c->GetLuaTable().valid());
  EXPECT_FALSE(trigger->OnLuaPointerDown.valid());
  EXPECT_FALSE(manager->Initialized());
}

TEST_F(LuaComponentTest, ReferenceBackToItselfIsLoggedAsACycle) {
  CreateInitializedManager();
  auto* object = engine::SceneObject::Create("Loop");
  object->SetActive(false);
  auto* a = object->AddComponent<LuaComponent>();
  a->m_type = "Plain";
  // Created on an active object, so its creation step passes while the type is still empty. It is
  // initialised later, when a refers to it.
  auto* b = engine::SceneObject::Create("Other")->AddComponent<LuaComponent>();
  b->m_type = "Plain";
  b->m_objectReference = {{"back", a}};
  // Two cycles at once: a names itself directly, and a leads to b, which leads back to a.
  a->m_objectReference = {{"me", a}, {"other", b}};
  object->SetActive(true);
  EXPECT_TRUE(a->initialized());
  EXPECT_TRUE(log.Has("[Others]LuaComponent reference cycle: 'me' of Loop (Plain) leads back to Loop (Plain)"));
  EXPECT_TRUE(log.Has("'back' of Other (Plain) leads back to Loop (Plain)"));
  env->SetGlobal("t", a->GetLuaTable());
  // The links that close a cycle are left nil, and everything else in both tables is filled in as
  // usual.
  EXPECT_TRUE(Eval<bool>("t.me == nil and t.other.back == nil and t.other.typeName == 'Plain'"));
}

// Content builds Lua components with injected references: a reference may name a component of
// another object, and a container marked for Lua is flattened into the table.
TEST_F(LuaComponentTest, SceneDescriptionInjectsReferencesAndFlattensAContainer) {
  // The description gives component types as text, so they are registered before it is parsed and
  // loaded.
  RegisterLuaComponents();
  CreateInitializedManager();
  auto scene = engine::SceneDescription::Parse(R"({"name": "Described", "objects": [
      {"id": "hero", "name": "Hero", "components": [{"type": "LuaComponent", "fields": {
        "m_type": "Plain",
        "m_strings": [{"name": "label", "value": "hero"}],
        "m_objectReference": [
          {"name": "buddy", "value": {"ref": "buddy", "component": "LuaComponent"}},
          {"name": "buddyObject", "value": {"ref": "buddy"}},
          {"name": "flat", "value": {"ref": "box", "component": "ReferenceContainer"}},
          {"name": "nothing", "value": null}]}}]},
      {"id": "buddy", "name": "Buddy", "components": [{"type": "LuaComponent", "fields": {
        "m_type": "Plain", "m_strings": [{"name": "label", "value": "buddy"}]}}]},
      {"id": "box", "name": "Box", "components": [
        {"type": "ReferenceContainer", "fields": {"IsNeedSetValueToLua": true,
          "m_objectReference": [{"name": "trigger", "value": {"ref": "box", "component": "LuaEventTrigger"}}]}},
        {"type": "LuaEventTrigger"}]}]})",
                                               "described");
  ASSERT_TRUE(scene);
  engine::LoadSceneAsync(scene, engine::LoadSceneMode::Additive);
  // The scene loads asynchronously, so a frame must run before its objects can be found.
  Frame();
  auto* hero = engine::SceneObject::Find("Hero");
  ASSERT_NE(hero, nullptr);
  env->SetGlobal("t", hero->GetComponent<LuaComponent>()->GetLuaTable());
  // A reference that names a component yields that component's table, with its label. The same
  // object referenced without a component yields the scene object, with its name. Both point to an
  // object listed after the one that uses it.
  EXPECT_TRUE(Eval<bool>("t.label == 'hero' and t.buddy.label == 'buddy' and t.buddyObject.name == 'Buddy'"));
  EXPECT_TRUE(Eval<bool>("t.flat == nil and t.nothing == nil and t.trigger.m_bPressed == false"));
  // The explicit null in the description is a valid reference and must not be logged as a bad
  // value.
  EXPECT_FALSE(log.Has("[Serial] bad value"));
}

TEST_F(LuaComponentTest, CallRunsANamedFunctionWithTheTable) {
  CreateInitializedManager();
  // The type is added after the manager has been initialised, which works because the component
  // looks it up when it is created.
  env->DoString("Types.Pooled = {ReinitFromPool = function(self) rec('reinit ' .. self.label) end}", "=test");
  LuaComponent* c = AddLuaComponent("P", "Pooled", "p");
  ClearCalls();
  c->Call("ReinitFromPool");
  // Calling a function that the table does not have does nothing and raises nothing.
  c->Call("Absent");
  EXPECT_EQ(Calls(), "reinit p");
}

class LuaEventTriggerTest : public LuaHostTest {
 protected:
  // No manager is created here: the trigger is exposed as a global and its callbacks are set
  // straight from Lua. The drag callback also records whether trigger.current is set while it
  // runs.
  LuaEventTriggerTest() {
    trigger = engine::SceneObject::Create("Button")->AddComponent<LuaEventTrigger>();
    env->SetGlobal("trigger", trigger);
    env->DoString(R"(
      trigger.OnLuaPointerDown = function(e) rec('down ' .. e.pointerId) end
      trigger.OnLuaPointerUp = function(e) rec('up ' .. e.pointerId) end
      trigger.OnLuaPointerClick = function(e) rec('click ' .. e.pointerId) end
      trigger.OnLuaDrag = function(x, y, dx, dy)
        rec(string.format('drag %g %g %g %g current=%s', x, y, dx, dy, tostring(trigger.current ~= nil)))
      end
      trigger.OnLuaScroll = function(e) rec('scroll ' .. e.pointerId) end
    )",
                  "=test");
  }
  // The returned shared pointer is the owner of the event. The test keeps it alive for as long as
  // the trigger and Lua should be able to reach the event.
  static std::shared_ptr<PointerEventData> Event(int id, float x = 0, float y = 0, float dx = 0, float dy = 0) {
    auto e = std::make_shared<PointerEventData>();
    e->pointerId = id;
    e->position = {x, y};
    e->delta = {dx, dy};
    return e;
  }
  LuaEventTrigger* trigger = nullptr;
};

TEST_F(LuaEventTriggerTest, SecondFingerIsIgnoredUntilTheFirstIsUp) {
  auto first = Event(1);
  auto second = Event(2);
  // Pointer 1 takes the trigger. The down, drag, click and up of pointer 2 are then dropped, and
  // even its up does not free the trigger. After pointer 1 is up, the next down of pointer 2 is
  // accepted and its id stored.
  trigger->OnPointerDown(first);
  trigger->OnPointerDown(second);
  trigger->OnDrag(second);
  trigger->OnPointerClick(second);
  trigger->OnPointerUp(second);
  trigger->OnScroll(second);  // scroll goes through for any pointer
  trigger->OnPointerUp(first);
  trigger->OnPointerDown(second);
  EXPECT_EQ(Calls(), "down 1,scroll 2,up 1,down 2");
  EXPECT_EQ(trigger->m_pointerId, 2);
}

TEST_F(LuaEventTriggerTest, DragSetsCurrentOnlyDuringTheCallback) {
  auto e = Event(0, 10, 20, 1.5f, -2);
  trigger->OnPointerDown(e);
  trigger->OnDrag(e);
  // The event e is still alive here, so an expired pointer means that current was cleared after
  // the callback, not that its event was freed.
  EXPECT_TRUE(trigger->current().object.expired());
  EXPECT_EQ(Calls(), "down 0,drag 10 20 1.5 -2 current=true");
  // Scripts can read current but not assign it.
  EXPECT_THROW(env->DoString("trigger.current = nil", "=test"), lua::LuaError);
}

// Lua holds weak handles: it writes the live event during dispatch, and a kept event reads as
// null once the event system has dropped it.
TEST_F(LuaEventTriggerTest, KeptEventReadsAsNullAfterItsOwnerDropsIt) {
  env->DoString(R"(
    trigger.OnLuaPointerDown = function(e) kept = e; e.pointerId = 7 end
  )",
                "=test");
  auto e = Event(0);
  trigger->OnPointerDown(e);
  // The callback wrote 7 through its handle, and the value shows up in the C++ event, so Lua works
  // on the event itself and not on a copy.
  EXPECT_EQ(e->pointerId, 7);
  EXPECT_TRUE(Eval<bool>("kept.pointerId == 7 and not kept:IsNull()"));
  // Releases the last owner. The handle kept by Lua does not prolong the event's life, so from
  // here on it reads as null and using a field raises.
  e.reset();
  EXPECT_TRUE(Eval<bool>("IsNull(kept) and tostring(kept) == 'null'"));
  EXPECT_THROW(env->DoString("local _ = kept.pointerId", "=test"), lua::LuaError);
  // Collects the handle after its event is gone, so its cleanup must cope with a dead object.
  env->DoString("kept = nil; collectgarbage()", "=test");
}

TEST_F(LuaEventTriggerTest, UpWithoutDownWarnsAndIsForwarded) {
  auto e = Event(0);
  // An up with no down before it is odd enough to warn about, but the Lua callback still receives
  // it.
  trigger->OnPointerUp(e);
  EXPECT_TRUE(log.Has("[Others][LuaEventTrigger]should not happen"));
  EXPECT_EQ(Calls(), "up 0");
  // The exit of pointer 0 is logged with its id, while that of pointer 3 is logged as returned.
  trigger->OnPointerExit(e);
  auto other = Event(3);
  trigger->OnPointerExit(other);
  EXPECT_TRUE(log.Has("LuaEventTrigger OnPointerExit 0"));
  EXPECT_TRUE(log.Has("LuaEventTrigger OnPointerExit returned 3"));
}

TEST_F(LuaEventTriggerTest, ErrorInACallbackIsLogged) {
  env->DoString("trigger.OnLuaPointerClick = function() error('click failed') end", "=test");
  auto e = Event(0);
  // The error must stop inside this call: it is logged, and an exception reaching the caller would
  // fail the test.
  trigger->OnPointerClick(e);
  EXPECT_TRUE(log.Has("click failed"));
}

}  // namespace
}  // namespace vorlan::testing
