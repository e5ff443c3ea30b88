// Skeleton data, posing and the skeleton renderer's quads, on the hero fixture.
#include <gtest/gtest.h>

#include <vector>

#include "engine/content/asset_builder.h"
#include "engine/skeletal/animation_state.h"
#include "engine/skeletal/skeleton.h"
#include "engine/skeletal/skeleton_renderer.h"
#include "fixtures/engine_fixture.h"
#include "skeleton_fixture.h"

namespace vorlan {
namespace {

using engine::skeletal::Skeleton;
using testing::Local;

// y of the curve through (0,0), (x1,y1), (x2,y2), (1,1) where its x is p (double bisection).
double BezierY(double x1, double y1, double x2, double y2, double p) {
  // One coordinate of the curve at parameter s. The end points are 0 and 1, so the first Bernstein
  // term drops out and the last is plain s cubed.
  auto cubic = [](double a, double b, double s) {
    return 3 * (1 - s) * (1 - s) * s * a + 3 * (1 - s) * s * s * b + s * s * s;
  };
  double lo = 0, hi = 1;
  // Bisection needs x to rise with s, which holds while x1 and x2 lie in 0..1. Sixty halvings
  // leave an interval of 2^-60, finer than a double can resolve near 1, so the result can serve as
  // the reference.
  for (int i = 0; i < 60; ++i) {
    const double mid = 0.5 * (lo + hi);
    (cubic(x1, x2, mid) < p ? lo : hi) = mid;
  }
  return cubic(y1, y2, 0.5 * (lo + hi));
}

// The setup values of root, hip, torso, arm, leg.
std::vector<Local> SetupLocals() { return {{}, {0, 50}, {0, 20, 90}, {40, 0, -45, 1.5, 1}, {0, 0, -90}}; }

// Rebuilds the world matrices from local values, independently of the runtime, and compares them
// with the skeleton's bones. The locals must come in the skeleton's bone order, and its world
// values must already be up to date.
void ExpectWorld(const Skeleton& skeleton, const std::vector<Local>& locals, const std::string& what) {
  // Parent index per bone, -1 for the root. A parent stands before its children, so its world
  // matrix is ready when the loop reaches a child: leg (4) uses hip (1).
  const std::vector<int> parents{-1, 0, 1, 2, 1};
  std::vector<glm::dmat3> world(locals.size());
  for (std::size_t i = 0; i < locals.size(); ++i) {
    world[i] = parents[i] < 0 ? locals[i].Matrix() : world[static_cast<std::size_t>(parents[i])] * locals[i].Matrix();
    const auto& bone = skeleton.bones()[i];
    SCOPED_TRACE(what + ", bone " + bone.data->name);
    // glm indexes the column first, so world[i][0] is the x axis (a, c), world[i][1] the y axis
    // (b, d) and world[i][2] the translation. Swapping b and c would go unnoticed on an unrotated
    // bone, where both are 0.
    EXPECT_NEAR(bone.a, world[i][0][0], 1e-4);
    EXPECT_NEAR(bone.c, world[i][0][1], 1e-4);
    EXPECT_NEAR(bone.b, world[i][1][0], 1e-4);
    EXPECT_NEAR(bone.d, world[i][1][1], 1e-4);
    EXPECT_NEAR(bone.worldX, world[i][2][0], 1e-4);
    EXPECT_NEAR(bone.worldY, world[i][2][1], 1e-4);
  }
}

TEST(SkeletonTest, SetupPoseWorldTransforms) {
  // UpdateWorldTransform is not called here: a new skeleton must already hold the world values of
  // its setup pose.
  Skeleton skeleton(testing::HeroData());
  ExpectWorld(skeleton, SetupLocals(), "setup");
  // By hand: the torso stands up from (0, 70); the arm starts 40 along it and points up-left.
  const auto& arm = *skeleton.FindBone("arm");
  EXPECT_NEAR(arm.worldX, 0.0f, 1e-4);
  EXPECT_NEAR(arm.worldY, 110.0f, 1e-4);
  EXPECT_NEAR(arm.worldRotation(), 45.0f, 1e-4);
  EXPECT_NEAR(arm.worldScaleX(), 1.5f, 1e-4);
}

TEST(SkeletonTest, PosedAtFixedTimes) {
  auto data = testing::HeroData();
  // Time 0.625 lies at (0.625 - 0.5) / 0.5 = 0.25 of the segment from 0.5 to 1.
  const double bezier = BezierY(0.25, 0, 0.75, 1, 0.25);  // walk's second segment, a quarter in
  struct Case {
    const char* animation;
    float time;
    std::vector<std::pair<int, Local>> changed;  // bone index and its posed local values
  };
  // The expected values are complete locals, not offsets: hip y is its setup 50 plus 4 or 8, run's
  // arm scale is 1.5 * 1.2 = 1.8, and wave's arm rotation is -45 + 45 = 0.
  const std::vector<Case> cases{
      {"walk", 0.0f, {{1, {0, 54, 0}}}},
      {"walk", 0.25f, {{1, {0, 54, 10}}}},                           // linear half way; stepped holds
      {"walk", 0.5f, {{1, {0, 58, 20}}}},                            // on a key
      {"walk", 0.625f, {{1, {0, 58, 20 - 20 * bezier}}}},            // Bézier segment
      {"walk", 3.0f, {{1, {0, 54, 0}}}},                             // past the end: the last key
      {"run", 0.1f, {{1, {0, 50, 16}}, {3, {40, 0, -45, 1.8, 1}}}},  // scale multiplies the setup
      {"wave", 0.5f, {{3, {40, 0, 0, 1.5, 1}}}},
  };
  for (const Case& c : cases) {
    Skeleton skeleton(data);
    engine::skeletal::ApplyAnimation(*data->FindAnimation(c.animation), skeleton, c.time, 1.0f);
    skeleton.UpdateWorldTransform();
    // Bones not listed keep their setup values, so a timeline that moves the wrong bone fails too.
    auto locals = SetupLocals();
    for (const auto& [bone, local] : c.changed) locals[static_cast<std::size_t>(bone)] = local;
    ExpectWorld(skeleton, locals, std::string(c.animation) + " at " + std::to_string(c.time));
  }
}

TEST(SkeletonTest, BezierCurvesMatchAnExactSolve) {
  // In the order x1, y1, x2, y2. The second set is the straight line y = x, the third leaves the
  // range 0..1 in y, and the last two are very steep at one end. For {0, 1, 0, 1}, x is s cubed,
  // so p = 0.01 gives s = 0.215 and y is already 0.517, a hard spot for an approximation.
  const float controls[][4] = {
      {0.25f, 0, 0.75f, 1}, {0, 0, 1, 1}, {0.9f, -0.5f, 0.1f, 1.5f}, {1, 0, 1, 1}, {0, 1, 0, 1}};
  for (const auto& c : controls) {
    engine::skeletal::Curve curve;
    curve.SetBezier(c[0], c[1], c[2], c[3]);
    for (int i = 0; i <= 100; ++i) {
      const double p = i / 100.0;
      EXPECT_NEAR(curve.Apply(static_cast<float>(p)), BezierY(c[0], c[1], c[2], c[3], p), 2e-5)
          << c[0] << " " << c[1] << " " << c[2] << " " << c[3] << " at " << p;
    }
  }
}

TEST(SkeletonTest, SkeletonPlacementScalesEveryBone) {
  Skeleton skeleton(testing::HeroData());
  skeleton.x = 5;
  // The mirror acts about the skeleton's own origin, before the offset: the arm's x of 0 stays 0
  // and then moves to 5.
  skeleton.scaleX = -1;  // mirrored
  skeleton.UpdateWorldTransform();
  EXPECT_NEAR(skeleton.FindBone("arm")->worldX, 5.0f, 1e-4);
  EXPECT_NEAR(skeleton.FindBone("arm")->worldY, 110.0f, 1e-4);
  EXPECT_NEAR(skeleton.FindBone("hip")->a, -1.0f, 1e-4);
}

TEST(SkeletonDataTest, RefusesFilesNamingWhatIsMissing) {
  const std::string base = testing::HeroJson();
  // Edits the first occurrence of a piece of the fixture's text. The check on the find reports a
  // case whose text is no longer there, which would otherwise run on unchanged JSON.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = base;
    const auto at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? s : s.replace(at, from.size(), to);
  };
  struct Case {
    std::string json;
    std::string message;
  };
  // Each edit breaks one name, key time or curve, so the message can be tied to it; the last entry
  // is not an object at all. Moving a key from time 1 to 0.2 puts it before its predecessor.
  const std::vector<Case> cases{
      {replaced(R"("bone": "arm", "attachment")", R"("bone": "hand", "attachment")"),
       R"(slot "arm" names missing bone "hand")"},
      {replaced(R"("parent": "torso")", R"("parent": "neck")"), R"(bone "arm" names missing bone "neck" as parent)"},
      {replaced(R"("bone": "leg", "attachment": "leg")", R"("bone": "leg", "attachment": "foot")"),
       R"(slot "leg" names missing attachment "foot")"},
      {replaced(R"("arm": {"scale")", R"("hand": {"scale")"), R"(animation "run" names missing bone "hand")"},
      {replaced(R"("torso": {"color")", R"("head": {"color")"), R"(animation "wave" names missing slot "head")"},
      {replaced(R"("name": "arm_raised"})", R"("name": "arm_up"})"),
       R"(animation "wave", slot "arm" attachment names missing attachment "arm_up")"},
      {replaced(R"("order": ["arm", "leg", "torso"])", R"("order": ["arm", "legs", "torso"])"),
       R"(animation "wave" drawOrder names missing slot "legs")"},
      {replaced(R"("name": "shout")", R"("name": "yell")"), R"(animation "wave" names missing event "yell")"},
      {replaced(R"("to": "run")", R"("to": "jump")"), R"(mix names missing animation "jump")"},
      {replaced(R"("attachments": {)", R"("attachments": {"tail": {},)"), R"(attachments name missing slot "tail")"},
      {replaced(R"({"time": 1, "angle": 0})", R"({"time": 0.2, "angle": 0})"), R"(key times must not decrease)"},
      {replaced(R"("curve": "stepped"},)", R"("curve": "bouncy"},)"), R"(curve is not "linear")"},
      {"[1, 2]", "skeleton file is not a JSON object"},
  };
  for (const Case& c : cases) {
    std::string error;
    auto data = engine::skeletal::SkeletonData::Parse(c.json, &error);
    EXPECT_FALSE(data) << c.message;
    // A substring match, so the message may carry more text around the expected part.
    EXPECT_NE(error.find(c.message), std::string::npos) << "got: " << error;
  }
}

TEST(SkeletonDataTest, BuildsAsAContentAssetKind) {
  EXPECT_EQ(engine::AssetTypeFromName("SkeletonData"), engine::AssetType::SkeletonData);
  // The kind has to be registered before BuildOffThread can build an entry of this type.
  engine::skeletal::RegisterSkeletonAssetKind();
  engine::EntryBytes entry;
  entry.entry.type = engine::AssetType::SkeletonData;
  entry.entry.address = "Assets/Spine/hero.json";
  entry.bytes = testing::HeroJson();
  std::string error;
  auto asset = engine::BuildOffThread(entry, &error);
  ASSERT_TRUE(asset) << error;
  auto* data = dynamic_cast<engine::skeletal::SkeletonData*>(asset.get());
  ASSERT_TRUE(data);
  EXPECT_EQ(data->bones.size(), 5u);
  // The asset's name is the address without folders and extension.
  EXPECT_EQ(data->name(), "hero");
  entry.bytes = R"({"bones": []})";
  EXPECT_FALSE(engine::BuildOffThread(entry, &error));
  EXPECT_EQ(error, "skeleton has no bones");
}

class SkeletonRendererTest : public testing::EngineTest {};

// A 64x64 sheet with the hero's regions.
std::shared_ptr<engine::SpriteAtlas> HeroSheet() {
  auto texture = engine::Texture2D::Create(64, 64);
  auto atlas = std::make_shared<engine::SpriteAtlas>();
  atlas->SetTag("hero");
  // Pixel rectangles as x, y, width, height, with y counted from the top of the sheet. The uv
  // checks on the leg depend on them: 32 / 64 = 0.5 and 8 / 64 = 0.125.
  const std::pair<const char*, engine::Rect> regions[] = {
      {"leg", {0, 0, 32, 8}}, {"torso", {0, 16, 32, 16}}, {"arm", {32, 0, 16, 8}}, {"arm_raised", {32, 16, 16, 8}}};
  for (const auto& [name, rect] : regions) {
    auto sprite = engine::Sprite::Create(texture, rect, {0.5f, 0.5f});
    sprite->SetName(name);
    atlas->Add(sprite);
  }
  return atlas;
}

TEST_F(SkeletonRendererTest, QuadsFollowTheObjectAndTheSheet) {
  auto* object = engine::SceneObject::Create("hero");
  object->transform().SetLocalPosition({100, 0, 0});
  auto* renderer = object->AddComponent<engine::skeletal::SkeletonRenderer>();
  renderer->SetAtlas(HeroSheet());
  renderer->SetSkeletonData(testing::HeroData());
  // A step of 0 builds the quads without moving time.
  renderer->Pose(0);
  const auto& quads = renderer->quads();
  ASSERT_EQ(quads.size(), 3u);
  EXPECT_EQ(quads[0].slot, 0);  // setup draw order: leg, torso, arm
  EXPECT_EQ(quads[2].slot, 2);
  // The leg hangs from the hip at (100, 50): 50 long along -y, 10 wide.
  const auto& leg = quads[0];
  // The leg bone is turned by -90, so a point (x, y) in its frame lands at (y, -x) from the hip.
  // Lower-left (0, -5) becomes (95, 50) and upper-right (50, 5) becomes (105, 0).
  EXPECT_NEAR(leg.positions[0].x, 95.0f, 1e-4);  // lower-left in the bone's frame
  EXPECT_NEAR(leg.positions[0].y, 50.0f, 1e-4);
  EXPECT_NEAR(leg.positions[2].x, 105.0f, 1e-4);
  EXPECT_NEAR(leg.positions[2].y, 0.0f, 1e-4);
  EXPECT_FLOAT_EQ(leg.uvs[1].x, 0.0f);  // upper-left: the rect's top-left
  EXPECT_FLOAT_EQ(leg.uvs[1].y, 0.0f);
  EXPECT_FLOAT_EQ(leg.uvs[3].x, 0.5f);  // lower-right
  EXPECT_FLOAT_EQ(leg.uvs[3].y, 0.125f);
  EXPECT_NE(leg.texture, nullptr);
  const auto bounds = renderer->localBounds();
  EXPECT_NEAR(bounds.min().y, 0.0f, 1e-4);
}

TEST_F(SkeletonRendererTest, DrawOrderAttachmentAndColourChangeOverTime) {
  auto* renderer = engine::SceneObject::Create("hero")->AddComponent<engine::skeletal::SkeletonRenderer>();
  renderer->SetSkeletonData(testing::HeroData());
  renderer->state()->SetAnimation(0, "wave", false);
  // Slots in draw order, back to front; a slot without an attachment is absent.
  auto slots = [&] {
    std::vector<int> out;
    for (const auto& q : renderer->quads()) out.push_back(q.slot);
    return out;
  };
  // Pose takes a time step, not a time, so the calls add up to 0.4, 0.6 and 0.8.
  renderer->Pose(0.4f);
  EXPECT_EQ(slots(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(renderer->skeleton()->FindSlot("arm")->attachment, 1);  // arm_raised
  renderer->Pose(0.2f);                                             // 0.6: the arm goes to the back
  EXPECT_EQ(slots(), (std::vector<int>{2, 0, 1}));
  // The torso is slot 1, now last in the order. At 0.6 its green has gone from 1 to 0.4 and its
  // alpha from 1 towards 128/255, to about 0.701.
  const glm::vec4 torso = renderer->quads()[2].color;
  EXPECT_NEAR(torso.g, 1.0f - 0.6f, 1e-4);
  EXPECT_NEAR(torso.a, 1.0f + (128.0f / 255.0f - 1.0f) * 0.6f, 1e-4);
  renderer->Pose(0.2f);  // 0.8: the arm's attachment is hidden
  EXPECT_EQ(slots(), (std::vector<int>{0, 1}));
  EXPECT_EQ(renderer->quads()[0].texture, nullptr);  // no sheet bound to "hero"
}

TEST_F(SkeletonRendererTest, StepsWithTheFrame) {
  auto* renderer = engine::SceneObject::Create("hero")->AddComponent<engine::skeletal::SkeletonRenderer>();
  renderer->SetSkeletonData(testing::HeroData());
  renderer->state()->SetAnimation(0, "walk", true);
  // Nothing calls Pose here: the frame loop alone advances the animation. 15 / 60 = 0.25 s is half
  // way from 0 to 20 degrees, and the wider tolerance leaves room for rounding over 15 steps.
  Frames(15, 1.0 / 60.0);  // 0.25 s
  EXPECT_NEAR(renderer->skeleton()->FindBone("hip")->rotation, 10.0f, 1e-3);
}

}  // namespace
}  // namespace vorlan
