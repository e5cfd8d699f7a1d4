/*
 * Serves what was heard: the words said on a timeline, its captions as SRT or VTT, and a source's
 * transcript in seconds. The timeline routes resolve the id through ViewOf and pass the timeline
 * with the engine's sources to the code that gathers words or writes captions. The transcript
 * route reads the source itself and turns its frames back into seconds. All three dereference the
 * engine without a check, so they are registered through server::need.
 */
#include <algorithm>

#include <fmt/format.h>

#include "internal/engine/eval/said.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/session/engine.h"
#include "internal/server/host/adapters.h"
#include "internal/server/host/callers.h"
#include "internal/server/host/timeline_view.h"
#include "internal/server/http/reply.h"
#include "internal/server/jobs/captions_file.h"
#include "internal/server/transcribe/transcribe.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::transcribe {

namespace {

using server::Request;
using server::Response;

struct SaidWords {
  std::vector<engine::SaidWord> words;
  static constexpr auto fields() { return std::tuple{jsonform::field("words", &SaidWords::words)}; }
};

// A missing value and one that isn't a whole number both give 0: the start for from, the end for
// to.
int64_t queryWhole(const Request& req, std::string_view key) {
  return textfmt::WholeOf(req.Query(key)).value_or(0);
}

void said(const server::Server& s, Response& res, Request& req) {
  auto e = s.Engine();
  auto live = server::ViewOf(*e, req, std::string(req.PathValue("id")));
  if (!live) return server::Fail(res, 404, "no such timeline");
  server::WriteJSON(res, SaidWords{engine::Said(*live->timeline, e->Src(), queryWhole(req, "from"),
                                                queryWhole(req, "to"))});
}

void captions(const server::Server& s, Response& res, Request& req) {
  auto e = s.Engine();
  auto live = server::ViewOf(*e, req, std::string(req.PathValue("id")));
  if (!live) return server::Fail(res, 404, "no such timeline");
  std::string kind = req.Query("kind");
  if (kind.empty()) kind = "srt";
  if (kind != "srt" && kind != "vtt") return server::Fail(res, 400, "kind is srt or vtt");
  const engine::Timeline& t = *live->timeline;
  int64_t to = queryWhole(req, "to");
  // CaptionsText gets a real end frame: without to, or with one of 0 or less, that is the
  // timeline's length.
  if (to <= 0) to = engine::Length(t);
  auto text = jobs::CaptionsText(t, e->Src(), queryWhole(req, "from"), to, kind);
  if (!text) {
    const errs::Error& err = text.error();
    std::string said = err.message();
    // The hint is joined to the message, as in "nothing said is known on this stretch; hear the
    // sources first"; with no message the hint stands alone.
    if (!err.hint().empty()) said += (said.empty() ? "" : "; ") + err.hint();
    return server::Fail(res, 400, said);
  }
  res.set(server::http::field::content_type,
          kind == "srt" ? "application/x-subrip; charset=utf-8" : "text/vtt; charset=utf-8");
  res.body() = std::move(*text);
}

void transcript(const server::Server& s, Response& res, Request& req) {
  // Kept in a local because src points into it for the rest of the function.
  const engine::Sources sources = s.Engine()->Src();
  const engine::Source* src = sources.find(req.PathValue("id"));
  if (!src) return server::Fail(res, 404, "no such source");
  // Words kept at the timeline's rate, for a source without one of its own:
  // their seconds can't be told.
  if (!(src->fps > 0) && std::any_of(src->lines.begin(), src->lines.end(),
                                     [](const engine::Line& l) { return !l.words.empty(); }))
    return server::Fail(res, 409,
                        fmt::format("{} has no frame rate of its own, so its words have no times "
                                    "in seconds",
                                    src->name.empty() ? src->id : src->name));
  // Only the engine is carried over, as the source keeps no language to give back.
  speech::Heard h{.engine = src->heard};
  // A source without a rate gets here only if none of its lines has words, so the divisions below
  // never meet a zero rate. At 25 fps frame 60 becomes 2.4 s. The speaker belongs to the line and
  // is repeated on each of its words.
  for (const engine::Line& l : src->lines)
    for (const engine::Word& w : l.words)
      h.words.push_back({.start = double(w.in) / src->fps,
                         .end = double(w.out) / src->fps,
                         .text = w.text,
                         .conf = w.conf,
                         .speaker = l.speaker});
  server::WriteJSON(res, h);
}

}  // namespace

void WordsModule(const server::Server& s, server::Mux& mux) {
  // Both lambdas copy s, so the routes don't depend on the caller's reference after this function
  // returns.
  auto bound = [s](void (*handler)(const server::Server&, Response&, Request&)) {
    return server::need(s, [s, handler](Response& res, Request& req) { handler(s, res, req); });
  };
  mux.Handle("GET /api/timelines/{id}/said", bound(said));
  mux.Handle("GET /api/timelines/{id}/captions", bound(captions));
  mux.Handle("GET /api/sources/{id}/transcript", bound(transcript));
  // This system has no speech settings page to open.
  mux.Handle("POST /api/speech/settings", server::appRoute([](Response& res, Request&) {
               server::Fail(res, 409, "this system has no speech settings to open");
             }));
}

}  // namespace tulvo::transcribe
