/*
 * Answers what=transcript by turning the words heard in a timeline range into caption-like lines.
 * Said collects the words, Captions groups them by length and pause, q filters the lines, lineOf
 * makes each one JSON, and PutPage cuts out the page asked for. The call's step is logged last,
 * with the number of lines kept.
 */
#include <cmath>

#include <fmt/format.h>

#include "internal/engine/eval/captions.h"
#include "internal/engine/eval/said.h"
#include "internal/engine/session/engine.h"
#include "internal/server/agent/tools/call_context.h"
#include "internal/server/agent/tools/call_view.h"
#include "internal/server/agent/tools/inspect.h"
#include "internal/server/agent/tools/paging.h"
#include "internal/server/agent/tools/timeline_reader.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::tools {

namespace {

using nlohmann::json;

constexpr int64_t kLinesPage = 80;
// A line of the transcript: one caption line of up to this many bytes.
constexpr int64_t kLineChars = 90;
// A pause of this many seconds starts a new line.
constexpr double kLinePause = 0.7;

json lineOf(const engine::Timeline& t, const engine::Caption& line,
            const std::vector<engine::SaidWord>& heard, bool full) {
  json out = {{"at", line.at},
              {"end", line.at + line.len},
              {"tc", TimecodeOf(t, line.at)},
              {"text", line.text}};
  if (!full) return out;
  json words = json::array();
  const std::vector<std::string> spoken = textfmt::SplitWords(line.text);
  for (size_t i = 0; i < spoken.size(); ++i) {
    // A word without an entry in word_at is placed at the line's own start.
    const int64_t offset = i < line.word_at.size() ? line.word_at[i] : 0;
    words.push_back(fmt::format("{} {}", line.at + offset, spoken[i]));
  }
  out["words"] = std::move(words);
  // Clip, source and speaker come from the first heard word that starts exactly where the line
  // does; without such a word the keys are left out.
  for (const engine::SaidWord& w : heard) {
    if (w.at != line.at) continue;
    out["clip"] = w.clip;
    out["src"] = w.src;
    if (!w.speaker.empty()) out["speaker"] = w.speaker;
    break;
  }
  return out;
}

}  // namespace

errs::Result<server::OpOut> inspectTranscript(const server::Server& s, const ToolCall& call) {
  const server::OpCall op = OpCallOf(call);
  auto view = op.View();
  if (!view) return view.error();
  const engine::Timeline& t = *view->timeline;
  auto e = s.Engine();
  const std::vector<engine::SaidWord> heard =
      engine::Said(t, e->Src(), op.Int("from", 0), op.Int("to", 0));
  // The pause is wanted in frames: at 30 fps, 0.7 seconds is 21.
  const int64_t pause = textfmt::Round(kLinePause * t.fps);
  const std::vector<engine::Caption> lines = engine::Captions(heard, kLineChars, 1, pause, 0, 1);

  const std::string q = textfmt::Lower(op.Str("q"));
  const bool full = op.Str("detail") == "full";
  json kept = json::array();
  // The search looks at one line at a time, so a phrase split over two lines is not found.
  for (const engine::Caption& line : lines)
    if (q.empty() || textfmt::Lower(line.text).find(q) != std::string::npos)
      kept.push_back(lineOf(t, line, heard, full));

  server::OpOut out;
  PutPage(out.Result, "lines", kept, PageAsked(call.A), kLinesPage);
  out.Result["count"] = kept.size();
  // Counts the words in the range before q is applied, while count above holds the matching lines
  // over all pages.
  out.Result["words"] = heard.size();
  if (heard.empty())
    out.Note =
        "Nothing said is known here: media.transcribe hears a source, media.subtitles "
        "reads one in";
  CallStepAs(call, "inspect", fmt::format("Read what is said · {} lines", kept.size()), "");
  return out;
}

}  // namespace tulvo::tools
