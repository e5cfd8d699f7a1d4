/*
 * Answers what=sources: finds the sources that fit the query, adds what is already prepared of
 * each, and gives one page of rows with a note. inspectSources drives this. Prepared fills in a
 * hit's sound, sheet and state, and sourcesNote reads those fields back from the hits, so it has
 * to run after the loop that sets them.
 */
#include <fmt/format.h>

#include "internal/engine/session/engine.h"
#include "internal/server/agent/tools/call_context.h"
#include "internal/server/agent/tools/call_view.h"
#include "internal/server/agent/tools/inspect.h"
#include "internal/server/agent/tools/paging.h"
#include "internal/server/agent/tools/record_json.h"
#include "internal/server/audiofx/hearings.h"
#include "internal/server/picture/readback/contact_sheet.h"
#include "internal/server/projects/imports.h"

namespace tulvo::tools {

namespace {

using nlohmann::json;

// The search has no limit in effect for the agent.
constexpr int64_t kAllSources = 100000;
constexpr int64_t kSourcesPage = 25;
// The quiet stretches a source's heard lists at most.
constexpr int64_t kPausesListed = 12;
// The described stretches a concise row shows.
constexpr int64_t kSeenShown = 3;

// The concise row: lines, shot_changes and described are counts of lists that the full form gives
// whole. seen, heard, sheet and preparing are there only when they have something to say, so a
// missing key means no. src may be null, and then seen is left out.
json rowOf(const SourceHit& hit, const engine::Source* src, std::string_view q) {
  json row = {{"name", hit.shot},
              {"src", hit.src},
              {"caption", hit.caption},
              {"frames", hit.frames},
              {"fps", hit.fps},
              {"size", fmt::format("{}x{}", hit.width, hit.height)},
              {"sound", hit.sound},
              {"still", hit.still},
              {"shot_changes", hit.shot_changes.size()},
              {"lines", hit.said.size()},
              {"described", hit.shots.size()}};
  if (src) {
    std::vector<engine::Shot> seen = shotsMatching(src->shots, q, kSeenShown);
    if (!seen.empty()) row["seen"] = asJSON(seen);
  }
  if (hit.heard) row["heard"] = asJSON(*hit.heard);
  if (hit.sheet) row["sheet"] = true;
  if (hit.preparing) row["preparing"] = true;
  return row;
}

std::string joined(const std::vector<std::string>& parts) {
  return fmt::format("{}", fmt::join(parts, ", "));
}

}  // namespace

// heard stays empty when the source's index has no sound.
Preparation Prepared(const server::Server& s, const engine::Source& src, double fps) {
  Preparation out;
  if (const auto& sound = src.index.sound) {
    Heard heard{.level_db = sound->level_db,
                .pauses = sound->pauses,
                .bpm = sound->bpm,
                .tempo_sure = sound->tempo_sure};
    if (sound->pauses > 0)
      if (auto kept = audiofx::KeptHearing(s, src)) {
        // The kept stretches are turned into frames at the caller's rate. Only this list is cut,
        // not the count: with 20 pauses, pauses says 20 while pauses_at holds 12. If no hearing is
        // kept, pauses_at stays empty though pauses is above zero.
        heard.pauses_at = kept->At(fps).quiet;
        if (heard.pauses_at.size() > size_t(kPausesListed)) heard.pauses_at.resize(kPausesListed);
      }
    out.heard = std::move(heard);
  }
  out.sheet = readback::HasKeptSheet(s, src);
  out.preparing = projects::Unprepared(src);
  return out;
}

// Each sentence is added only when it applies, so with nothing under way and no sound heard the
// note is empty.
std::string sourcesNote(const server::Server& s, const std::vector<SourceHit>& hits, double fps) {
  std::vector<std::string> sentences;
  if (s.proj && s.Engine()) {
    if (auto going = projects::ImportsOf(s).Going(); !going.empty())
      sentences.push_back("Still being imported: " + joined(going) + ".");
  }
  std::vector<std::string> preparing;
  bool heard = false;
  for (const SourceHit& hit : hits) {
    if (hit.preparing) preparing.push_back(hit.src);
    heard = heard || hit.heard.has_value();
  }
  if (!preparing.empty())
    sentences.push_back(
        "Still being read for you (its sound and sheet are worked out when you ask, a little "
        "slower): " +
        joined(preparing) + ".");
  if (heard)
    sentences.push_back(fmt::format(
        "heard is the sound as the import heard it: level_db where it isn't quiet, pauses (quiet "
        "stretches; pauses_at, up to {}, in frames from the source's start at {:g} fps, as a "
        "clip's in), and bpm when the beat is steady. tulvo.analyse.sound(src) gives the whole "
        "of it at once; look what=sheet srcs=[...] shows the kept sheets together.",
        kPausesListed, fps));
  return fmt::format("{}", fmt::join(sentences, " "));
}

errs::Result<server::OpOut> inspectSources(const server::Server& s, const ToolCall& call) {
  const server::OpCall op = OpCallOf(call);
  const std::string q = op.Str("q");
  const bool full = op.Str("detail") == "full";
  // The same rate goes to Prepared and to the note, so the rate the note names is the one
  // pauses_at was worked out at.
  const double fps = op.Fps(nullptr);
  auto e = s.Engine();
  if (!e) return errs::Error("no project is open");
  const engine::Sources sources = e->Src();

  std::vector<SourceHit> hits = FindSources(s, q, kAllSources);
  json rows = json::array();
  // Taken by reference, because the fields set here are read again by sourcesNote. A hit whose
  // source isn't found keeps what the search gave it.
  for (SourceHit& hit : hits) {
    const engine::Source* src = sources.find(hit.src);
    if (src) {
      Preparation prep = Prepared(s, *src, fps);
      hit.heard = std::move(prep.heard);
      hit.sheet = prep.sheet;
      hit.preparing = prep.preparing;
    }
    rows.push_back(full ? asJSON(hit) : rowOf(hit, src, q));
  }
  server::OpOut out;
  // Every hit has been prepared and made into a row by now, not just this page's, so count and the
  // note cover them all and the work grows with the hits.
  PutPage(out.Result, "sources", rows, PageAsked(call.A), kSourcesPage);
  out.Result["count"] = hits.size();
  out.Note = sourcesNote(s, hits, fps);
  CallStepAs(call, "inspect", fmt::format("Looked through the sources · {}", hits.size()), "");
  return out;
}

}  // namespace tulvo::tools
