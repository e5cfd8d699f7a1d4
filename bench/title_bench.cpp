// A 1080p title of three lines (by word, popping in, with stroke, shadow
// and word boxes) drawn from its cached layout into the picture of the
// frame before, as the compositor draws it, on a frame
// mid-move and on a settled one. Its floor in the same run: the same words
// shaped by HarfBuzz and their glyphs drawn by FreeType alone into a
// cleared float picture of the same size, every frame, in turns with ours.
// The layout made
// afresh (shaping, sprites, boxes) is reported beside them.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "bench/floor_pairs.h"
#include "internal/text/layout.h"
#include "internal/text/layout_cache.h"
#include "internal/text/parallel.h"
#include "internal/text/pic.h"
#include "internal/text/title_frame.h"

namespace {

using namespace tulvo;

constexpr int W = 1920, H = 1080;
constexpr int64_t kLen = 150;
constexpr int kRuns = 40;
// A frame mid-move and one where every word has settled.
constexpr int64_t kMid = 10, kSettled = 100;

engine::Title benchTitle() {
  engine::Title t;
  t.text = "The night we left\nthe city behind us\nfor the last time";
  t.size = 0.08;
  t.y = 0.5;
  t.color = "#ffffff";
  t.by = "word";
  t.in = "pop";
  t.in_len = 12;
  t.stagger = 2;
  t.stroke = 0.08;
  t.stroke_color = "#101010";
  t.shadow = 0.6;
  t.box = "word";
  t.box_color = "#2040c0";
  t.box_opacity = 0.8;
  return t;
}

// HarfBuzz and FreeType alone: each unit's text shaped at px and its
// glyphs' coverage laid white into the picture at the unit's place.
struct Floor {
  FT_Library lib = nullptr;
  FT_Face ft = nullptr;
  hb_font_t* font = nullptr;
  text::Pic pic = text::NewPic(W, H);

  explicit Floor(const text::titleSet& set) {
    if (FT_Init_FreeType(&lib) != 0) throw std::runtime_error("FreeType did not start");
    const std::string& bytes = *set.face->bytes;
    if (FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(bytes.data()),
                           FT_Long(bytes.size()), set.face->index, &ft) != 0)
      throw std::runtime_error("the face does not parse");
    FT_Set_Char_Size(ft, 0, FT_F26Dot6(set.px * 64), 72, 72);
    font = hb_ft_font_create_referenced(ft);
  }
  ~Floor() {
    hb_font_destroy(font);
    FT_Done_Face(ft);
    FT_Done_FreeType(lib);
  }

  void draw(const text::titleSet& set) {
    text::Clear(pic.P);
    hb_buffer_t* buf = hb_buffer_create();
    for (const text::unit& u : set.units) {
      hb_buffer_reset(buf);
      hb_buffer_add_utf8(buf, u.text.data(), int(u.text.size()), 0, int(u.text.size()));
      hb_buffer_guess_segment_properties(buf);
      hb_shape(font, buf, nullptr, 0);
      unsigned n = 0;
      const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
      const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
      double pen = u.x + set.margin;
      const double base = u.y + set.margin + set.asc;
      for (unsigned i = 0; i < n; i++) {
        if (FT_Load_Glyph(ft, info[i].codepoint, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0)
          continue;
        const FT_GlyphSlot g = ft->glyph;
        const int x0 = int(pen + pos[i].x_offset / 64.0) + g->bitmap_left;
        const int y0 = int(base - pos[i].y_offset / 64.0) - g->bitmap_top;
        for (unsigned r = 0; r < g->bitmap.rows; r++) {
          const int y = y0 + int(r);
          if (y < 0 || y >= H) continue;
          for (unsigned c = 0; c < g->bitmap.width; c++) {
            const int x = x0 + int(c);
            if (x < 0 || x >= W) continue;
            const float a = g->bitmap.buffer[r * unsigned(g->bitmap.pitch) + c] / 255.0f;
            float* p = &pic.P[(size_t(y) * W + x) * 4];
            for (int k = 0; k < 4; k++) p[k] = a + p[k] * (1 - a);
          }
        }
        pen += pos[i].x_advance / 64.0;
      }
    }
    hb_buffer_destroy(buf);
  }
};

void BM_TitleFrame(benchmark::State& state) {
  const engine::Title t = benchTitle();
  auto set = text::SetOf(t, W, H);
  if (!set) throw std::runtime_error(set.error().message());
  Floor floor(**set);
  bench::Paired mid, settled;
  double laySecs = 0;
  for (auto _ : state) {
    // Into one picture, as the compositor draws a title layer.
    text::Pic pic;
    auto frame = [&](int64_t f) {
      return bench::timed([&] {
        auto drawn = text::DrawTitleFrame(pic, t, f, kLen, W, H, 25);
        if (!drawn) throw std::runtime_error(drawn.error().message());
        benchmark::DoNotOptimize(pic.P.data());
      });
    };
    auto drawFloor = [&] { return bench::timed([&] { floor.draw(**set); }); };
    mid = bench::interleaved(
        kRuns, [&] { return frame(kMid); }, drawFloor);
    settled = bench::interleaved(
        kRuns, [&] { return frame(kSettled); }, drawFloor);
    std::vector<double> lays;
    for (int i = 0; i < kRuns; i++)
      lays.push_back(bench::timed([&] {
                       auto laid = text::layTitle(t, W, H);
                       benchmark::DoNotOptimize(laid);
                     }).value);
    laySecs = bench::median(lays);
  }
  state.counters["mid_ms"] = mid.ours.value * 1e3;
  state.counters["floor_ms"] = mid.floor.value * 1e3;
  state.counters["mid_ratio"] = mid.ratio();
  state.counters["settled_ms"] = settled.ours.value * 1e3;
  state.counters["settled_ratio"] = settled.ratio();
  // The drawing is split over the cores; the floor runs on one.
  state.counters["mid_cpu_ms"] = mid.ours.cpu * 1e3;
  state.counters["floor_cpu_ms"] = mid.floor.cpu * 1e3;
  state.counters["layout_ms"] = laySecs * 1e3;
}
BENCHMARK(BM_TitleFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
