/*
 * Saves a clip's whole grade as a still in the open project, then lists stills, lays them on other
 * clips or removes them. The grade record lives in the project, while its picture is a JPEG in the
 * Stills folder tied to it by id alone. StillFile is the one place here where an id becomes a
 * path, so saving, removing and serving accept the same ids. Applying builds grade.set edits and
 * lands them through a single RunEdit call.
 */
#include "internal/server/picture/grading/stills.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "internal/engine/session/engine.h"
#include "internal/logtail/log.h"
#include "internal/safefile/write.h"
#include "internal/server/host/adapters.h"
#include "internal/server/http/reply.h"
#include "internal/server/http/static_files.h"
#include "internal/server/oprun/edit.h"
#include "internal/server/projects/made.h"
#include "internal/server/projects/record_frames.h"

namespace tulvo::grading {

namespace fs = std::filesystem;
using nlohmann::json;
using server::OpCall;
using server::OpOut;

namespace {

constexpr int64_t kStillWidth = 480;

// The caller gets its own shared pointer, so the engine stays alive until the op is done, whatever
// the server does with its own in the meantime.
errs::Result<std::shared_ptr<engine::Engine>> engineOf(const OpCall& c) {
  auto e = c.Srv.Engine();
  if (!e) return errs::Error("no project is open");
  return e;
}

// The key may be a still's id or its name. The caller gets its own still, so RunStillRemove can go
// on reading the id after the gallery has dropped the record.
errs::Result<engine::Still> stillNamed(engine::Engine& e, const std::string& key) {
  auto still = e.Still(key);
  if (!still) return errs::Hinted(errs::Error("no still " + key), "grade.stills lists them");
  return std::move(*still);
}

// Keeps the still's picture; what went wrong when it could not.
std::optional<std::string> keepPicture(const std::string& dir, const std::string& id,
                                       const std::string& jpeg) {
  // A refused name and a folder that can't be made end in the same status, so file is read only
  // where it is known to hold a path.
  auto file = StillFile(dir, id);
  errs::Status st = file ? safefile::MakeDirs((fs::path(dir) / "Stills").string(), 0755)
                         : errs::Status(errs::Error(id + " is not a name a file can have"));
  if (st) st = safefile::Write(*file, jpeg, 0644);
  if (st) return std::nullopt;
  std::string why =
      fmt::format("stills: couldn't keep the picture of still {}: {}", id, st.error().message());
  logtail::Log(why);
  return why;
}

}  // namespace

std::optional<std::string> StillFile(const std::string& dir, const std::string& id) {
  // The explicit length 4 keeps the NUL in the set, as a plain literal would end before it.
  // Refusing every dot rules out ".." as well as a second extension.
  if (id.empty() || id.find_first_of(std::string_view("/\\.\0", 4)) != std::string::npos)
    return std::nullopt;
  return (fs::path(dir) / "Stills" / (id + ".jpg")).string();
}

// Grade and nodes are both always in the arguments, so laying a still that has neither clears what
// the clip had.
server::EditOp gradeSet(const std::string& clip, const engine::Grade* grade,
                        const std::vector<engine::Secondary>& nodes) {
  json list = json::array();
  for (const engine::Secondary& n : nodes) list.push_back(decodeAs(n));
  server::EditOp op;
  op.Name = "grade.set";
  op.Args = {{"clip", clip},
             {"grade", grade ? decodeAs(*grade) : json::object()},
             {"nodes", std::move(list)}};
  return op;
}

errs::Result<OpOut> RunStillSave(OpCall& c) {
  auto view = c.View();
  if (!view) return view.error();
  auto clip = c.ClipNamed(*view->timeline, c.Str("clip"));
  if (!clip) return clip.error();
  const engine::Clip& cl = **clip;
  // Without "at" the middle frame is taken: a clip at 100 of 10 frames gives 105.
  const int64_t frame = c.Int("at", cl.at + cl.len / 2);
  if (frame < cl.at || frame > cl.at + cl.len - 1)
    return errs::Error(fmt::format("frame {} isn't in {} (frames {} to {})", frame, cl.id, cl.at,
                                   cl.at + cl.len - 1));
  auto e = engineOf(c);
  if (!e) return e.error();

  // The id is left for AddStill to give, as is the name when the call has none, so the reply is
  // built from the stored record and not from this one.
  engine::Still still;
  still.name = c.Str("name");
  still.nodes = cl.secondaries;
  still.from = cl.src;
  still.timeline = view->timeline->id;
  still.at = frame;
  still.made = projects::LocalTime(std::chrono::system_clock::now());
  if (cl.grade) still.grade.emplace(*cl.grade);

  // The frame is rendered before the still is added, so a frame that can't be drawn leaves no
  // still behind.
  auto jpeg = projects::RecordJPEG(c.Srv, *e, view->timeline, frame, kStillWidth, std::nullopt);
  if (!jpeg) return jpeg.error();
  engine::Still stored = (*e)->AddStill(std::move(still));

  OpOut out;
  // From here on a failure is only a warning. The JPEG is written first because it is moved into
  // the reply below.
  if (auto why = keepPicture((*e)->Dir(), stored.id, *jpeg)) out.Warnings.push_back(*why);
  out.Result = decodeAs(stored);
  out.Images.push_back(std::move(*jpeg));
  return out;
}

errs::Result<OpOut> RunStills(OpCall& c) {
  auto e = engineOf(c);
  if (!e) return e.error();
  // Starts as an array so that an empty gallery answers [] and not null.
  json list = json::array();
  for (const engine::Still& s : (*e)->Project()->stills) list.push_back(decodeAs(s));
  OpOut out;
  out.Result = {{"stills", std::move(list)}};
  return out;
}

errs::Result<OpOut> RunStillApply(OpCall& c) {
  auto e = engineOf(c);
  if (!e) return e.error();
  auto still = stillNamed(**e, c.Str("still"));
  if (!still) return still.error();
  std::vector<server::EditOp> edits;
  for (const std::string& clip : c.Strs("clips"))
    edits.push_back(gradeSet(clip, still->grade.get(), still->nodes));
  // Reached also when the list holds no text items; returning here keeps an empty edit out of the
  // history.
  if (edits.empty()) return errs::Error(fmt::format("say the clips to lay {} on", still->name));
  auto landed =
      oprun::RunEdit(c.Srv, c.Ctx, c.Tl, edits, "Grade from " + still->name, "", false, {}, 0);
  if (!landed) return landed.error();
  OpOut out;
  out.Result = server::toJSON(*landed);
  // The JSON above has to be made first, since this moves the edit's result away.
  out.Edit = std::make_shared<const server::EditResult>(std::move(*landed));
  return out;
}

errs::Result<OpOut> RunStillRemove(OpCall& c) {
  auto e = engineOf(c);
  if (!e) return e.error();
  auto still = stillNamed(**e, c.Str("still"));
  if (!still) return still.error();
  (*e)->RemoveStill(still->id);
  // The id comes from the project file: a picture is deleted only for an id
  // the picture route would serve, never a path it spells.
  if (auto file = StillFile((*e)->Dir(), still->id)) {
    // A missing picture is no error: a still whose picture couldn't be written is kept without
    // one.
    std::error_code ignored;
    fs::remove(*file, ignored);
  }
  OpOut out;
  out.Result = {{"removed", still->id}};
  return out;
}

void StillPicture(const server::Server& s, server::Response& res, server::Request& req) {
  auto e = s.Engine();
  if (!e) return server::Fail(res, 404, "no project");
  std::string id(req.PathValue("id"));
  // The suffix goes first because StillFile refuses any dot. A bare ".jpg" leaves an empty id,
  // which is refused too.
  if (id.ends_with(".jpg")) id.resize(id.size() - 4);
  auto file = StillFile(e->Dir(), id);
  if (!file) return server::Fail(res, 404, "no still");
  res.set(server::http::field::cache_control, "max-age=86400");
  server::serveFile(res, req, *file, server::FileOrigin::project);
}

void StillsModule(const server::Server& s, server::Mux& mux) {
  // The handler keeps its own copy of the server, as it runs long after this function and its
  // reference are gone.
  mux.Handle("GET /api/stills/{id}",
             server::need(s, [s](server::Response& res, server::Request& req) {
               StillPicture(s, res, req);
             }));
}

}  // namespace tulvo::grading
