/*
 * Answers read requests about a timeline or the project's media. The routes turn query text into
 * numbers, fall back to a default where it does not parse, ask the module that does the work and
 * write its answer as JSON, or as a JPEG for the sheet. The sound-effect route also takes a POST,
 * which brings effects into the project before listing them. ReadsModule ties the routes to their
 * paths and puts the guards in front.
 */
#include "internal/server/agent/tools/read_routes.h"

#include <algorithm>
#include <string>

#include "internal/engine/model/timeline.h"
#include "internal/engine/session/engine.h"
#include "internal/script/spread.h"
#include "internal/script/text.h"
#include "internal/server/agent/tools/record_json.h"
#include "internal/server/agent/tools/routes.h"
#include "internal/server/agent/tools/source_search.h"
#include "internal/server/agent/tools/summary.h"
#include "internal/server/audiofx/hearings.h"
#include "internal/server/audiofx/sfx_library.h"
#include "internal/server/host/adapters.h"
#include "internal/server/host/timeline_view.h"
#include "internal/server/http/reply.h"
#include "internal/server/picture/readback/contact_sheet.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::tools {

namespace {

using nlohmann::json;

constexpr int64_t kMostFrames = 24;
constexpr int64_t kSheetWidth = 1200;

// A rate from a query: the number when it is one above 0, else none (0).
double rateOf(const std::string& text) {
  auto n = script::ParseFloat(text);
  return n && *n > 0 ? *n : 0;
}

}  // namespace

// Entries of the list that are no whole number, or are below 0, are dropped: "10, a word,-3, 20"
// gives 10 and 20. If none is left, the spread is used as though no list had been sent.
std::vector<int64_t> SheetFrames(const server::Request& req, int64_t length) {
  std::vector<int64_t> frames;
  const std::string list = req.Query("frames");
  std::size_t i = 0;
  // i may equal the size, after a trailing comma, and then reads an empty piece that is dropped.
  // The last piece sets i to size + 1, which ends the loop before substr could throw.
  while (!list.empty() && i <= list.size()) {
    // Without another comma find gives npos, which min turns into the end of the list.
    std::size_t j = std::min(list.find(',', i), list.size());
    if (auto n = textfmt::WholeOf(textfmt::TrimSpace(list.substr(i, j - i))); n && *n >= 0)
      frames.push_back(*n);
    i = j + 1;
  }
  if (!frames.empty()) return frames;
  const int64_t from = textfmt::WholeOf(req.Query("from")).value_or(0);
  // The range includes its last frame, hence length - 1.
  const int64_t to = textfmt::WholeOf(req.Query("to")).value_or(length - 1);
  int64_t count = textfmt::WholeOf(req.Query("count")).value_or(12);
  if (count <= 0) count = 12;
  // For 100 frames, from=90&to=500&count=2 is cut to 90..99 and gives 92 and 97, the middles of
  // its two halves. A count of 50 is lowered to 24.
  return script::Spread(from, to, std::min(count, kMostFrames), length);
}

void SummaryRoute(const server::Server& s, server::Response& res, server::Request& req) {
  // Takes the request as well as the id, because a script is shown its own draft where the page
  // sees the live timeline.
  auto live = server::ViewOf(*s.Engine(), req, std::string(req.PathValue("id")));
  if (!live) return server::Plain(res, 404, "404 page not found");
  server::WriteJSON(res, Summarize(s, *live->timeline, live->rev, nullptr));
}

void SheetRoute(const server::Server& s, server::Response& res, server::Request& req) {
  auto live = server::ViewOf(*s.Engine(), req, std::string(req.PathValue("id")));
  if (!live) return server::Plain(res, 404, "404 page not found");
  const std::vector<int64_t> frames = SheetFrames(req, engine::Length(*live->timeline));
  // A spread is already capped, so this catches a long frames list, before any picture is drawn.
  if (int64_t(frames.size()) > kMostFrames)
    return server::Fail(res, 400, "at most 24 frames a sheet");
  auto sheet = readback::ContactSheet(s, live->timeline, frames,
                                      textfmt::WholeOf(req.Query("w")).value_or(kSheetWidth));
  if (!sheet) return server::Fail(res, 400, sheet.error().message());
  // Names the frames that were drawn, not those asked for: on 50 frames, 10,3,99,3 comes back as
  // 3,10.
  std::string drawn;
  for (int64_t f : sheet->frames) drawn += (drawn.empty() ? "" : ",") + std::to_string(f);
  res.set(server::http::field::content_type, "image/jpeg");
  res.set("X-Frames", drawn);
  res.body() = std::move(sheet->jpeg);
}

void SourcesRoute(const server::Server& s, server::Response& res, server::Request& req) {
  int64_t limit = textfmt::WholeOf(req.Query("limit")).value_or(200);
  if (limit <= 0) limit = 200;
  server::WriteJSON(res, asJSON(FindSources(s, req.Query("q"), limit)));
}

void SoundRoute(const server::Server& s, server::Response& res, server::Request& req) {
  const std::string id = req.Query("src");
  // find returns a pointer into this set, so the set stays in a local for as long as src is used.
  const engine::Sources sources = s.Engine()->Src();
  const engine::Source* src = sources.find(id);
  if (!src) return server::Fail(res, 404, "no source " + id);
  double rate = rateOf(req.Query("fps"));
  // The source's own rate may be 0 as well, which is why the rate is tested again below.
  if (!(rate > 0)) rate = src->fps;
  // A frame that is no whole number counts as 0; without a rate there are
  // no seconds to count, so the range is the whole source.
  double from = 0, to = 0;
  if (rate > 0) {
    if (std::string f = req.Query("from"); !f.empty())
      from = double(textfmt::WholeOf(f).value_or(0)) / rate;
    // The last frame is included, so the range ends where the next would start: to=199 at 25 fps
    // is 200 / 25 = 8 seconds. A value that is no whole number leaves 0, the open end.
    if (std::string t = req.Query("to"); !t.empty())
      if (auto n = textfmt::WholeOf(t)) to = double(*n + 1) / rate;
  }
  auto heard = audiofx::HearSource(s, id, from, to, rate);
  if (!heard) return server::Fail(res, 400, heard.error().message());
  server::WriteJSON(res, *heard);
}

namespace {

struct SfxBody {
  std::vector<std::string> add;
  // 0 stands for a body that names no rate; the query's rate, or 30, is then used.
  double fps = 0;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("add", &SfxBody::add), field("fps", &SfxBody::fps)};
  }
};

}  // namespace

void SfxRoute(const server::Server& s, server::Response& res, server::Request& req) {
  double fps = rateOf(req.Query("fps"));
  if (!(fps > 0)) fps = 30;
  SfxBody body;
  if (req.msg.method() == server::http::verb::post) {
    if (auto st = server::ReadJSON(req, body); !st)
      return server::Fail(res, 400, st.error().message());
    // Effects are brought in one at a time and not undone: for tick, zz the unknown zz answers
    // 404, but tick stays in the project.
    for (const std::string& id : body.add) {
      const audiofx::SfxDef* def = audiofx::SfxNamed(id);
      if (!def) return server::Fail(res, 404, "no sound effect " + id);
      if (auto brought = audiofx::SfxSource(s, *def); !brought)
        return server::Fail(res, 500, brought.error().message());
    }
  }
  // Listed after the effects are in, so their rows already carry the source they became.
  json listed = audiofx::SfxList(s, req.Query("q"), body.fps > 0 ? body.fps : fps);
  if (body.add.empty()) return server::WriteJSON(res, listed);
  json kept = json::array();
  // Goes by the ids asked for, so the answer keeps their order and repeats: click, click gives two
  // equal rows.
  for (const std::string& id : body.add)
    for (const json& row : listed)
      if (row.value("id", "") == id) kept.push_back(row);
  server::WriteJSON(res, kept);
}

void ReadsModule(const server::Server& s, server::Mux& mux) {
  // The handlers outlive this call, so they hold a copy of s and not the reference.
  auto bound = [s](void (*route)(const server::Server&, server::Response&, server::Request&)) {
    return server::need(
        s, [s, route](server::Response& res, server::Request& req) { route(s, res, req); });
  };
  auto sheet = [s](server::Response& res, server::Request& req) { SheetRoute(s, res, req); };
  mux.Handle("GET /api/timelines/{id}/summary", bound(SummaryRoute));
  // Built by hand because the FFmpeg check has to sit between the project and script guard and the
  // route.
  mux.Handle("GET /api/timelines/{id}/sheet",
             server::need(s, server::needTool(s, "ffmpeg", sheet)));
  mux.Handle("GET /api/sources", bound(SourcesRoute));
  mux.Handle("GET /api/sound", bound(SoundRoute));
  mux.Handle("GET /api/sfx", bound(SfxRoute));
  mux.Handle("POST /api/sfx", bound(SfxRoute));
}

}  // namespace tulvo::tools
