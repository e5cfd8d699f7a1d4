// Op search as the agent tools run it over the registry (search records
// kept for the catalogue) against its floor, each op's record touched once
// a query word, the two in turns; and over a made-up list of the
// catalogue's size whose records are built for each query.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/floor_pairs.h"
#include "internal/engine/registry/keywords.h"
#include "internal/engine/registry/registry.h"
#include "internal/engine/registry/search.h"

namespace tulvo::registry {
namespace {

constexpr int kCalls = 200, kRounds = 15;

const char* const kQueries[] = {
    "make it slow motion", "remove the green screen background",   "colour",
    "clip.trim",           "fade out the music at the end please", "qqqzzz",
};

Param param(std::string name, std::string type, std::string doc,
            std::vector<std::string> words = {}) {
  Param p;
  p.Name = std::move(name);
  p.Type = std::move(type);
  p.Doc = std::move(doc);
  p.Enum = std::move(words);
  return p;
}

// Two ops per row of the everyday-words table (about 300, near the size of
// the whole catalogue), with summaries, a doc and params like real ones.
std::vector<OpRef> synthetic() {
  std::vector<OpRef> ops;
  for (const auto& [name, words] : everydayWords()) {
    for (const char* suffix : {"", "_alt"}) {
      OpDef o;
      o.Name = name + suffix;
      o.Domain = name.substr(0, name.find('.'));
      o.Summary = "Change what " + words.front() + " does to a clip, from a frame for a length";
      o.Doc = "A longer explanation that names " + words.back() + " and how it carries.";
      o.Keywords = words;
      o.Params = std::vector<Param>{
          param("clip", "clip", "The clip's id, as inspect gives it after the clip's name"),
          param("at", "frames", "Record frame on the timeline, from 0 at its start"),
          param("len", "frames", "Length"),
          param("mode", "enum", "How it applies", {"normal", "multiply", "screen", "overlay"}),
      };
      ops.push_back(std::make_shared<const OpDef>(std::move(o)));
    }
  }
  return ops;
}

// The floor: the query cut into its words and each word's runs hashed, then
// every op's record touched once a word, asking the runs of its whole folded
// text (kept) whether the word may be in it.
std::vector<Grams> keptGrams() {
  std::vector<Grams> grams;
  for (const OpRef& op : All()) {
    const Searched r = searched(*op);
    std::string t = r.name + ' ' + r.summary + ' ' + r.keywordText + ' ' + r.rest;
    for (const std::string& f : r.fields) t += ' ' + f;
    grams.push_back(Grams::of(t));
  }
  return grams;
}

void BM_SearchOps(benchmark::State& state) {
  const char* query = kQueries[state.range(0)];
  state.SetLabel(query);
  const std::vector<Grams> grams = keptGrams();
  SearchOps(query);  // the records are built once for the catalogue
  size_t found = 0, seen = 0;
  // Whole rounds of each are timed, a call being a few microseconds.
  auto search = [&] {
    return bench::timed([&] {
      for (int i = 0; i < kCalls; ++i) {
        auto hits = SearchOps(query);
        found = hits.size();
        benchmark::DoNotOptimize(hits);
      }
    });
  };
  auto scan = [&] {
    return bench::timed([&] {
      for (int i = 0; i < kCalls; ++i)
        for (const std::string& word : queryWords(query)) {
          const std::vector<uint16_t> marks = Grams::marksOf(word);
          for (const Grams& g : grams) seen += g.mayHold(marks);
        }
      benchmark::DoNotOptimize(seen);
    });
  };
  bench::Paired p;
  for (auto _ : state) p = bench::interleaved(kRounds, search, scan);
  bench::report(state, p, "search_us", "touch_us", 1e6 / kCalls);
  state.counters["ops"] = static_cast<double>(All().size());
  state.counters["hits"] = static_cast<double>(found);
}
BENCHMARK(BM_SearchOps)
    ->DenseRange(0, 5)
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_SearchSynthetic(benchmark::State& state) {
  const auto ops = synthetic();
  const char* query = kQueries[state.range(0)];
  state.SetLabel(query);
  for (auto _ : state) {
    auto hits = searchIn(ops, query);
    benchmark::DoNotOptimize(hits);
  }
  state.counters["ops"] = static_cast<double>(ops.size());
}
BENCHMARK(BM_SearchSynthetic)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tulvo::registry
