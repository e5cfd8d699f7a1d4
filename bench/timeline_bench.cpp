// Reading, writing, laying out and copying a large timeline: the work done
// on every edit and every save.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <malloc.h>
#include <simdjson.h>
#include <nlohmann/json.hpp>

#include "bench/floor_pairs.h"
#include "internal/engine/model/records.h"
#include "internal/engine/model/timeline.h"
#include "internal/jsonform/record.h"
#include "internal/jsonform/writer.h"
#include "internal/server/jobs/frame_memory.h"

namespace tulvo::engine {
namespace {

// The heap held as the backend holds it, which fixes the allocator's
// thresholds at start: the memory a read frees stays in the arena for the
// next, rather than going back to the system as glibc's own thresholds
// may let it.
[[maybe_unused]] const bool heldAsTheBackend = (jobs::MapFrameBlocks(), true);

// A 1080p timeline with the tracks named, V for video and A for audio.
Timeline withTracks(const char* name, std::initializer_list<const char*> tracks) {
  Timeline t;
  t.id = "tl1";
  t.name = name;
  t.project = "p1";
  t.fps = 25;
  t.w = 1920;
  t.h = 1080;
  for (const char* id : tracks) {
    Track& tr = t.tracks.emplace_back();
    tr.id = tr.name = id;
    tr.kind = id[0] == 'V' ? "video" : "audio";
  }
  return t;
}

// 5,000 clips over four tracks; most carry keys, effects, a layer and a
// grade as a finished cut would, and every fiftieth is a title.
Timeline bigTimeline() {
  Timeline t = withTracks("Big cut", {"V1", "V2", "A1", "A2"});
  t.start = 90000;
  for (int i = 0; i < 5000; ++i) {
    Clip& c = t.clips.emplace_back();
    c.id = "c" + std::to_string(i + 1);
    c.track = t.tracks[i % 4].id;
    c.at = (i / 4) * 48;
    c.len = 48;
    if (i % 50 == 0) {
      Title& title = c.title.emplace();
      title.text = "Chapter " + std::to_string(i / 50);
      title.size = 0.08;
      title.y = 0.8;
      title.color = "#ffffff";
      title.in = "pop";
      title.in_len = 6;
      continue;
    }
    c.src = "s" + std::to_string(i % 40);
    c.in = i * 7 % 900;
    if (i % 3 == 0) c.speed = 1.5;
    c.anim["scale"] = {Key{0, 1, "out"}, Key{24, 1.2, ""}, Key{47, 1.1, ""}};
    c.anim["opacity"] = {Key{0, 0, ""}, Key{6, 1, ""}};
    Effect& glow = c.fx.emplace_back();
    glow.kind = "glow";
    glow.amount = 0.4;
    glow.color = "#ffcc00";
    Layer& layer = c.layer.emplace();
    layer.opacity = 0.9;
    layer.scale = 1.1;
    layer.x = 0.05;
    Grade& g = c.grade.emplace();
    g.exposure = 0.25;
    g.saturation = -0.1;
    g.lift = {0.01, 0, -0.01};
  }
  t.next = 5000;
  t.updated = "2026-12-21T13:55:46Z";
  return t;
}

const Timeline& fixture() {
  static const Timeline t = bigTimeline();
  return t;
}

// A timeline's bytes as the engine reads them, with the room past the end
// that lets the reader take them where they lie: laid out as the saved
// timeline file (3.4 MB; the open reads it) for 1, compact as a state file
// or a request's body for 0.
std::string fileBytes(const benchmark::State& state) {
  const std::string compact = jsonform::toJSON(fixture());
  const std::string text = state.range(0) ? jsonform::layOut(compact) : compact;
  std::string bytes;
  bytes.reserve(text.size() + jsonform::kReadPadding);
  bytes.assign(text);
  return bytes;
}

// The heap blocks made so far, for a read's count per clip: counted only
// while a bench asks, so that the count's locked add weighs on no timing
// it is compared with.
std::atomic<std::size_t> allocations{0};
std::atomic<bool> countingAllocations{false};

// The read alone: each timeline is freed outside the timing, as the
// engine keeps what it reads.
void BM_ReadTimeline(benchmark::State& state) {
  const std::string text = fileBytes(state);
  std::size_t made = 0;
  countingAllocations = true;
  for (auto _ : state) {
    auto t = std::make_unique<Timeline>();
    const std::size_t before = allocations.load(std::memory_order_relaxed);
    auto ok = jsonform::fromPaddedJSON(text, *t);
    made += allocations.load(std::memory_order_relaxed) - before;
    if (!ok) state.SkipWithError(ok.error().message().c_str());
    benchmark::DoNotOptimize(*t);
    state.PauseTiming();
    t.reset();
    state.ResumeTiming();
  }
  countingAllocations = false;
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.counters["allocs_per_clip"] =
      static_cast<double>(made) / static_cast<double>(state.iterations() * fixture().clips.size());
}
BENCHMARK(BM_ReadTimeline)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The read and the freeing of the timeline it made.
void BM_ReadAndFreeTimeline(benchmark::State& state) {
  const std::string text = fileBytes(state);
  for (auto _ : state) {
    Timeline t;
    auto ok = jsonform::fromPaddedJSON(text, t);
    if (!ok) state.SkipWithError(ok.error().message().c_str());
    benchmark::DoNotOptimize(t);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadAndFreeTimeline)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The floors of reading the same bytes: nlohmann's parse into its DOM
// (built and freed each time), its SAX parser alone, and simdjson's parse
// (interleaved with ours, below).
void BM_ParseTimelineDOM(benchmark::State& state) {
  const std::string text = jsonform::toJSON(fixture());
  for (auto _ : state) {
    nlohmann::json j = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseTimelineDOM)->Unit(benchmark::kMillisecond);

// nlohmann's parser with events that do nothing: the least any reader on
// its SAX interface can take.
struct IgnoreEvents {
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(int64_t) { return true; }
  bool number_unsigned(uint64_t) { return true; }
  bool number_float(double, const std::string&) { return true; }
  bool string(std::string&) { return true; }
  bool binary(nlohmann::json::binary_t&) { return true; }
  bool start_object(std::size_t) { return true; }
  bool key(std::string&) { return true; }
  bool end_object() { return true; }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) {
    return false;
  }
};

void BM_ScanTimelineSAX(benchmark::State& state) {
  const std::string text = jsonform::toJSON(fixture());
  for (auto _ : state) {
    IgnoreEvents events;
    if (!nlohmann::json::sax_parse(text, &events)) state.SkipWithError("the text does not parse");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ScanTimelineSAX)->Unit(benchmark::kMillisecond);

// A cut of plain clips, one after another over two tracks.
Timeline plainTimeline(int clips) {
  Timeline t = withTracks("Plain cut", {"V1", "A1"});
  for (int i = 0; i < clips; ++i) {
    Clip& c = t.clips.emplace_back();
    c.id = "c" + std::to_string(i + 1);
    c.track = t.tracks[i % 2].id;
    c.src = "s" + std::to_string(i % 40);
    c.at = (i / 2) * 48;
    c.in = i * 7 % 900;
    c.len = 48;
  }
  t.next = clips;
  return t;
}

using tulvo::bench::median;

// Our read of a saved timeline file against simdjson's DOM parse of the
// same padded bytes, in pairs whose order alternates, each timeline freed
// outside the timing: the medians and their ratio. Both sides keep their
// parser's buffers from read to read (ours through its pool, simdjson's
// parser reused), and meet the heap alike: as the last read left it
// (warm, held as the backend holds it), or handed back to the system
// before each read of either side (cold, as a project's open may find it).
void BM_ReadAgainstSimdjson(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const bool cold = state.range(1) != 0;
  Timeline plain;
  if (state.range(0)) plain = plainTimeline(static_cast<int>(state.range(0)));
  const Timeline& t = state.range(0) ? plain : fixture();
  const std::string laid = jsonform::layOut(jsonform::toJSON(t));
  std::string text;
  text.reserve(laid.size() + jsonform::kReadPadding);
  text.assign(laid);
  const simdjson::padded_string padded(laid);
  simdjson::dom::parser parser;
  std::vector<double> ours, floor;
  for (auto _ : state) {
    auto readOurs = [&] {
      auto read = std::make_unique<Timeline>();
      if (cold) malloc_trim(0);
      const auto at = Clock::now();
      auto ok = jsonform::fromPaddedJSON(text, *read);
      ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - at).count());
      if (!ok) state.SkipWithError(ok.error().message().c_str());
      benchmark::DoNotOptimize(*read);
    };
    auto readFloor = [&] {
      if (cold) malloc_trim(0);
      const auto at = Clock::now();
      auto doc = parser.parse(padded);
      floor.push_back(std::chrono::duration<double, std::milli>(Clock::now() - at).count());
      if (doc.error()) state.SkipWithError(simdjson::error_message(doc.error()));
      benchmark::DoNotOptimize(doc);
    };
    if (ours.size() % 2) {
      readFloor();
      readOurs();
    } else {
      readOurs();
      readFloor();
    }
  }
  const double a = median(ours), b = median(floor);
  state.counters["ours_ms"] = a;
  state.counters["simdjson_ms"] = b;
  state.counters["ratio"] = a / b;
  state.SetLabel(std::to_string(t.clips.size()) + " clips, " + std::to_string(laid.size() / 1000) +
                 " kB" + (state.range(0) == 0 ? ", the bench cut" : ", plain") +
                 (cold ? ", cold heap" : ", warm heap"));
}
BENCHMARK(BM_ReadAgainstSimdjson)
    ->ArgsProduct({{0, 5000, 20000}, {0, 1}})
    ->Iterations(21)
    ->Unit(benchmark::kMillisecond);

void BM_WriteTimeline(benchmark::State& state) {
  std::string out;
  for (auto _ : state) {
    out.clear();
    jsonform::appendJSON(out, fixture());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_WriteTimeline)->Unit(benchmark::kMillisecond);

// The saved file's layout, reusing one output buffer as the engine does.
void BM_LayOutTimeline(benchmark::State& state) {
  const std::string compact = jsonform::toJSON(fixture());
  std::string out;
  for (auto _ : state) {
    out.clear();
    jsonform::layOut(compact, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(compact.size()));
}
BENCHMARK(BM_LayOutTimeline)->Unit(benchmark::kMillisecond);

void BM_CloneTimeline(benchmark::State& state) {
  for (auto _ : state) {
    Timeline copy = Clone(fixture());
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CloneTimeline)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tulvo::engine

// Counts the blocks the program makes; the default delete frees them.
void* operator new(std::size_t n) {
  if (tulvo::engine::countingAllocations.load(std::memory_order_relaxed))
    tulvo::engine::allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
