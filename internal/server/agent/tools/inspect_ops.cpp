/*
 * Answers what=ops in one of two shapes. A query that is exactly an op's name gives that op's
 * definition and nothing else; other queries give a page of search hits, with vocabulary and calls
 * of the script client that fit the words. The client calls come from a fixed table here, which
 * scriptHelpers can also search on its own.
 */
#include <fmt/format.h>

#include "internal/engine/registry/registry.h"
#include "internal/engine/registry/search.h"
#include "internal/server/agent/tools/call_context.h"
#include "internal/server/agent/tools/inspect.h"
#include "internal/server/agent/tools/paging.h"
#include "internal/server/agent/tools/record_json.h"
#include "internal/server/agent/tools/vocabulary.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::tools {

namespace {

using nlohmann::json;

constexpr int64_t kOpsPage = 30;
constexpr int64_t kVocabularyShown = 12;
// A query word this long or longer also finds a call that holds it.
constexpr size_t kInsideCall = 4;

// keywords is a list of words parted by spaces, in lower case because the query is lowered before
// it is compared. call is both searched and shown; about is only shown.
struct helper {
  std::string_view keywords;
  std::string_view call;
  std::string_view about;
};

// The calls of the script client the run tool offers that an op search
// would otherwise miss.
constexpr helper kHelpers[] = {
    {"stage record recording screen capture film editor itself launch demo tutorial cursor click",
     "tulvo.stage.record(name, steps, setup=None)",
     "records this editor doing steps on a stage (a copy of the project) and brings the "
     "recording in, with each step's frames and push_in / push_panel layers"},
    {"stage look screenshot screen controls page ui editor itself",
     "tulvo.stage.look(steps=None, path=None, setup=None)",
     "a picture of the editor on the stage and its controls (the targets steps can use)"},
    {"sound music beats bars tempo bpm hits sections analyse", "tulvo.analyse.sound(src)",
     "bpm, beats, bars, hits and sections of a source"},
    {"mix loudness lufs peak analyse", "tulvo.analyse.mix()",
     "the cut's loudness, true peak and each track's"},
    {"watch still black cuts flash analyse", "tulvo.analyse.watch(from_, to)",
     "still stretches, black and cuts over a range"},
    {"motion highlights action analyse", "tulvo.analyse.motion(src)",
     "a source's highlights and shot changes"},
    {"track subject follow region",
     "tulvo.track.subject(src) / tulvo.track.region(src, from_, to, x=, y=, w=, h=)",
     "a path for track.follow / track.apply"},
    {"image picture still numpy pillow generate make",
     "tl.add_image(image, at=None, length=None, track=\"V1\")",
     "a picture made in the script, imported with its recipe"},
    {"frames animation numpy generate make",
     "tl.add_frames(frames, fps=None, at=None, length=None)",
     "frames made in the script as one clip"},
    {"audio samples tone generate make", "tl.add_audio(samples, rate=48000, at=None)",
     "sound made in the script"},
};

// One fitting word is enough, however many others miss. A keyword has to match whole, but a longer
// word may sit inside the call: "frame" is not the keyword "frames", yet it finds tl.add_frames. A
// three-letter word such as "add" is not looked for there.
bool takes(const helper& h, const std::vector<std::string>& words) {
  const std::vector<std::string> keywords = textfmt::SplitWords(h.keywords);
  for (const std::string& w : words) {
    for (const std::string& k : keywords)
      if (k == w) return true;
    if (w.size() >= kInsideCall && h.call.find(w) != std::string_view::npos) return true;
  }
  return false;
}

// The short row of a search hit. use tells the agent where the op is called: one with Call set,
// named a.b, reads "run: tulvo.ops.a.b", and the others read "edit".
json rowOf(const registry::OpDef& op) {
  return {{"op", op.Name},
          {"fields", op.FieldNames()},
          {"summary", op.Summary},
          {"use", op.Call ? "run: tulvo.ops." + op.Name : "edit"},
          {"permission", op.Permission}};
}

}  // namespace

json scriptHelpers(std::string_view q) {
  json out = json::array();
  const std::vector<std::string> words = textfmt::SplitWords(textfmt::Lower(textfmt::TrimSpace(q)));
  // A blank query names no helper, rather than all of them.
  if (words.empty()) return out;
  for (const helper& h : kHelpers)
    if (takes(h, words)) out.push_back({{"call", h.call}, {"about", h.about}});
  return out;
}

errs::Result<server::OpOut> inspectOps(const server::Server& s, const ToolCall& call,
                                       const std::string& q, bool full, int64_t page) {
  // Plug-ins added since start bring their ops.
  if (s.host && s.host->Near.LoadPlugins) s.host->Near.LoadPlugins(s);
  server::OpOut out;
  // Only the exact lookup uses the trimmed name, so " text.add " still finds text.add; the search
  // below gets q as it came. The exact answer ignores full and page.
  const std::string name = textfmt::TrimSpace(q);
  if (registry::OpRef op = registry::ByName(name)) {
    CallStepAs(call, "inspect", "Read up on " + op->Name, "");
    out.Result = asJSON(*op);
    return out;
  }

  const std::vector<registry::OpRef> found = registry::SearchOps(q);
  json rows = json::array();
  for (const registry::OpRef& op : found) rows.push_back(full ? asJSON(*op) : rowOf(*op));
  PutPage(out.Result, "ops", rows, page, kOpsPage);
  // The number of hits over all pages, not of the rows on this one.
  out.Result["count"] = found.size();
  if (!q.empty()) out.Result["vocabulary"] = asJSON(lookupForEdit(q, kVocabularyShown));
  CallStepAs(call, "inspect", fmt::format("Looked up “{}” · {} ops", q, found.size()), "");
  out.Note = "An exact op name (q=text.add) gives its fields, units, ranges and examples";
  // in_run and the sentence explaining it are added together, so the note never speaks of a key
  // that isn't in the result.
  if (json helpers = scriptHelpers(q); !helpers.empty()) {
    out.Result["in_run"] = std::move(helpers);
    out.Note +=
        "; in_run are calls of the tulvo client in the run tool, not ops (help(tulvo.stage) in "
        "run prints one)";
  }
  return out;
}

}  // namespace tulvo::tools
