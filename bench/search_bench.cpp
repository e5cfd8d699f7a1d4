// Op search as the agent tools run it over the registry (search records
// kept for the catalogue), and over a made-up list of the catalogue's size
// whose records are built for each query.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "internal/engine/registry/keywords.h"
#include "internal/engine/registry/registry.h"
#include "internal/engine/registry/search.h"

namespace tulvo::registry {
namespace {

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

void BM_SearchOps(benchmark::State& state) {
  const char* query = kQueries[state.range(0)];
  state.SetLabel(query);
  size_t found = 0;
  for (auto _ : state) {
    auto hits = SearchOps(query);
    found = hits.size();
    benchmark::DoNotOptimize(hits);
  }
  state.counters["ops"] = static_cast<double>(All().size());
  state.counters["hits"] = static_cast<double>(found);
}
BENCHMARK(BM_SearchOps)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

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
