/*
 * Searches the open project's sources by words and turns each match into the record the agent
 * reads. FindSources filters on the project search's text, and hitOf joins that search's own hit
 * with facts taken from the source. shotsMatching applies the same every-word test to the single
 * shots of one source.
 */
#include "internal/server/agent/tools/source_search.h"

#include <filesystem>

#include "internal/engine/session/engine.h"
#include "internal/server/agent/tools/words.h"
#include "internal/server/projects/media_index.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::tools {

namespace {

// A limit the callers leave unset.
constexpr int64_t kDefaultLimit = 20;

SourceHit hitOf(const engine::Source& src) {
  projects::Hit found = projects::ToHit(src);
  SourceHit hit{.shot = std::move(found.shot),
                .caption = std::move(found.caption),
                .luma = found.luma,
                .lines = std::vector<std::string>{},
                .media = std::move(found.media),
                .shots = std::move(found.shots),
                .src = src.id,
                .frames = src.frames,
                .fps = src.fps,
                .width = src.w,
                .height = src.h,
                .still = src.still,
                .sound = !src.audio.empty(),
                .shot_changes = src.index.cuts};
  // Just the last part of the path is shown: "/shoot/day1/B002.mov" becomes "B002.mov". Sources
  // that were not imported get no file name.
  if (src.imported && !src.original.empty())
    hit.file = std::filesystem::path(src.original).filename().string();
  // The code itself stays out of the hit; has_code tells the agent that there is some.
  if (src.recipe)
    hit.recipe = HitRecipe{.generator = src.recipe->generator,
                           .params = src.recipe->params,
                           .seed = src.recipe->seed,
                           .has_code = !src.recipe->code.empty()};
  for (const engine::Line& line : src.lines) hit.said.push_back({line.in, line.out, line.text});
  return hit;
}

}  // namespace

std::vector<engine::Shot> shotsMatching(const std::vector<engine::Shot>& shots,
                                        std::string_view query, int64_t n) {
  const std::vector<std::string> words = textfmt::SplitWords(textfmt::Lower(query));
  std::vector<engine::Shot> out;
  for (const engine::Shot& shot : shots) {
    // Tested before a shot is added, so an n of 0 or less gives an empty list.
    if (int64_t(out.size()) >= n) break;
    if (HoldsAll(textfmt::Lower(shot.text), words))
      out.push_back({.from = shot.from, .to = shot.to, .text = shot.text});
  }
  return out;
}

std::vector<SourceHit> FindSources(const server::Server& s, std::string_view query, int64_t limit) {
  if (limit <= 0) limit = kDefaultLimit;
  std::vector<SourceHit> out;
  auto e = s.Engine();
  // Having no open engine counts as finding nothing, not as an error.
  if (!e) return out;
  const std::vector<std::string> words = textfmt::SplitWords(textfmt::Lower(query));
  for (const engine::Source& src : e->Project()->sources) {
    if (int64_t(out.size()) >= limit) break;
    // Unlike in shotsMatching, the text is not lower-cased here though the words are, so the match
    // relies on the case ShotText returns.
    if (HoldsAll(projects::ShotText(src), words)) out.push_back(hitOf(src));
  }
  return out;
}

}  // namespace tulvo::tools
