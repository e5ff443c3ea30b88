/*
 * Builds scene objects from JSON text and checks what arrives on their components. A small
 * behaviour is registered by name, so the descriptions can address its members as strings.
 * Templates are parsed once and then instantiated, while a scene description goes through the
 * asynchronous loader and needs a frame before its objects can be looked up. Registration has to
 * come before either, which the fixture's constructor takes care of.
 */
#include <gtest/gtest.h>

#include "engine/core/scene_object.h"
#include "engine/serial/component_registry.h"
#include "engine/serial/object_description.h"
#include "fixtures/engine_fixture.h"

using namespace engine;
using vorlan::testing::EngineTest;

namespace {

class Spinner : public Behaviour {
 public:
  float speed = 0;
  std::string label;
  glm::vec3 axis{0};
  std::vector<int> steps;
  Ref<SceneObject> target;
  Ref<Spinner> partner;
  float speedAtAwake = -1;

 protected:
  // The copy freezes the speed Awake sees: 2.5 shows the fields were filled first, 0 would mean
  // they came later, and -1 that Awake never ran.
  void Awake() override { speedAtAwake = speed; }
};

class SerialTest : public EngineTest {
 protected:
  SerialTest() {
    ComponentRegistry::Instance()
        .Add<Spinner>("Spinner")
        .Field("speed", &Spinner::speed)
        .Field("label", &Spinner::label)
        .Field("axis", &Spinner::axis)
        .Field("steps", &Spinner::steps)
        .Field("target", &Spinner::target)
        .Field("partner", &Spinner::partner);
  }
};

// The refs point at "hub", which appears later in the same text, so they can be resolved only once
// the children exist. "nope" and "Missing" are there to be logged and skipped.
constexpr const char* kTemplate = R"({
  "name": "Wheel",
  "root": {
    "id": "root", "name": "Wheel", "position": [1, 2, 3],
    "components": [{"type": "Spinner", "fields": {
      "speed": 2.5, "label": "big", "axis": [0, 0, 1], "steps": [1, 2, 3],
      "target": {"ref": "hub"}, "partner": {"ref": "hub"}, "nope": 1}}],
    "children": [
      {"id": "hub", "name": "Hub", "active": false, "components": [{"type": "Spinner", "fields": {"speed": 1}}]},
      {"name": "Rim", "components": [{"type": "Missing"}]}
    ]
  }
})";

TEST_F(SerialTest, TemplateInstantiatesWithFieldsAndReferencesBeforeAwake) {
  std::string error;
  auto t = ObjectTemplate::Parse(kTemplate, "wheel", &error);
  ASSERT_TRUE(t) << error;
  auto* parent = SceneObject::Create("Parent");
  SceneObject* wheel = t->Instantiate(&parent->transform());
  ASSERT_NE(wheel, nullptr);
  EXPECT_EQ(wheel->parent(), parent);
  EXPECT_EQ(wheel->transform().localPosition(), glm::vec3(1, 2, 3));
  auto* spinner = wheel->GetComponent<Spinner>();
  ASSERT_NE(spinner, nullptr);
  EXPECT_FLOAT_EQ(spinner->speedAtAwake, 2.5f);
  EXPECT_EQ(spinner->label, "big");
  EXPECT_EQ(spinner->axis, glm::vec3(0, 0, 1));
  EXPECT_EQ(spinner->steps, (std::vector<int>{1, 2, 3}));
  SceneObject* hub = wheel->transform().Find("Hub") ? &wheel->transform().Find("Hub")->sceneObject() : nullptr;
  ASSERT_NE(hub, nullptr);
  EXPECT_EQ(spinner->target.Get(), hub);
  // The same ref "hub" yields the object for target and its Spinner for partner; the member's type
  // decides.
  EXPECT_EQ(spinner->partner.Get(), hub->GetComponent<Spinner>());
  EXPECT_FALSE(hub->activeSelf());
  EXPECT_TRUE(log.Has("unknown component type Missing"));
  EXPECT_TRUE(log.Has("Spinner has no field nope"));

  // A second instance is independent of the first.
  SceneObject* second = t->Instantiate();
  // Its ref resolves within its own copy of the tree, not to the first hub.
  EXPECT_NE(second->GetComponent<Spinner>()->target.Get(), hub);
}

TEST_F(SerialTest, BadDescriptionsGiveClearErrors) {
  std::string error;
  EXPECT_FALSE(ObjectTemplate::Parse("{\"root\": 3}", "t", &error));
  EXPECT_NE(error.find("root"), std::string::npos);
  EXPECT_FALSE(SceneDescription::Parse("{\"objects\": [", "s", &error));
  EXPECT_NE(error.find("JSON error"), std::string::npos);
}

TEST_F(SerialTest, SceneDescriptionLoadsThroughTheSceneManager) {
  auto s = SceneDescription::Parse(R"({"name": "Init", "objects": [
      {"name": "A", "components": [{"type": "Spinner", "fields": {"speed": 4}}]},
      {"name": "B", "active": false}]})",
                                   "init");
  ASSERT_TRUE(s);
  Scene* loaded = nullptr;
  LoadSceneAsync(s, LoadSceneMode::Single, [&](Scene* scene) { loaded = scene; });
  Frame();
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->name(), "Init");
  EXPECT_EQ(loaded->rootCount(), 2u);
  EXPECT_FLOAT_EQ(SceneObject::Find("A")->GetComponent<Spinner>()->speed, 4.0f);
  // B is counted as a root above, but Find does not return it, since it is inactive.
  EXPECT_EQ(SceneObject::Find("B"), nullptr);
}

}  // namespace
