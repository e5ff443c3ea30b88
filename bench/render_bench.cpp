// A software frame of 1280 x 720: 2,000 sprites from 4 sheets and 200 UI texts drawn by the
// scene renderer, against the same vertices handed to SDL directly (one SDL_RenderGeometry per
// texture, recorded from the renderer's own batches) in the same run. Target: at least 0.8 of
// the direct frame rate, 0 allocations per frame.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/paired.h"
#include "engine/core/clock.h"
#include "engine/core/player.h"
#include "engine/render/camera.h"
#include "engine/render/frame_output.h"
#include "engine/render/renderer.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace {

// Both timed functions work on one static scene, which Shared builds on its first call. The build
// steps the player once, renders once to warm up, then renders again with Record attached, which
// stores that frame's geometry in Scene::direct. SceneRenderer repeats Render, while DirectSdl
// submits the stored geometry through the same SDL renderer. Neither loop steps the player, so
// both draw a fixed frame.
constexpr int kWidth = 1280, kHeight = 720, kSprites = 2000, kSheets = 4, kTexts = 200;

// Members are destroyed in reverse order, so output goes before player. The keys of direct are raw
// pointers, and SDL destroys a renderer's textures with it, so the recorded geometry is usable
// only while that renderer lives.
struct Scene {
  std::unique_ptr<engine::Player> player;
  std::unique_ptr<engine::FrameOutput> output;
  std::map<SDL_Texture*, std::pair<std::vector<SDL_Vertex>, std::vector<int>>> direct;  // per texture
  SDL_Color background{};
};

// Joins the batches of one texture into a single vertex and index list. Indices are shifted by the
// vertices already stored, so base is read before the insert: after a batch of 4 vertices, index 2
// of the next becomes 6.
void Record(void* context, SDL_Texture* texture, const SDL_Vertex* v, int nv, const int* idx, int ni) {
  auto& [vertices, indices] = static_cast<Scene*>(context)->direct[texture];
  const int base = static_cast<int>(vertices.size());
  vertices.insert(vertices.end(), v, v + nv);
  for (int i = 0; i < ni; ++i) indices.push_back(base + idx[i]);
}

Scene& Shared() {
  static Scene scene = [] {
    Scene s;
    engine::Screen::SetResolution(kWidth, kHeight);
    s.player = std::make_unique<engine::Player>(std::make_unique<engine::ManualClock>());
    std::string error;
    s.output = engine::FrameOutput::CreateHeadless(kWidth, kHeight, &error);
    if (!s.output) {
      std::fprintf(stderr, "render_bench: %s\n", error.c_str());
      std::exit(1);
    }
    engine::SceneObject* cameraObject = engine::SceneObject::Create("Camera");
    cameraObject->transform().SetPosition({0, 0, -10});
    auto* camera = cameraObject->AddComponent<engine::Camera>();
    // Half the view height: 7.2 units over 720 pixels.
    camera->orthographicSize = 3.6f;  // 100 pixels per unit
    camera->backgroundColor = {0.1f, 0.3f, 0.5f, 1.0f};
    // The camera's colour in bytes for DirectSdl, rounded up from 25.5, 76.5 and 127.5.
    s.background = SDL_Color{26, 77, 128, 255};
    // Four 256 x 256 sheets of 16 sprites of 64 x 64 each.
    std::vector<std::shared_ptr<engine::Sprite>> sprites[kSheets];
    for (int sheet = 0; sheet < kSheets; ++sheet) {
      auto texture = engine::Texture2D::Create(256, 256);
      std::uint8_t* p = texture->mutablePixels();
      for (int i = 0; i < 256 * 256; ++i, p += 4) {
        p[0] = static_cast<std::uint8_t>(i * 7 + sheet * 60);
        p[1] = static_cast<std::uint8_t>(i / 256);
        p[2] = static_cast<std::uint8_t>(sheet * 64);
        p[3] = (i % 256) % 64 < 4 ? 0 : 255;  // a transparent edge: blending is exercised
      }
      // Integer division picks the row: k = 6 is column 2, row 1, so its rectangle starts at (128,
      // 64).
      for (int k = 0; k < 16; ++k)
        sprites[sheet].push_back(engine::Sprite::Create(texture, {float(k % 4 * 64), float(k / 4 * 64), 64, 64}, {0.5f, 0.5f}));
    }
    for (int i = 0; i < kSprites; ++i) {
      engine::SceneObject* o = engine::SceneObject::Create("Sprite");
      const int sheet = i % kSheets;
      // The remainders scatter the sprites repeatably and keep the centres within -6.2 to 6.19 and
      // -3.4 to 3.39. For i = 100 they are 1220 and 540, which gives (6.0, 2.0).
      o->transform().SetPosition({(i * 37 % 1240) / 100.0f - 6.2f, (i * 53 % 680) / 100.0f - 3.4f, 0.0f});
      auto* r = o->AddComponent<engine::SpriteRenderer>();
      r->sprite = sprites[sheet][i % 16];
      r->sortingOrder = sheet;  // one sheet after another, as a board sorts its layers
    }
    engine::SceneObject* canvas = engine::SceneObject::Create("Canvas");
    canvas->AddComponent<engine::RectTransform>();
    canvas->AddComponent<engine::Canvas>();
    for (int i = 0; i < kTexts; ++i) {
      engine::SceneObject* o = engine::SceneObject::Create("Label");
      o->transform().SetParent(&canvas->transform(), false);
      auto* rect = o->AddComponent<engine::RectTransform>();
      // Ten columns 120 apart and twenty rows 34 apart, so labels of 118 x 30 don't overlap. Label
      // 57 is in column 7, row 5, at (280, -160).
      rect->anchoredPosition = {float(i % 10 * 120 - 560), float(i / 10 * 34 - 330)};
      rect->sizeDelta = {118, 30};
      auto* text = o->AddComponent<engine::Text>();
      text->text = "Coins " + std::to_string(i * 17);
      text->fontSize = 18;
      text->color = {1, 1, 1, 1};
    }
    s.player->Step();  // the canvas update places the labels
    s.output->Render();  // uploads and glyphs, once
    s.output->scene().SetBatchObserver(&Record, &s);
    s.output->Render();
    // Detached before the return because the observer holds the address of the local s. Left
    // attached, it would also append every measured frame to direct.
    s.output->scene().SetBatchObserver(nullptr, nullptr);
    return s;
  }();
  return scene;
}

// kIsRate makes the library divide the frame count by the measured time. Allocations are averaged
// here instead: 150 over 600 frames report 0.25.
void SetCounters(benchmark::State& state, std::uint64_t frames, std::uint64_t allocations) {
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0;
}

// Shared runs before the allocation count is read and before the loop starts the timer, so
// building the scene counts towards neither.
void SceneRenderer(benchmark::State& state) {
  Scene& s = Shared();
  std::uint64_t frames = 0;
  const std::uint64_t before = vorlan::bench::CppAllocations();
  for (auto _ : state) {
    s.output->Render();
    ++frames;
  }
  SetCounters(state, frames, vorlan::bench::CppAllocations() - before);
}

void DirectSdl(benchmark::State& state) {
  Scene& s = Shared();
  SDL_Renderer* renderer = s.output->renderer();  // the same frame and the same uploads
  std::uint64_t frames = 0;
  const std::uint64_t before = vorlan::bench::CppAllocations();
  for (auto _ : state) {
    // SDL keeps render state between calls. A clip left by an earlier frame would cut the fill
    // below, and a blend mode would mix it with the black clear.
    SDL_RenderSetClipRect(renderer, nullptr);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_SetRenderDrawColor(renderer, s.background.r, s.background.g, s.background.b, 255);
    const SDL_Rect all{0, 0, kWidth, kHeight};
    SDL_RenderFillRect(renderer, &all);
    for (auto& [texture, geometry] : s.direct) {
      SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
      SDL_RenderGeometry(renderer, texture, geometry.first.data(), static_cast<int>(geometry.first.size()),
                         geometry.second.data(), static_cast<int>(geometry.second.size()));
    }
    // Presenting flushes the drawing SDL has queued, so that work falls inside the timed
    // iteration.
    SDL_RenderPresent(renderer);
    ++frames;
  }
  SetCounters(state, frames, vorlan::bench::CppAllocations() - before);
}

}  // namespace

int main(int argc, char** argv) {
  vorlan::bench::RegisterPairs("Frame", &SceneRenderer, &DirectSdl, {}, vorlan::bench::kDefaultPairs,
                               [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond); });
  benchmark::Initialize(&argc, argv);
  vorlan::bench::PairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The ratio is direct time over renderer time: 8 ms against 10 ms gives 0.8.
  reporter.PrintRatio("2,000 sprites (4 sheets) + 200 texts, 1280 x 720 software frame / the same vertices to SDL directly",
                      "Frame", "at least 0.8");
  // Returns the scene the runs used, or builds it now if a filter excluded both sides.
  std::printf("batches: %zu textures in the direct frame\n", Shared().direct.size());
  std::printf("allocations per frame: %.0f (target 0)\n", reporter.Counter("Frame", "allocs_per_frame"));
  benchmark::Shutdown();
  return 0;
}
