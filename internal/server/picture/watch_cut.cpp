/*
 * Draws a stretch of a timeline frame by frame at a small size and reports how it moves. Each
 * frame goes down a pipe to FFmpeg, whose filters find black and frozen stretches, while the loop
 * in WatchCut measures the change from the frame before and keeps small grey pictures around each
 * cut. Once the pipe is closed, FFmpeg's report is parsed, its seconds become record frames, and
 * the grey pictures tell how movement carries over the cuts. A frame or write that fails ends the
 * watch with an error and no partial result.
 */
#include "internal/server/picture/watch_cut.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "internal/engine/model/clips.h"
#include "internal/project/flow.h"
#include "internal/project/rates.h"
#include "internal/render/pixels.h"
#include "internal/server/picture/comp.h"
#include "internal/server/picture/finish/burnt_in_cut.h"
#include "internal/server/picture/frame_pipe.h"

namespace tulvo::picture {

namespace {

using nlohmann::json;

// greyOf steps through a row in whole pixels, so the width should be a multiple of its 64 columns:
// 320 / 64 = 5.
constexpr int kWatchW = 320;
// One limit for the whole watch: the pipe, the compositor and the search for burnt-in parts share
// its stop token.
constexpr std::chrono::minutes kWatchTime{10};

constexpr const char* kNote =
    "Watched as a render puts it together, with the render's own checks. still is every stretch "
    "of a second or more where the picture does not move (a render's QC lists these as frozen): "
    "a held screen, a paused recording, an end card with no motion; give each a slow push or "
    "drift (scale up 3 to 5 % across it), speed up the recording under it, or cut it shorter. "
    "black is where the picture is black for 0.1 s or more. motion is how much the picture "
    "changes every half second (the mean change between frames, in % of full scale): under "
    "about 0.1 reads as a still, a cursor moving over a still screen is about 0.1 to 0.5, a "
    "camera move or a push in 1 or more, a cut spikes it. cuts says how the movement carries "
    "across each cut, just outside any transition's blur: a hard cut where it bumps wants "
    "another shot, a later frame, or a transition running the way of the movement. burnt_in "
    "lists what stays fixed in a shot's source while its picture moves, where this shot's "
    "framing still shows it: usually a game's interface, a logo or a subtitle, sometimes a "
    "fixed part of the scene, so look (look what=frame at that clip): crop or reframe past the "
    "box (0–1 of the frame), or choose another moment. Frames are record frames.";

// The number FFmpeg printed at the front of text, digits and dots; 0 when
// it does not read whole.
double leadingNumber(std::string_view text, size_t& used) {
  // used counts the digits and dots even when they make no number, so callers can step past them:
  // "1.2.3" gives 0 with used at 5.
  used = 0;
  while (used < text.size() && (std::isdigit(uint8_t(text[used])) || text[used] == '.')) ++used;
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + used, v);
  if (ec != std::errc() || end != text.data() + used) return 0;
  return v;
}

// Every number that follows key in the report, in order.
std::vector<double> numbersAfter(std::string_view report, std::string_view key) {
  std::vector<double> out;
  for (size_t at = report.find(key); at != std::string_view::npos; at = report.find(key, at)) {
    at += key.size();
    size_t used = 0;
    const double v = leadingNumber(report.substr(at), used);
    // A key with no number behind it adds nothing, which is told by used and not by the value, as
    // 0 is a real time.
    if (used > 0) out.push_back(v);
    at += used;
  }
  return out;
}

// The pairs of "black_start:S black_end:E", the end right after its start.
std::vector<std::pair<double, double>> blackRuns(std::string_view report) {
  constexpr std::string_view start = "black_start:", end = " black_end:";
  std::vector<std::pair<double, double>> out;
  for (size_t at = report.find(start); at != std::string_view::npos;
       at = report.find(start, at)) {
    at += start.size();
    size_t used = 0;
    const double a = leadingNumber(report.substr(at), used);
    at += used;
    // A start whose end does not follow at once is dropped, and the search goes on from there.
    // "black_start:1.2 black_end:3.4" gives the pair 1.2 and 3.4.
    if (used == 0 || report.substr(at, end.size()) != end) continue;
    at += end.size();
    const double b = leadingNumber(report.substr(at), used);
    if (used == 0) continue;
    at += used;
    out.emplace_back(a, b);
  }
  return out;
}

// FFmpeg counts seconds from the first frame piped, so from is added back: 2 s at 25 fps from
// frame 100 is frame 150. Rounding makes up for the digits cut off in print.
int64_t frameOf(int64_t from, double seconds, double fps) {
  return from + std::llround(seconds * fps);
}

// The grey 64 × 36 picture of an RGB frame of w × h, for the motion measure.
std::string greyOf(const std::vector<uint8_t>& rgb, int w, int h) {
  std::string grey(project::flowBytes, '\0');
  const int step = w / project::flowW;
  for (int r = 0; r < project::flowH; ++r)
    for (int q = 0; q < project::flowW; ++q) {
      // Takes one pixel for each grey one, without averaging: at 320 wide, column 63 reads x =
      // 315.
      const size_t p = (size_t(r * h / project::flowH) * size_t(w) + size_t(step * q)) * 3;
      // The weights add up to 256, so after the shift white stays 255 and the sum cannot overflow
      // a byte.
      grey[size_t(r) * project::flowW + size_t(q)] =
          char((54 * rgb[p] + 183 * rgb[p + 1] + 19 * rgb[p + 2]) >> 8);
    }
  return grey;
}

}  // namespace

// A cut is the start of a clip strictly between lo and hi that is on, not Made and on a video
// track. Clips starting together give one cut, and the result is in increasing order.
std::vector<int64_t> PictureCuts(const engine::Timeline& t, int64_t lo, int64_t hi) {
  auto onVideo = [&](const engine::Clip& c) {
    for (const engine::Track& k : t.tracks)
      if (k.id == c.track) return k.kind == "video";
    return false;
  };
  std::set<int64_t> at;
  for (const engine::Clip& c : t.clips)
    if (!c.off && !engine::Made(c) && lo < c.at && c.at < hi && onVideo(c)) at.insert(c.at);
  return {at.begin(), at.end()};
}

errs::Result<json> WatchCut(const server::Server& s, std::shared_ptr<engine::Engine> e,
                            std::shared_ptr<const engine::Timeline> t, int64_t from, int64_t to,
                            const WatchProgress& progress) {
  const double fps = t->fps > 0 ? t->fps : 24;
  const int w = kWatchW;
  // Rounded in halves and doubled to keep the height even: 1920 × 1080 gives 180, 1080 × 1920
  // gives 568.
  const int h = 2 * int(std::lround(double(w) * double(t->h) / double(std::max<int64_t>(t->w, 1)) /
                                    2.0));
  Limit deadline(std::stop_token(), kWatchTime);
  const std::stop_token stop = deadline.Token();

  // The raw frames carry no header, so size, pixel format and rate here must match what the loop
  // writes. The output is thrown away; the filters' report is what counts.
  auto pipe = FramePipe::Start(
      stop, {"-nostdin", "-hide_banner", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s",
             fmt::format("{}x{}", w, h), "-r", project::RateArg(fps), "-i", "pipe:0", "-vf",
             "blackdetect=d=0.1:pix_th=0.06,freezedetect=n=0.0005:d=1", "-f", "null", "-"});
  if (!pipe) return pipe.error();
  auto comp = NewComp(s, e, t, {.W = w, .H = h, .FPS = fps, .Dir = e->Dir()});

  const std::vector<int64_t> cuts = PictureCuts(*t, from + 2, to - 2);
  const int64_t tenth = std::max<int64_t>(1, std::llround(fps / 10));
  const int64_t half = std::max<int64_t>(1, std::llround(fps / 2));
  const int64_t every = 2 * std::llround(fps);
  std::set<int64_t> samples;
  // At 25 fps a tenth is 3 frames, so a cut at 100 keeps 96, 99, 101 and 104: a pair on each side,
  // without the cut frame itself.
  for (int64_t c : cuts) samples.insert({c - tenth - 1, c - 1, c + 1, c + tenth + 1});
  std::map<int64_t, std::string> greys;

  const size_t bytes = size_t(w) * size_t(h) * 3;
  std::vector<uint8_t> frame(bytes), previous(bytes);
  json motion = json::array();
  double change = 0;
  int64_t changes = 0;
  errs::Status failed;
  for (int64_t k = from; k < to; ++k) {
    if (progress && every > 0 && (k - from) % every == 0)
      progress(double(k - from), double(to - from), "Watching the cut");
    auto canvas = comp->Frame(stop, k);
    if (!canvas) {
      failed = canvas.error();
      break;
    }
    render::RGB24(*canvas, frame);
    if (samples.contains(k)) greys[k] = greyOf(frame, w, h);
    if (k > from) {
      int64_t sum = 0;
      for (size_t i = 0; i < bytes; ++i) sum += std::abs(int(frame[i]) - int(previous[i]));
      change += double(sum) / double(bytes) / 255.0;
      ++changes;
    }
    // After the swap, previous holds the frame just drawn, ready for the next comparison; this is
    // why the write below sends previous.
    std::swap(frame, previous);
    // Closes a block of half a second, or the shorter one at the end. At 25 fps a block is 13
    // frames, and the first has 12 changes, as the opening frame has none before it.
    if ((k - from + 1) % half == 0 || k + 1 == to) {
      const double mean = changes > 0 ? change / double(changes) : 0;
      // In percent with one decimal: a mean of 0.0123 becomes 1.2.
      motion.push_back({{"at", k - ((k - from) % half)}, {"motion", std::round(mean * 1000) / 10}});
      change = 0;
      changes = 0;
    }
    if (auto st = (*pipe)->Write(previous); !st) {
      failed = st;
      break;
    }
  }
  comp->Close();
  // Closing ends FFmpeg's input and lets it finish, so the report is read after this. The pipe is
  // closed on a failure too.
  const errs::Status ended = (*pipe)->Close();
  // A Status is false when it holds an error. The loop's own failure goes first, as it says more
  // than FFmpeg's early end.
  if (!failed) return failed.error();
  const std::string report = (*pipe)->Report();
  if (!ended)
    return errs::Error(ended.error().kind(),
                       "the cut could not be watched: " + ReportTail(report));

  json black = json::array(), still = json::array();
  for (const auto& [a, b] : blackRuns(report))
    black.push_back({frameOf(from, a, fps), frameOf(from, b, fps)});
  const std::vector<double> starts = numbersAfter(report, "freeze_start: ");
  const std::vector<double> ends = numbersAfter(report, "freeze_end: ");
  int64_t stillFrames = 0;
  for (size_t i = 0; i < starts.size(); ++i) {
    const int64_t first = frameOf(from, starts[i], fps);
    // A freeze that lasts to the end of the stretch may have no end in the report, so it runs to
    // the last frame.
    const int64_t end = i < ends.size() ? frameOf(from, ends[i], fps) : to;
    still.push_back({first, end});
    stillFrames += end - first;
  }

  json across = json::array();
  for (int64_t c : cuts) {
    auto g = [&](int64_t f) -> const std::string* {
      auto it = greys.find(f);
      return it == greys.end() ? nullptr : &it->second;
    };
    const std::string *b0 = g(c - tenth - 1), *b1 = g(c - 1), *a0 = g(c + 1),
                      *a1 = g(c + tenth + 1);
    // A cut too near either end lacks a sample and is left out: at 25 fps one at from + 3 would
    // need from - 1, which was not drawn.
    if (!b0 || !b1 || !a0 || !a1) continue;
    // Both sides pass the later picture first, so their movements are measured the same way round
    // and can be compared.
    const project::FlowMeet m = project::FlowAcross({project::FlowBetween(*b1, *b0, 10)},
                                                    {project::FlowBetween(*a1, *a0, 10)});
    across.push_back({{"at", c}, {"before", m.before}, {"after", m.after}, {"carries", m.carries}});
  }

  json burnt = json::array();
  for (const finish::BurntEntry& b : finish::BurntInCut(s, stop, *e, *t, from, to))
    burnt.push_back({{"clip", b.clip},
                     {"at", b.at},
                     {"to", b.to},
                     {"box", {{"x", b.box.x}, {"y", b.box.y}, {"w", b.box.w}, {"h", b.box.h}}}});

  // The share is kept to three decimals, 30 still frames of 250 giving 0.12; the floor of 1 avoids
  // dividing by an empty stretch.
  const double share =
      std::round(double(stillFrames) / double(std::max<int64_t>(1, to - from)) * 1000) / 1000;
  return json{{"from", from},          {"to", to},         {"still", std::move(still)},
              {"still_share", share},  {"black", std::move(black)},
              {"motion", std::move(motion)},                 {"cuts", std::move(across)},
              {"burnt_in", std::move(burnt)},                {"note", kNote}};
}

}  // namespace tulvo::picture
