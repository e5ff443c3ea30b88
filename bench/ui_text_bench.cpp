// Text layout from cold caches beside raw shaping, and the cost of an unchanged relayout.
//
// ColdLayout lays out 1,000 labels (600 English, 300 Chinese, 100 mixed; width 300, size 24)
// with fresh layouts: markup, coverage runs, ICU grapheme and line breaks, shaping, greedy
// fill and positions. The baseline is hb_shape of the same strings with the covering font
// given (DejaVu Sans for English, Noto Sans CJK for the rest), one buffer reused.
// UnchangedRelayout updates the same 1,000 layouts with the same input; "allocs_per_layout"
// comes from a replaced operator new and must be 0.
#include <benchmark/benchmark.h>
#include <hb.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/paired.h"
#include "engine/text/text_layout.h"

namespace {

using engine::text::Font;
using engine::text::FontFace;
using engine::text::FontLibrary;
using engine::text::TextLayout;
using engine::text::TextParams;
using engine::text::TextShaper;

// The inputs shared by the three benchmarks: texts[i] is to be shaped with covering[i]. The shaper
// is built on the library, so the library must stay declared before it.
struct Corpus {
  FontLibrary library;
  TextShaper shaper{library};
  std::shared_ptr<const Font> font;
  std::shared_ptr<FontFace> cjk;
  std::vector<std::string> texts;
  // Plain pointers that do not own their faces; font and cjk above are held for as long as the
  // corpus lives.
  std::vector<const FontFace*> covering;

  Corpus() {
    library.SetLanguage("ZH_CN");
    font = library.LoadFont({"system:DejaVuSans.ttf", "", {}});
    cjk = library.LoadFace("system:NotoSansCJK-Regular.ttc#Noto Sans CJK SC");
    // Stops the program, since timings on other fonts could not be compared with the target.
    if (!font || !cjk) {
      std::fprintf(stderr, "ui_text_bench: DejaVu Sans or Noto Sans CJK is not installed\n");
      std::exit(1);
    }
    const char* english[] = {"Collect the daily reward before the timer runs out",
                             "Your city has grown: new buildings are available in the shop",
                             "Merge three items of the same kind to make a better one",
                             "Not enough coins. Watch a video or visit the store to get more",
                             "The event ends in two days; finish the quests to win the chest",
                             "Tap and hold to move a building"};
    const char* chinese[] = {"领取每日奖励，请在倒计时结束前完成。", "你的城市成长了：商店里有新的建筑可以购买。",
                             "合并三个相同的物品，得到一个更好的物品。"};
    const char* mixed[] = {"获得 1234 金币", "第 3 关：收集 25 个 Stars"};
    // The running number makes each label different within a pass: i = 7 takes english[1] and ends
    // in " #7". Without it only 11 distinct strings would be laid out, and repeats could be
    // answered from a cache.
    for (int i = 0; i < 600; ++i) add(std::string(english[i % 6]) + " #" + std::to_string(i), &font->primary());
    for (int i = 0; i < 300; ++i) add(std::string(chinese[i % 3]) + std::to_string(i), cjk.get());
    for (int i = 0; i < 100; ++i) add(std::string(mixed[i % 2]) + " " + std::to_string(i), cjk.get());
  }
  // The one place that fills both vectors, which keeps them the same length; RawShape() indexes
  // both with one i.
  void add(std::string text, const FontFace* face) {
    texts.push_back(std::move(text));
    covering.push_back(face);
  }
  static TextParams Params() {
    TextParams p;
    p.size = 24;
    p.width = 300;
    return p;
  }
};

// Built on the first call and then reused. main() makes that call before registering anything, so
// font loading stays out of the timings and a missing font ends the run early.
Corpus& Shared() {
  static Corpus corpus;
  return corpus;
}

void ColdLayout(benchmark::State& state) {
  Corpus& c = Shared();
  const TextParams params = Corpus::Params();
  std::size_t glyphs = 0;
  for (auto _ : state) {
    for (const std::string& text : c.texts) {
      // A new layout for each label carries nothing over from the one before; its construction and
      // destruction are part of the measured time.
      TextLayout layout;
      layout.Update(c.shaper, c.font, text, params);
      glyphs += layout.glyphs().size();
      benchmark::DoNotOptimize(layout.preferredHeight());
    }
  }
  // The sum runs over all passes, so dividing by the iterations gives the glyphs of one pass over
  // the 1,000 labels.
  state.counters["glyphs"] = static_cast<double>(glyphs) / static_cast<double>(state.iterations());
}

void RawShape(benchmark::State& state) {
  Corpus& c = Shared();
  hb_buffer_t* buffer = hb_buffer_create();
  for (auto _ : state) {
    for (std::size_t i = 0; i < c.texts.size(); ++i) {
      // After hb_shape the buffer holds glyphs, so it has to be emptied before text is added
      // again. Clearing the contents keeps the allocated memory for the next string.
      hb_buffer_clear_contents(buffer);
      hb_buffer_add_utf8(buffer, c.texts[i].data(), static_cast<int>(c.texts[i].size()), 0, -1);
      // Clearing also drops direction, script and language, so they are guessed anew from each
      // string; hb_shape needs a direction. A mixed label is shaped as a single run under one
      // guessed script.
      hb_buffer_guess_segment_properties(buffer);
      hb_shape(c.covering[i]->hbFont(), buffer, nullptr, 0);
      benchmark::DoNotOptimize(hb_buffer_get_glyph_positions(buffer, nullptr));
    }
  }
  hb_buffer_destroy(buffer);
}

void UnchangedRelayout(benchmark::State& state) {
  Corpus& c = Shared();
  const TextParams params = Corpus::Params();
  std::vector<TextLayout> layouts(c.texts.size());
  // The first layout of each label happens here, before the allocation count is read, so that the
  // loop sees only repeats with equal input.
  for (std::size_t i = 0; i < c.texts.size(); ++i) layouts[i].Update(c.shaper, c.font, c.texts[i], params);
  long long updates = 0, changed = 0;
  const auto before = vorlan::bench::CppAllocations();
  for (auto _ : state) {
    // The results are added up into "relaid", which stays 0 as long as each Update returns false.
    for (std::size_t i = 0; i < c.texts.size(); ++i) changed += layouts[i].Update(c.shaper, c.font, c.texts[i], params);
    updates += static_cast<long long>(c.texts.size());
  }
  const auto allocs = vorlan::bench::CppAllocations() - before;
  // Divided by single layouts, not passes: 500 allocations in one pass over 1,000 labels would
  // read 0.5.
  state.counters["allocs_per_layout"] = updates ? static_cast<double>(allocs) / static_cast<double>(updates) : 0;
  state.counters["relaid"] = static_cast<double>(changed);
}

}  // namespace

int main(int argc, char** argv) {
  Shared();
  vorlan::bench::RegisterPairs("ColdLayout", &ColdLayout, &RawShape, {}, vorlan::bench::kDefaultPairs,
                               [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond); });
  // Registered alone because it has no baseline. The reported time covers all 1,000 updates of a
  // pass, not one.
  benchmark::RegisterBenchmark("UnchangedRelayout", &UnchangedRelayout)->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  vorlan::bench::PairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ratio = reporter.MedianRatio("ColdLayout");
  // The ratio is raw time over layout time, so the target of at least 0.5 is the same as at most
  // 2x here.
  if (ratio > 0)
    std::printf("1,000 cold layouts / raw hb_shape of the same strings: %.2fx (target at most 2)\n", 1.0 / ratio);
  reporter.PrintRatio("raw hb_shape / cold layout (time ratio)", "ColdLayout", "at least 0.5");
  benchmark::Shutdown();
  return 0;
}
