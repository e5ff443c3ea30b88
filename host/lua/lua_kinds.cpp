// Skeletons and recycling views for scripts. Objects the skeleton renderer shares (its skeleton,
// animation state and track entries) reach scripts as weak handles that read nil once the
// renderer drops them; bones are boxes inside their skeleton's handle. Callbacks run on the main
// thread from the renderer's and the view's frame steps. Recycling views count rows from 1 for
// scripts (a row index is a Lua list index; 0 means none).
#include "host/lua/lua_kinds.h"

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/content/content_system.h"
#include "engine/core/log.h"
#include "engine/skeletal/animation_state.h"
#include "engine/skeletal/skeleton_renderer.h"
#include "engine/ui/recycling_view.h"
#include "host/content/lua_atlas.h"
#include "host/lua/bridge/bridge.h"
#include "host/lua/lua_component_kind.h"

namespace vorlan {
namespace {

using engine::skeletal::AnimationState;
using engine::skeletal::Bone;
using engine::skeletal::Skeleton;
using engine::skeletal::SkeletonRenderer;
using engine::skeletal::TrackEntry;
using lua::LuaFunction;

// Builds the handle a script gets for an object the engine owns. It takes no share of its own, so
// a script that keeps the handle does not delay the object's release. An empty pointer gives a
// handle with nothing behind it from the start.
template <typename T>
lua::Weak<T> WeakOf(const std::shared_ptr<T>& p) {
  return lua::Weak<T>{p};
}

using lua_kind::AddKind;
using lua_kind::GetKind;

// Loads an asset of the content system and calls back with it (nil when the load failed).
template <typename Wrap>
void LoadThen(const std::string& address, engine::AssetType type, LuaFunction callback, Wrap wrap) {
  auto handle = engine::ContentSystem::LoadAsset(address, type);
  // The load may finish after this function has returned, so the lambda owns its callback, wrapper
  // and address; references to the parameters would dangle by then.
  handle.OnCompleted([fn = std::move(callback), wrap, address](const auto& h) {
    // Status and result are both tested, so wrap never receives a null asset. On failure the
    // script is still called, with nil, and can carry on instead of waiting.
    if (h.Status() != engine::OperationStatus::Succeeded || !h.Result()) {
      engine::Log::Error("[Skeleton] cannot load " + address + ": " + h.Error());
      fn.CallLogged(nullptr);
      return;
    }
    fn.CallLogged(wrap(h.Result()));
  });
}

// --- Engine.SkeletonData ---
// Nil with an error line when the text is not a valid skeleton.
std::optional<LuaSkeletonData> DataParse(std::string_view json) {
  std::string error;
  auto data = engine::skeletal::SkeletonData::Parse(json, &error);
  // The accessors below dereference data without a test, so a null parse result has to end here
  // and must not be wrapped.
  if (!data) {
    engine::Log::Error("[Skeleton] " + error);
    return std::nullopt;
  }
  return LuaSkeletonData{std::move(data)};
}
// The wrapper runs only after LoadThen has seen a non-null asset. dynamic_pointer_cast narrows it
// to the concrete type and shares ownership with it, so the data lives at least as long as the
// script holds the result.
void DataLoad(std::string address, LuaFunction callback) {
  LoadThen(address, engine::AssetType::SkeletonData, std::move(callback), [](const std::shared_ptr<engine::Asset>& a) {
    return LuaSkeletonData{std::dynamic_pointer_cast<engine::skeletal::SkeletonData>(a)};
  });
}
// Takes the same path as DataLoad but gives the script a LuaSpriteAtlas, the type RendererSetAtlas
// accepts. It is registered on Engine.SkeletonData as LoadSheet, so a skeleton and its sheet load
// through one class.
void SheetLoad(std::string address, LuaFunction callback) {
  LoadThen(address, engine::AssetType::SpriteAtlas, std::move(callback), [](const std::shared_ptr<engine::Asset>& a) {
    return LuaSpriteAtlas{std::dynamic_pointer_cast<engine::SpriteAtlas>(a)};
  });
}
// Returns a reference into the shared data, not a copy; it is good only while d or another owner
// holds that data.
const std::string& DataName(const LuaSkeletonData& d) { return d.data->skeletonName; }
const std::string& DataAtlas(const LuaSkeletonData& d) { return d.data->atlas; }
int DataBoneCount(const LuaSkeletonData& d) { return static_cast<int>(d.data->bones.size()); }
int DataSlotCount(const LuaSkeletonData& d) { return static_cast<int>(d.data->slots.size()); }
// Copies the names in the order the data stores its animations. Each one can be passed back to
// FindAnimation.
std::vector<std::string> DataAnimationNames(const LuaSkeletonData& d) {
  std::vector<std::string> out;
  for (const auto& a : d.data->animations) out.push_back(a.name);
  return out;
}
std::optional<LuaSkeletonAnimation> DataFindAnimation(const LuaSkeletonData& d, std::string_view name) {
  const auto* a = d.data->FindAnimation(name);
  if (!a) return std::nullopt;
  // The raw animation pointer points into the skeleton data, so the result carries its own share
  // of it. A script can drop the data object and go on using the animation.
  return LuaSkeletonAnimation{d.data, a};
}
// Both names are resolved here and passed on as pointers. A name with no animation reaches
// MixDuration as null, and that function decides the result.
float DataMix(const LuaSkeletonData& d, std::string_view from, std::string_view to) {
  return d.data->MixDuration(d.data->FindAnimation(from), d.data->FindAnimation(to));
}

// --- Engine.SkeletonAnimation ---
const std::string& AnimName(const LuaSkeletonAnimation& a) { return a.animation->name; }
float AnimDuration(const LuaSkeletonAnimation& a) { return a.animation->duration; }
int AnimEventCount(const LuaSkeletonAnimation& a) { return static_cast<int>(a.animation->events.size()); }

// --- Engine.Skeleton ---
Bone& FindBone(Skeleton& s, std::string_view name) {
  // An unknown name throws, so the returned reference is always a real bone. A script that is
  // unsure can ask HasBone first, which does the same lookup without throwing.
  Bone* bone = s.FindBone(name);
  if (!bone) throw std::runtime_error("skeleton has no bone \"" + std::string(name) + "\"");
  return *bone;
}
// Takes an index from 1 to the bone count. With 20 bones, 1 reads bones()[0] and 20 reads
// bones()[19], while 0 and 21 throw before the vector is touched.
Bone& GetBone(Skeleton& s, int index) {
  if (index < 1 || index > static_cast<int>(s.bones().size())) throw std::runtime_error("bone index out of range");
  return s.bones()[static_cast<std::size_t>(index - 1)];
}
bool HasBone(Skeleton& s, std::string_view name) { return s.FindBone(name) != nullptr; }
int BoneCount(const Skeleton& s) { return static_cast<int>(s.bones().size()); }
// drawOrder holds slot indices, and each is turned into that slot's name. An order of 2, 0, 1
// gives the names of slots 2, 0 and 1 in that sequence.
std::vector<std::string> DrawOrder(const Skeleton& s) {
  std::vector<std::string> out;
  for (int slot : s.drawOrder()) out.push_back(s.slots()[static_cast<std::size_t>(slot)].data->name);
  return out;
}
// An unknown slot and a slot with nothing attached both give an empty string, so a script cannot
// tell the two apart by this call.
std::string SlotAttachment(Skeleton& s, std::string_view slot) {
  const auto* found = s.FindSlot(slot);
  const auto* a = found ? found->currentAttachment() : nullptr;
  return a ? a->name : std::string();
}

// --- Engine.Bone ---
const std::string& BoneName(const Bone& b) { return b.data->name; }
float BoneWorldX(const Bone& b) { return b.worldX; }
float BoneWorldY(const Bone& b) { return b.worldY; }

// --- Engine.TrackEntry ---
const std::string& EntryAnimation(const TrackEntry& e) { return e.animation().name; }
// Wraps a Lua function for the lifecycle callbacks of both entries and states. A function that is
// not valid gives an empty callback, which is how a script removes one it set earlier.
engine::skeletal::TrackCallback EntryCallback(LuaFunction fn) {
  if (!fn.valid()) return {};
  // The script gets a weak handle and not the reference, so it may store the entry beyond the
  // call. shared_from_this needs the entry to be owned by a shared_ptr, so entries must not be
  // created on the stack or held by value.
  return [fn = std::move(fn)](TrackEntry& e) { fn.CallLogged(WeakOf(e.shared_from_this())); };
}
// Builds the callback for animation events. The script receives the entry, the event's name, then
// its int, float and string values, in that order.
engine::skeletal::TrackEventCallback EventCallback(const std::shared_ptr<const engine::skeletal::SkeletonData>& data,
                                                   LuaFunction fn) {
  if (!fn.valid()) return {};
  // Held weakly so that a stored callback does not keep the skeleton data alive after its other
  // owners let go.
  std::weak_ptr<const engine::skeletal::SkeletonData> weak = data;
  return [fn = std::move(fn), weak](TrackEntry& e, const engine::skeletal::EventKey& k) {
    auto d = weak.lock();
    // The key stores only an index into the data's event list, so the name needs the data. If the
    // data is gone, the key's string value stands in for the name. d stays locked through the
    // call, which keeps the reference valid.
    const std::string& name = d ? d->events[static_cast<std::size_t>(k.event)].name : k.stringValue;
    fn.CallLogged(WeakOf(e.shared_from_this()), name, k.intValue, k.floatValue, k.stringValue);
  };
}
// Each of these setters replaces the entry's previous callback of that kind; they do not add up.
void EntryOnStart(TrackEntry& e, LuaFunction fn) { e.onStart = EntryCallback(std::move(fn)); }
void EntryOnInterrupt(TrackEntry& e, LuaFunction fn) { e.onInterrupt = EntryCallback(std::move(fn)); }
void EntryOnEnd(TrackEntry& e, LuaFunction fn) { e.onEnd = EntryCallback(std::move(fn)); }
void EntryOnComplete(TrackEntry& e, LuaFunction fn) { e.onComplete = EntryCallback(std::move(fn)); }

// --- Engine.AnimationState ---
lua::Weak<TrackEntry> StateSet(AnimationState& s, int track, std::string_view name, bool loop) {
  return WeakOf(s.SetAnimation(track, name, loop));
}
lua::Weak<TrackEntry> StateAdd(AnimationState& s, int track, std::string_view name, bool loop, float delay) {
  return WeakOf(s.AddAnimation(track, name, loop, delay));
}
// When the track has no current entry and the state returns an empty pointer, the script simply
// reads nil.
lua::Weak<TrackEntry> StateCurrent(const AnimationState& s, int track) { return WeakOf(s.GetCurrent(track)); }
// State-wide callbacks use the same wrapper as the entry ones, so the handler is given the entry
// concerned and can read its trackIndex to tell tracks apart.
void StateOnStart(AnimationState& s, LuaFunction fn) { s.onStart = EntryCallback(std::move(fn)); }
void StateOnInterrupt(AnimationState& s, LuaFunction fn) { s.onInterrupt = EntryCallback(std::move(fn)); }
void StateOnEnd(AnimationState& s, LuaFunction fn) { s.onEnd = EntryCallback(std::move(fn)); }
void StateOnComplete(AnimationState& s, LuaFunction fn) { s.onComplete = EntryCallback(std::move(fn)); }
// The state's data is read once, when the callback is set, and event names are looked up in that
// data from then on.
void StateOnEvent(AnimationState& s, LuaFunction fn) { s.onEvent = EventCallback(s.data(), std::move(fn)); }

// Per-entry event callbacks need the data for the event's name: set through the state.
void StateOnEntryEvent(AnimationState& s, TrackEntry& e, LuaFunction fn) {
  e.onEvent = EventCallback(s.data(), std::move(fn));
}

// --- Engine.SkeletonRenderer ---
void RendererSetData(SkeletonRenderer& r, const LuaSkeletonData& d) { r.SetSkeletonData(d.data); }
std::optional<LuaSkeletonData> RendererData(const SkeletonRenderer& r) {
  // Tested first so that a renderer without data reads as nil and not as a LuaSkeletonData around
  // a null pointer.
  if (!r.skeletonData()) return std::nullopt;
  return LuaSkeletonData{r.skeletonData()};
}
void RendererSetAtlas(SkeletonRenderer& r, const LuaSpriteAtlas& a) { r.SetAtlas(a.atlas); }
// Asks the renderer again on each read, so a script whose kept handle has gone nil can fetch the
// current skeleton from this property.
lua::Weak<Skeleton> RendererSkeleton(const SkeletonRenderer& r) { return WeakOf(r.skeleton()); }
lua::Weak<AnimationState> RendererState(const SkeletonRenderer& r) { return WeakOf(r.state()); }
int QuadCount(const SkeletonRenderer& r) { return static_cast<int>(r.quads().size()); }
// The slot name and the four corners (x, y) of the i-th quad (from 1), back to front.
std::tuple<std::string, float, float, float, float, float, float, float, float> GetQuad(const SkeletonRenderer& r,
                                                                                        int i) {
  // Index 1 reads quads()[0]. The skeleton is tested as well because the slot name is read through
  // it below; a renderer without one gives the same error as a bad index.
  if (i < 1 || i > static_cast<int>(r.quads().size()) || !r.skeleton())
    throw std::runtime_error("quad index out of range");
  const auto& q = r.quads()[static_cast<std::size_t>(i - 1)];
  const auto& p = q.positions;
  // q.slot is an index into the skeleton's slots, unlike i, which counts quads.
  return {r.skeleton()->slots()[static_cast<std::size_t>(q.slot)].data->name,
          p[0].x,
          p[0].y,
          p[1].x,
          p[1].y,
          p[2].x,
          p[2].y,
          p[3].x,
          p[3].y};
}

// --- Engine.RecyclingView ---
using engine::RecyclingView;
using engine::RecyclingViewItem;

// Sizes and spacing cross to scripts as separate numbers, x before y, and not as a vector object.
void ViewSetItemSize(RecyclingView& v, float x, float y) { v.itemSize = {x, y}; }
std::tuple<float, float> ViewItemSize(const RecyclingView& v) { return {v.itemSize.x, v.itemSize.y}; }
void ViewSetSpacing(RecyclingView& v, float x, float y) { v.spacing = {x, y}; }
void ViewSetPadding(RecyclingView& v, float left, float right, float top, float bottom) {
  // Relies on the padding type taking its values in the order left, right, top, bottom.
  v.padding = {left, right, top, bottom};
}
// Sets the function that gives a row's length. A function that is not valid clears it, leaving the
// view without a measure callback.
void ViewSetMeasure(RecyclingView& v, LuaFunction fn) {
  if (!fn.valid()) {
    v.measure = nullptr;
    return;
  }
  // The callback is stored inside the view it refers to, so it holds an engine::Ref and looks the
  // view up again when needed.
  v.measure = [fn = std::move(fn), view = engine::Ref<RecyclingView>(&v)](int index) -> float {
    // A result is needed here, so Call is used, and it can throw. Catching keeps a script error
    // from escaping into the view's frame step.
    try {
      return fn.Call<float>(index + 1);
    } catch (const std::exception& e) {
      engine::Log::Exception(std::string("[UI] RecyclingView measure: ") + e.what());
      // A failed measure falls back to the fixed item size: itemSize.x for the Horizontal layout,
      // itemSize.y for the others. If the view itself is gone the length is 0.
      const RecyclingView* self = view.Get();
      if (!self) return 0.0f;
      return self->layout == RecyclingView::Layout::Horizontal ? self->itemSize.x : self->itemSize.y;
    }
  };
}
void ViewSetCreate(RecyclingView& v, LuaFunction fn) {
  if (!fn.valid()) {
    v.create = nullptr;
    return;
  }
  // Has to return an object, so like the measure callback it catches script errors itself; a
  // failed create is logged and gives the view a null pointer.
  v.create = [fn = std::move(fn)]() -> engine::SceneObject* {
    try {
      return fn.Call<engine::SceneObject*>();
    } catch (const std::exception& e) {
      engine::Log::Exception(std::string("[UI] RecyclingView create: ") + e.what());
      return nullptr;
    }
  };
}
void ViewSetBind(RecyclingView& v, LuaFunction fn) {
  if (!fn.valid()) {
    v.bind = nullptr;
    return;
  }
  // No result is needed, so CallLogged is enough. The view's index 0 arrives in the script as row
  // 1.
  v.bind = [fn = std::move(fn)](RecyclingViewItem& item, int index) { fn.CallLogged(&item, index + 1); };
}
// Converts the script's row to the view's index, so row 1 becomes 0. There is no range check here;
// row 0 is passed on as -1.
void ViewRefreshItem(RecyclingView& v, int index) { v.RefreshItem(index - 1); }
// Without an alignment the jump uses 0, so JumpTo(5) in a script becomes JumpTo(4, 0.0f) on the
// view.
void ViewJumpTo(RecyclingView& v, int index, std::optional<float> alignment) {
  v.JumpTo(index - 1, alignment.value_or(0.0f));
}
// The shift by one also maps the view's -1 to 0, the value that means no row for scripts.
int ViewFirstShown(const RecyclingView& v) { return v.firstShown() + 1; }
int ViewLastShown(const RecyclingView& v) { return v.lastShown() + 1; }
int ViewShownCount(const RecyclingView& v) { return static_cast<int>(v.items().size()); }
// Row 3 asks the view for index 2. The row is not checked here, so the view answers for rows
// outside the list.
RecyclingViewItem* ViewGetItem(const RecyclingView& v, int index) { return v.ItemFor(index - 1); }
engine::RectTransform* ViewContent(const RecyclingView& v) { return v.content(); }
// Must shift the same way as the bind callback, so that an item's index property agrees with the
// row its bind call received.
int ItemIndex(const RecyclingViewItem& i) { return i.index() + 1; }
RecyclingView* ItemView(const RecyclingViewItem& i) { return i.view(); }

}  // namespace

// Binds the skeletal classes. Accessors are template arguments, so a wrong signature fails at
// compile time, while the script names are plain strings that only scripts depend on: renaming one
// breaks them without a build error.
void RegisterSkeletalLuaClasses(lua::LuaEnv& env) {
  env.Class<LuaSkeletonData>("Engine.SkeletonData")
      .StaticMethod<&DataParse>("Parse")
      .StaticMethod<&DataLoad>("Load")
      .StaticMethod<&SheetLoad>("LoadSheet")
      .Property<&DataName>("name")
      .Property<&DataAtlas>("atlas")
      .Property<&DataBoneCount>("boneCount")
      .Property<&DataSlotCount>("slotCount")
      .Method<&DataAnimationNames>("GetAnimationNames")
      .Method<&DataFindAnimation>("FindAnimation")
      .Method<&DataMix>("GetMixDuration");
  env.Class<LuaSkeletonAnimation>("Engine.SkeletonAnimation")
      .Property<&AnimName>("name")
      .Property<&AnimDuration>("duration")
      .Property<&AnimEventCount>("eventCount");
  // The local pose values are registered as fields, while the world values have getters only and
  // so are not assigned from scripts.
  env.Class<Bone>("Engine.Bone")
      .Property<&BoneName>("name")
      .Field<&Bone::x>("x")
      .Field<&Bone::y>("y")
      .Field<&Bone::rotation>("rotation")
      .Field<&Bone::scaleX>("scaleX")
      .Field<&Bone::scaleY>("scaleY")
      .Property<&BoneWorldX>("worldX")
      .Property<&BoneWorldY>("worldY")
      .Property<&Bone::worldRotation>("worldRotation")
      .Property<&Bone::worldScaleX>("worldScaleX")
      .Property<&Bone::worldScaleY>("worldScaleY");
  // FindBone and GetBone return references to bones that live inside the skeleton, so a bone is
  // only meaningful while its skeleton exists.
  env.Class<Skeleton>("Engine.Skeleton")
      .Field<&Skeleton::x>("x")
      .Field<&Skeleton::y>("y")
      .Field<&Skeleton::scaleX>("scaleX")
      .Field<&Skeleton::scaleY>("scaleY")
      .Property<&BoneCount>("boneCount")
      .Method<&FindBone>("FindBone")
      .Method<&GetBone>("GetBone")
      .Method<&HasBone>("HasBone")
      .Method<&Skeleton::SetAttachment>("SetAttachment")
      .Method<&SlotAttachment>("GetAttachment")
      .Method<&DrawOrder>("GetDrawOrder")
      .Method<&Skeleton::SetToSetupPose>("SetToSetupPose")
      .Method<&Skeleton::UpdateWorldTransform>("UpdateWorldTransform");
  // There is no event setter here because an entry alone cannot supply the event names; scripts
  // use SetOnEntryEvent on the animation state.
  env.Class<TrackEntry>("Engine.TrackEntry")
      .Property<&EntryAnimation>("animationName")
      .Property<&TrackEntry::trackIndex>("trackIndex")
      .Property<&TrackEntry::trackTime>("trackTime")
      .Property<&TrackEntry::animationTime>("animationTime")
      .Property<&TrackEntry::mixTime>("mixTime")
      .Property<&TrackEntry::isComplete>("isComplete")
      .Field<&TrackEntry::loop>("loop")
      .Field<&TrackEntry::timeScale>("timeScale")
      .Field<&TrackEntry::alpha>("alpha")
      .Field<&TrackEntry::mixDuration>("mixDuration")
      .Method<&EntryOnStart>("SetOnStart")
      .Method<&EntryOnInterrupt>("SetOnInterrupt")
      .Method<&EntryOnEnd>("SetOnEnd")
      .Method<&EntryOnComplete>("SetOnComplete");
  env.Class<AnimationState>("Engine.AnimationState")
      .Field<&AnimationState::timeScale>("timeScale")
      .Property<&AnimationState::trackCount>("trackCount")
      .Method<&StateSet>("SetAnimation")
      .Method<&StateAdd>("AddAnimation")
      .Method<&StateCurrent>("GetCurrent")
      .Method<&AnimationState::ClearTrack>("ClearTrack")
      .Method<&AnimationState::ClearTracks>("ClearTracks")
      .Method<&StateOnStart>("SetOnStart")
      .Method<&StateOnInterrupt>("SetOnInterrupt")
      .Method<&StateOnEnd>("SetOnEnd")
      .Method<&StateOnComplete>("SetOnComplete")
      .Method<&StateOnEvent>("SetOnEvent")
      .Method<&StateOnEntryEvent>("SetOnEntryEvent");
  // skeletonData is a getter paired with a separate SetSkeletonData method, so scripts change the
  // data by an explicit call and not by assignment.
  env.Class<SkeletonRenderer>("Engine.SkeletonRenderer")
      .Base<engine::Behaviour>()
      .StaticMethod<&GetKind<SkeletonRenderer>>("Get")
      .StaticMethod<&AddKind<SkeletonRenderer>>("Add")
      .Property<&RendererData>("skeletonData")
      .Method<&RendererSetData>("SetSkeletonData")
      .Method<&RendererSetAtlas>("SetAtlas")
      .Property<&RendererSkeleton>("skeleton")
      .Property<&RendererState>("state")
      .Property<&QuadCount>("quadCount")
      .Method<&GetQuad>("GetQuad")
      .Method<&SkeletonRenderer::Pose>("Pose");
}

void RegisterRecyclingViewLuaClasses(lua::LuaEnv& env) {
  // The Layout numbers are what scripts use for the layout field, so they must stay in step with
  // RecyclingView::Layout. scrollPosition names a getter and a setter, so assigning to it goes
  // through SetScrollPosition.
  env.Class<RecyclingView>("Engine.RecyclingView")
      .Base<engine::Behaviour>()
      .StaticMethod<&GetKind<RecyclingView>>("Get")
      .StaticMethod<&AddKind<RecyclingView>>("Add")
      .Field<&RecyclingView::layout>("layout")
      .Field<&RecyclingView::gridScrollsHorizontally>("gridScrollsHorizontally")
      .Field<&RecyclingView::perLine>("perLine")
      .Field<&RecyclingView::margin>("margin")
      .Field<&RecyclingView::inertia>("inertia")
      .Field<&RecyclingView::decelerationRate>("decelerationRate")
      .Field<&RecyclingView::elastic>("elastic")
      .Field<&RecyclingView::elasticity>("elasticity")
      .Field<&RecyclingView::scrollSensitivity>("scrollSensitivity")
      .Method<&ViewSetItemSize>("SetItemSize")
      .Method<&ViewItemSize>("GetItemSize")
      .Method<&ViewSetSpacing>("SetSpacing")
      .Method<&ViewSetPadding>("SetPadding")
      .Method<&ViewSetMeasure>("SetMeasure")
      .Method<&ViewSetCreate>("SetCreate")
      .Method<&ViewSetBind>("SetBind")
      .Method<&RecyclingView::SetItemCount>("SetItemCount")
      .Property<&RecyclingView::itemCount>("itemCount")
      .Method<&ViewRefreshItem>("RefreshItem")
      .Method<&RecyclingView::RefreshAll>("RefreshAll")
      .Method<&ViewJumpTo>("JumpTo")
      .Property<&RecyclingView::scrollPosition, &RecyclingView::SetScrollPosition>("scrollPosition")
      .Method<&RecyclingView::ScrollBy>("ScrollBy")
      .Property<&RecyclingView::maxScroll>("maxScroll")
      .Property<&RecyclingView::contentLength>("contentLength")
      .Property<&RecyclingView::viewportLength>("viewportLength")
      .Property<&RecyclingView::velocity>("velocity")
      .Property<&RecyclingView::dragging>("dragging")
      .Property<&ViewFirstShown>("firstShown")
      .Property<&ViewLastShown>("lastShown")
      .Property<&ViewShownCount>("shownCount")
      .Property<&RecyclingView::createdCount>("createdCount")
      .Method<&ViewGetItem>("GetItem")
      .Property<&ViewContent>("content")
      .Enum("Layout", {{"Vertical", 0}, {"Horizontal", 1}, {"Grid", 2}});
  // Has Get but no Add, unlike the view.
  env.Class<RecyclingViewItem>("Engine.RecyclingViewItem")
      .Base<engine::Component>()
      .StaticMethod<&GetKind<RecyclingViewItem>>("Get")
      .Property<&ItemIndex>("index")
      .Property<&ItemView>("view");
}

}  // namespace vorlan
