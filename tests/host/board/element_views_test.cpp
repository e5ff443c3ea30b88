/*
 * Tests the parts that bring board elements to life: keyframe animations with events, effects
 * played from a pool, and an audit of texture sizes. Animations are read from JSON or come with a
 * prefab, and advance by the time given to Frame, so the tests pick steps that land exactly on
 * keys and events. Effects load asynchronously, which is why those tests wait with RunUntil before
 * looking at an entry. The audit compares texture pixels with pixels on screen and repeats on real
 * time.
 */
#include <rapidjson/document.h>

#include "board_fixture.h"
#include "engine/core/message.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/render/screen.h"
#include "host/board/element_animation.h"
#include "host/board/element_effect_player.h"
#include "host/board/element_root.h"
#include "host/boot/project_config.h"
#include "host/platform/platform_interface.h"

namespace vorlan {
namespace {

using engine::SceneObject;

// Records the animation events it receives; "Chain" starts another animation from inside one.
struct EventSink : engine::Behaviour {
  // Kept in the order of arrival, as text, so that one comparison checks the order, the handler
  // and the value together.
  std::vector<std::string> got;
  ElementAnimation* player = nullptr;
  std::shared_ptr<const ElementAnimationData> chained;
  void OnInt(int v) { got.push_back("int " + std::to_string(v)); }
  void OnFloat(float v) { got.push_back("float " + std::to_string(v)); }
  void OnString(std::string_view v) { got.push_back("string " + std::string(v)); }
  void Chain() {
    got.push_back("chain");
    // Calls back into the player while it is still sending this event, so the list of running
    // animations changes in the middle of its own update.
    player->Play(&sceneObject(), chained);
  }
};

std::shared_ptr<ElementAnimationData> Data(const char* json, const char* name) {
  rapidjson::Document doc;
  doc.Parse(json);
  std::string error;
  auto data = ReadElementAnimationData(doc, &error);
  // EXPECT rather than ASSERT, because ASSERT needs a function returning void. The reader's
  // message is printed if the data is refused.
  EXPECT_TRUE(data) << error;
  // The name is set here because PlayAnimation looks an animation up by it.
  if (data) data->name = name;
  return data;
}

class ElementViewsTest : public testing::BoardTest {
 protected:
  // Events name their receiver method by string, so the handlers are registered once, before the
  // first test of the suite. "Nobody" is deliberately left out.
  static void SetUpTestSuite() {
    engine::Messages::Register<EventSink>("OnInt", &EventSink::OnInt);
    engine::Messages::Register<EventSink>("OnFloat", &EventSink::OnFloat);
    engine::Messages::Register<EventSink>("OnString", &EventSink::OnString);
    engine::Messages::Register<EventSink>("Chain", &EventSink::Chain);
  }
};

TEST_F(ElementViewsTest, AnimationsDriveChildrenAndSendEventsInTheirWindows) {
  auto pop = Data(R"({"animation": [
      {"path": "icon", "property": "m_LocalScale.y", "curve": [{"time": 0, "value": 1}, {"time": 0.5, "value": 2}]},
      {"path": "missing", "property": "m_LocalScale.x", "curve": [{"time": 0, "value": 9}, {"time": 0.5, "value": 9}]},
      {"path": "icon", "property": "m_Color.a", "curve": [{"time": 0, "value": 0}, {"time": 0.25, "value": 1}]}],
     "events": [{"func": "OnInt", "time": 0, "iParameter": 1}, {"func": "OnFloat", "time": 0.25, "fParameter": 0.5},
                {"func": "OnString", "time": 0.5, "strParameter": "end", "iParameter": 4},
                {"func": "Nobody", "time": 0.3}]})",
                  "Pop");
  // The length is the time of the latest key, here 0.5; the colour curve ends earlier, at 0.25.
  EXPECT_FLOAT_EQ(pop->length, 0.5f);
  SceneObject* element = SceneObject::Create("element");
  SceneObject* icon = SceneObject::Create("icon");
  icon->transform().SetParent(&element->transform());
  auto* sprite = icon->AddComponent<engine::SpriteRenderer>();
  auto* sink = element->AddComponent<EventSink>();
  auto* anim = SceneObject::Create("views")->AddComponent<ElementAnimation>();
  anim->animations = {pop};
  // An unknown name starts nothing and leaves no entry behind.
  anim->PlayAnimation(element, "Other");
  EXPECT_FALSE(anim->IsPlaying(element));
  anim->PlayAnimation(element, "Pop");
  EXPECT_TRUE(anim->IsPlaying(element));
  Frame(0.125);
  EXPECT_TRUE(sink->got.empty());  // the event at 0 never fires
  // A quarter of the way through, the smooth curve gives 3 x 0.25^2 - 2 x 0.25^3 = 0.15625 above
  // the first key's 1; a straight line would give 1.25.
  EXPECT_NEAR(icon->transform().localScale().y, 1.15625f, 1e-5f);
  EXPECT_EQ(icon->transform().localScale().x, 1.0f);  // the missing child's channel is skipped
  Frame(0.125);
  EXPECT_FLOAT_EQ(sprite->color.a, 1.0f);
  Frame(0.25);  // ends at exactly the length
  // An event fires when its time lies after the previous position and not after the new one: 0.25
  // and 0.5 are both reached exactly, while 0 is never "after" the start. "Nobody" at 0.3 passes
  // without a trace.
  EXPECT_EQ(sink->got, (std::vector<std::string>{"float 0.500000", "string end"}));
  EXPECT_EQ(icon->transform().localScale().y, 2.0f);
  EXPECT_FALSE(anim->IsPlaying(element));

  // A receiver starting an animation: it runs from the next frame; a destroyed object ends its entry.
  sink->player = anim;
  sink->chained = pop;
  sink->got.clear();
  // Play takes the data itself, so this one need not be listed in animations. Its event sits on
  // the last key, so Chain runs in the very step that ends the animation.
  anim->Play(element, Data(R"({"animation": [{"path": "", "property": "m_LocalPosition.x",
      "curve": [{"time": 0, "value": 0}, {"time": 0.1, "value": 1}]}], "events": [{"func": "Chain", "time": 0.1}]})", "Chain"));
  Frame(0.1);
  EXPECT_EQ(sink->got, (std::vector<std::string>{"chain"}));
  // The finished entry is gone, and removing it must not take along the one just added for the
  // same object.
  EXPECT_EQ(anim->playingCount(), 1u);  // the chained one
  // Destroy takes effect at the end of a frame, so the player still meets the object once more.
  engine::Object::Destroy(element);
  Frames(2, 0.1);  // gone at the end of the first frame; the entry ends on the next
  EXPECT_EQ(anim->playingCount(), 0u);
}

TEST_F(ElementViewsTest, TemplateAssetFieldsAreLoadedBeforeInstantiation) {
  auto place = engine::ContentSystem::Instantiate("Assets/Elements/Animated.prefab", nullptr, {}, {});
  ASSERT_TRUE(RunUntil([&] { return place.IsDone(); }));
  ASSERT_EQ(place.Status(), engine::OperationStatus::Succeeded) << place.Error();
  SceneObject* element = place.Result().Get();
  auto* anim = element->GetComponent<ElementAnimation>();
  ASSERT_EQ(anim->animations.size(), 1u);
  // The asset named by the prefab is already there when the instance is handed out, with no
  // further waiting.
  ASSERT_TRUE(anim->animations[0]);
  EXPECT_FLOAT_EQ(anim->animations[0]->length, 0.5f);
  anim->PlayAnimation(element, "Pop");
  Frames(2, 0.25);
  // Two steps of 0.25 s make up the whole length, so the scale stands at the last key.
  EXPECT_FLOAT_EQ(element->transform().localScale().x, 2.0f);
  EXPECT_TRUE(engine::ContentSystem::ReleaseInstance(element));

  // An address that loads nothing: a warning, the field refused, the object still placed.
  auto broken = engine::ContentSystem::Instantiate("Assets/Elements/Broken.prefab", nullptr, {}, {});
  ASSERT_TRUE(RunUntil([&] { return broken.IsDone(); }));
  ASSERT_EQ(broken.Status(), engine::OperationStatus::Succeeded);
  EXPECT_TRUE(broken.Result()->GetComponent<ElementAnimation>()->animations.empty());
  EXPECT_TRUE(log.Has("[Content] asset Assets/Anim/None.asset of Broken did not load"));
  EXPECT_TRUE(log.Has("[Serial] bad value for ElementAnimation.animations"));
}

class EffectsTest : public testing::BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    SceneObject* object = SceneObject::Create("effects");
    effects = object->AddComponent<ElementEffectPlayer>();
    for (int i = 0; i < 6; ++i)
      effects->effectAssets.push_back(std::make_shared<engine::AssetReference>("guid-fx" + std::to_string(i)));
    for (int i = 0; i < 3; ++i) {
      SceneObject* parent = SceneObject::Create("parent" + std::to_string(i));
      // Three parents and six assets, so that an index can run past either list separately.
      effects->EffectParents.push_back(&parent->transform());
    }
  }
  ElementEffectPlayer* effects = nullptr;
};

TEST_F(EffectsTest, PlayEffectPicksAssetAndParentFromTheIndexAndExpiresWhenParticlesStop) {
  EXPECT_EQ(effects->PlayEffect(-5), -1);
  EXPECT_EQ(effects->PlayEffect(6), -1);    // no asset 6
  EXPECT_EQ(effects->PlayEffect(305), -1);  // no parent 3
  // The index holds the parent in its hundreds and the asset in the rest: 205 is parent 2 and
  // asset 5. Neither part wraps here, which is why 6 and 305 are refused above.
  const int id = effects->PlayEffect(205);
  EXPECT_EQ(id, ElementEffectPlayer::lastId());
  ASSERT_TRUE(RunUntil([&] { return effects->particles().front().loaded; }));
  // This reference points into the player's list and must not be used once the entry expires
  // further down.
  const auto& entry = effects->particles().front();
  EXPECT_EQ(entry.go->name(), "Fx5");
  EXPECT_EQ(entry.trans->parent(), effects->EffectParents[2].Get());
  ASSERT_TRUE(entry.particle);
  EXPECT_TRUE(entry.particle->isPlaying());
  effects->ShowEffectsOfParent(-1, false);  // nothing
  // Unlike PlayEffect, this call wraps the parent index.
  effects->ShowEffectsOfParent(5, false);   // 5 % 3 = parent 2
  EXPECT_FALSE(entry.go->activeSelf());
  effects->ShowEffectsOfParent(2, true);
  // 0.2 s of emission, then 0.3 s of life: gone after about half a second.
  ASSERT_TRUE(RunUntil([&] { return effects->particles().empty(); }, 0.05));
  // The expired object went back to the pool under its asset key rather than being destroyed.
  EXPECT_EQ(pool->PooledCount("guid-fx5"), 1u);
}

TEST_F(EffectsTest, TimersStopsWhileLoadingAndMissingParents) {
  ResConfig plain{"plain", std::make_shared<engine::AssetReference>("guid-plain")};
  std::vector<std::string> calls;
  // The object may be null, and that case is recorded by a word so that it can be compared like a
  // name.
  auto record = [&](SceneObject* go) { calls.push_back(go ? go->name() : "nothing"); };
  // Stopped while loading: recycled when the load ends, the callback gets nothing.
  const int stopped = effects->PlayEffectWithResConfig(plain, 1, 1.0f, record);
  // The load cannot be called back, so the stop is remembered and carried out when the object
  // arrives.
  effects->StopEffect(stopped);
  ASSERT_TRUE(RunUntil([&] { return !calls.empty(); }));
  EXPECT_EQ(calls.back(), "nothing");
  EXPECT_EQ(pool->PooledCount("guid-plain"), 1u);
  // A timer of 0.5 s; a plain effect with no timer lasts until stopped.
  const int timed = effects->PlayEffectWithResConfig(plain, 4, 0.5f, record);  // parent 4 % 3
  const int lasting = effects->PlayEffectWithResConfig(plain, 0, 0.0f, record);
  // One call from the stopped effect and two from these loads.
  ASSERT_TRUE(RunUntil([&] { return calls.size() == 3; }));
  EXPECT_EQ(calls[1], "Plain");
  EXPECT_EQ(effects->particles().size(), 2u);
  // After 0.4 s both effects remain; the next step reaches 0.5 s and ends the timed one.
  Frames(4, 0.1);
  EXPECT_EQ(effects->particles().size(), 2u);
  Frame(0.1);
  ASSERT_EQ(effects->particles().size(), 1u);
  EXPECT_EQ(effects->particles()[0].id, lasting);
  EXPECT_NE(timed, lasting);
  // Once loaded, an effect is removed within the call, with no frame needed.
  effects->StopEffect(lasting);
  EXPECT_TRUE(effects->particles().empty());
  // A failed load: error line, removed, callback with nothing.
  ResConfig missing{"missing", std::make_shared<engine::AssetReference>("guid-none")};
  calls.clear();
  effects->PlayEffectWithResConfig(missing, 0, 1.0f, record);
  ASSERT_TRUE(RunUntil([&] { return !calls.empty(); }));
  EXPECT_EQ(calls, (std::vector<std::string>{"nothing"}));
  EXPECT_TRUE(log.Has("[Others]Can not load effect of guid-none"));
  EXPECT_TRUE(effects->particles().empty());
  // No parents or a negative parent index: -1, an error and the callback with nothing.
  calls.clear();
  // Refusals call back before returning, so no frame is run here.
  EXPECT_EQ(effects->PlayEffectWithResConfig(plain, -1, 1.0f, record), -1);
  effects->EffectParents.clear();
  EXPECT_EQ(effects->PlayEffectWithResConfig(plain, 0, 1.0f, record), -1);
  // With no parents there is nothing to wrap the index around, so this has to return before taking
  // the remainder.
  effects->ShowEffectsOfParent(0, true);
  EXPECT_EQ(calls, (std::vector<std::string>{"nothing", "nothing"}));
  EXPECT_TRUE(effects->particles().empty());
}

class ElementRootTest : public testing::BoardTest {
 protected:
  void TearDown() override {
    // Test mode and resolution are global and would otherwise reach later tests.
    ProjectConfig::SetTestMode(false);
    engine::Screen::SetResolution(1280, 720);
    BoardTest::TearDown();
  }
};

TEST_F(ElementRootTest, AuditReportsOversizedTexturesAndRunsOnRealTime) {
  ProjectConfig::SetTestMode(true);
  engine::Screen::SetResolution(1000, 1000);
  SceneObject* camObject = SceneObject::Create("Camera");
  camObject->transform().SetPosition({0, 0, -10});
  auto* cam = camObject->AddComponent<engine::Camera>();  // 100 pixels per unit
  SceneObject* rootObject = SceneObject::Create("Root");
  auto* root = rootObject->AddComponent<ElementRoot>();
  root->m_cam = cam;
  SceneObject* board = SceneObject::Create("Board");
  board->transform().SetParent(&rootObject->transform());
  auto texture = engine::Texture2D::Create(200, 100);
  auto add = [&](const char* name, float ppu) {
    SceneObject* o = SceneObject::Create(name);
    o->transform().SetParent(&board->transform());
    auto* r = o->AddComponent<engine::SpriteRenderer>();
    r->sprite = engine::Sprite::Create(texture, {0, 0, 200, 100}, {0.5f, 0.5f});
    // The same 200 x 100 texture gets smaller on screen as this grows: 200 pixels per unit make it
    // 1 unit wide, which is 100 screen pixels.
    r->sprite->SetPixelsPerUnit(ppu);
    return r;
  };
  add("Exact", 100.0f);       // shown at 200 x 100: not reported
  add("Tile(1, 2)", 200.0f);  // shown at 100 x 50
  SceneObject* empty = SceneObject::Create("Empty");
  empty->transform().SetParent(&board->transform());
  // A renderer without a sprite must be logged and passed over, not end the audit.
  empty->AddComponent<engine::SpriteRenderer>();
  const std::string text = root->CheckRenderer();
  // Path, texture size, shown size, screen size and device, separated by semicolons. The object
  // name is cut at its bracket, so "Tile(1, 2)" is reported as "Tile".
  EXPECT_EQ(text, "/Root/Board/Tile;200;100;100;50;1000;1000;" + Tarrow::PlatformInterface::Instance().GetDeviceModel());
  EXPECT_TRUE(log.Has("********* Board Empty (0.00, 0.00) ******** newTextureV null"));

  // 0.25 s real frames at time scale 0.5: the first audit 3 real seconds in, on frame 13.
  player->SetTimeScale(0.5);
  // Counting from here keeps the direct call above out of the result.
  const int before = root->auditCount();
  int frame = 0;
  // On scaled time, 3 seconds would take 24 frames, still below the limit of 40, so a mix-up of
  // the clocks shows as a wrong frame number and not as an endless loop.
  while (root->auditCount() == before && frame < 40) {
    Frame(0.25);
    ++frame;
  }
  EXPECT_TRUE(root->Initialized());
  EXPECT_EQ(frame, 13);
  rootObject->SetActive(false);
  EXPECT_FALSE(root->Initialized());
}

}  // namespace
}  // namespace vorlan
