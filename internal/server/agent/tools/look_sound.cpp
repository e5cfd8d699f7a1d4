/*
 * Turns sound into pictures an agent can look at: a source's waveform with its beats, bars and
 * hits, and the loudness curve of the cut's mix. The waveform path works out a range in timeline
 * frames, converts it to seconds, and reads both the hearing and the samples over it before
 * drawing. The loudness path measures the mix over the span and plots its steps on a fixed canvas.
 * Both answer with a picture and text explaining its colours, and record their step once the
 * picture exists.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/engine/session/engine.h"
#include "internal/render/sound_picture.h"
#include "internal/server/agent/tools/call_context.h"
#include "internal/server/agent/tools/look_listen.h"
#include "internal/server/audiofx/hearings.h"
#include "internal/server/audiofx/mix.h"
#include "internal/server/picture/readback/sound_reads.h"
#include "internal/text/png.h"

namespace tulvo::tools {

namespace {

using nlohmann::json;

constexpr int kPcmRate = 8000;
// The height is the 60 dB range at 4 rows a dB, the scale rowOf uses, so the two must change
// together.
constexpr int kLoudW = 1200, kLoudH = 240;
// The bottom of the loudness picture; a "silent" step is drawn there.
constexpr double kFloorDb = -60;

using RGB = std::array<uint8_t, 3>;

// The row of a level: 0 dB at the top, -60 dB and below at the bottom.
int rowOf(double db) { return int(std::min(std::max(-db, 0.0), -kFloorDb) * 4); }

// The curve's value of one step of the series: a level, or the floor for a
// step the measure calls silent (a text, never read as a number).
double levelOf(const json& step) {
  // A step without the key becomes null here and is drawn at the floor, like a silent one.
  const json& v = step.contains("lufs") ? step["lufs"] : json();
  return v.is_number() ? v.get<double>() : kFloorDb;
}

// The levels every half second against the targets, as a PNG.
errs::Result<std::string> loudnessPicture(const std::vector<double>& values) {
  std::vector<uint8_t> px(size_t(kLoudW) * kLoudH * 4);
  auto set = [&](int x, int y, RGB c) {
    // Points off the canvas are dropped, which lets callers draw strokes over the edges without
    // checking.
    if (x < 0 || x >= kLoudW || y < 0 || y >= kLoudH) return;
    uint8_t* p = &px[(size_t(y) * kLoudW + size_t(x)) * 4];
    p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
  };
  // The order of drawing is the order of layers: background, then target lines, then the curve on
  // top. This first pass also makes every pixel opaque.
  for (int y = 0; y < kLoudH; ++y)
    for (int x = 0; x < kLoudW; ++x) set(x, y, {18, 18, 20});
  // These land on rows 56, 92 and 4. The legend in lookLoudness names the same levels and colours.
  const std::pair<double, RGB> targets[] = {
      {-14, {90, 160, 255}}, {-23, {80, 80, 90}}, {-1, {230, 70, 70}}};
  for (const auto& [db, colour] : targets)
    for (int x = 0; x < kLoudW; ++x) set(x, rowOf(db), colour);
  const int n = int(values.size());
  // Joins each value to the one before, so fewer than two values draw no curve. Six values sit 200
  // pixels apart, from x 0 to x 1000.
  for (int i = 1; i < n; ++i) {
    const int x0 = (i - 1) * kLoudW / n, x1 = i * kLoudW / n;
    for (int x = x0; x <= x1; ++x) {
      // With more values than columns x0 and x1 can be equal; the max then avoids dividing by
      // zero.
      const double t = double(x - x0) / double(std::max(x1 - x0, 1));
      const int y = rowOf(values[size_t(i - 1)] + (values[size_t(i)] - values[size_t(i - 1)]) * t);
      // The stroke is three rows thick. The floor falls on row 240, just below the canvas, so a
      // silent stretch shows as the single row 239.
      for (int dy = -1; dy <= 1; ++dy) set(x, y + dy, {240, 200, 90});
    }
  }
  return text::RGBA8PNG(px.data(), kLoudW, kLoudH);
}

// A number as its shortest text, a text as it is.
std::string shown(const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

}  // namespace

errs::Result<server::OpOut> lookSound(const server::Server& s, const Look& look) {
  const ToolCall& call = look.call;
  const server::OpCall& c = look.op;
  const server::TimelineView& view = look.view;
  auto found = c.Source(false);
  if (!found) return found.error();
  const engine::Source& src = **found;
  const double fps = view.timeline->fps > 0 ? view.timeline->fps : 24;
  const double rate = src.fps > 0 ? src.fps : fps;
  // The source's length in timeline frames: 300 frames at 30 fps on a 25 fps timeline make 250, so
  // the last is 249.
  const int64_t last = int64_t(double(src.frames) * fps / rate) - 1;
  const int64_t from = c.Has("from") ? std::max<int64_t>(c.Int("from", 0), 0) : 0;
  const int64_t to = c.Has("to") ? std::min(last, c.Int("to", last)) : last;
  // Equal ends are refused too, so a range spans at least two frames.
  if (from >= to) return errs::Error("to comes after from");

  // to is inclusive, hence the added frame: 0 to 249 at 25 fps covers 0 to 10 seconds.
  const double fromS = double(from) / fps, toS = double(to + 1) / fps;
  auto heard = audiofx::HearSource(s, src.id, fromS, toS, fps);
  if (!heard) return heard.error();
  auto samples = readback::Pcm(s, src.id, kPcmRate, fromS, toS);
  if (!samples) return samples.error();

  const bool marked = c.Flag("cuts");
  std::vector<int64_t> cuts;
  if (marked)
    for (int64_t f : render::CutsOver(*view.timeline, src.id))
      if (from <= f && f <= to) cuts.push_back(f);
  const int width = int(std::clamp<int64_t>(c.Int("width", 1400), 400, 2000));
  auto picture = render::Waveform(*samples, *heard, from, to, cuts, width, 260);
  if (!picture) return picture.error();

  // hits may be absent altogether, which is reported as 0.
  std::string text = fmt::format("{} frames {}–{} at {:g} fps: {} beats, {} bars, {} hits", src.id,
                                 from, to, fps, heard->beats.size(), heard->bars.size(),
                                 heard->hits ? heard->hits->size() : 0);
  if (heard->bpm > 0) text += fmt::format(", {:g} bpm", heard->bpm);
  if (marked) text += fmt::format("; {} cuts over it (red, along the bottom)", cuts.size());
  text += ". Beats faint, bars bright, hits orange along the top.";

  CallStepAs(call, call.Name, "Looked at the sound of " + src.id, "");
  return Pictured(std::move(text), std::move(*picture));
}

errs::Result<server::OpOut> lookLoudness(const server::Server& s, const Look& look) {
  const ToolCall& call = look.call;
  const server::OpCall& c = look.op;
  const server::TimelineView& view = look.view;
  auto span = c.Span(*view.timeline);
  if (!span) return span.error();
  auto mix = audiofx::MixGet(s, s.Engine(), view.timeline, span->from, span->to);
  if (!mix) return mix.error();

  std::vector<double> values;
  // If the mix has no loudness series the picture still shows the target lines.
  if (const json& steps = (*mix)["loudness"]; steps.is_array())
    for (const json& step : steps) values.push_back(levelOf(step));
  auto png = loudnessPicture(values);
  if (!png) return png.error();

  // This can be the text "silent" instead of a number, so it stays JSON and goes through shown for
  // the step.
  const json lufs = mix->value("lufs", json());
  CallStepAs(call, call.Name, fmt::format("Looked at the loudness · {} LUFS", shown(lufs)), "");
  server::OpOut out;
  out.Result = {{"lufs", lufs},
                {"true_peak", mix->value("true_peak", json())},
                {"lra", mix->value("lra", json())},
                {"tracks", mix->value("tracks", json())},
                {"picture",
                 "loudness every half second (yellow), -14 LUFS (blue), -23 (grey), -1 dBTP "
                 "(red), 0 to -60 dB top to bottom"}};
  out.Images.push_back(std::move(*png));
  return out;
}

}  // namespace tulvo::tools
