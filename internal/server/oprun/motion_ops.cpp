/*
 * Runs the ops that make, change and list motion compositions, and maps each motion op's name to
 * its runner. Creating and editing a source take the same path: a composition folder is written,
 * its page is read by probeMotion, and one edit is landed on the timeline. Until that edit has
 * landed, a MadeFolder guard removes the folder on any return, so a failed op leaves neither
 * folder nor clip. Warnings and declared params in the answers come from that one reading.
 */
#include "internal/server/oprun/motion_ops.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include <fmt/format.h>

#include "internal/jsonform/record.h"
#include "internal/motion/compositions.h"
#include "internal/motion/making.h"
#include "internal/server/oprun/edit.h"
#include "internal/server/oprun/motion_check.h"
#include "internal/server/oprun/motion_export.h"
#include "internal/server/oprun/motion_probe.h"
#include "internal/server/oprun/motion_sound.h"
#include "internal/server/oprun/motion_source.h"
#include "internal/server/oprun/motion_stills.h"
#include "internal/server/oprun/progress.h"
#include "internal/server/projects/made.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::oprun {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Removes a folder made for a composition unless it is kept.
struct MadeFolder {
  std::string dir;
  bool keep = false;
  // Runs on every way out of the op. The error code overload keeps a failed removal from throwing
  // out of a destructor, which would end the program.
  ~MadeFolder() {
    if (keep || dir.empty()) return;
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

bool isStarter(const std::string& name) {
  const auto all = motion::Templates();
  return std::any_of(all.begin(), all.end(),
                     [&](const motion::Template& t) { return t.name == name; });
}

// The frames a composition lasts when no length is given: the starter's
// duration, else the page's, else 5 s.
int64_t defaultLen(const std::string& starter, const json& probe, double fps) {
  // A starter without a duration of its own falls through to the page's. At 24 fps a duration of
  // 2.5 s gives 60 frames, and the last resort of 5 s gives 120.
  for (const motion::Template& t : motion::Templates())
    if (t.name == starter && t.duration > 0) return textfmt::Round(t.duration * fps);
  if (const json d = probe.is_object() ? probe.value("duration", json()) : json();
      d.is_number() && d.get<double>() > 0)
    return textfmt::Round(d.get<double>() * fps);
  return textfmt::Round(5 * fps);
}

json schemaOf(const motionrender::MotionResult& r) {
  // The probe is JSON from a page and may lack a schema or hold another type there; an empty
  // object lets callers look up and list keys without checking again.
  if (r.probe.is_object() && r.probe.contains("schema") && r.probe["schema"].is_object())
    return r.probe["schema"];
  return json::object();
}

// The call as it goes on after the landing: in the proposal the edit opened
// when it did, where the clip is.
server::OpCall inLanded(const server::OpCall& c, const server::EditResult& landed) {
  // Works on a copy, so the caller's own call keeps its draft. If the edit opened no proposal, the
  // copy goes on exactly where the call was.
  server::OpCall in = c;
  if (landed.proposal.is_object()) in.Ctx.Draft = landed.proposal.value("id", c.Ctx.Draft);
  return in;
}

// The clip of the landed batch that shows the composition: the batch's own
// new clips, read back where they landed.
std::string landedClip(const server::OpCall& in, const server::EditResult& landed,
                       const std::string& name) {
  // An older clip may show a composition of the same name, so a match counts only among the ids
  // this edit added. If the view cannot be read or nothing matches, the first added clip stands
  // in, or an empty id if there is none.
  const std::set<std::string> added(landed.added.begin(), landed.added.end());
  if (auto after = in.View())
    for (const engine::Clip& cl : after->timeline->clips)
      if (added.count(cl.id) && cl.motion && cl.motion->name == name) return cl.id;
  return landed.added.empty() ? "" : landed.added.front();
}

}  // namespace

errs::Result<server::OpOut> RunMotionCreate(server::OpCall& c) {
  if (auto refused = pro4k(c)) return *refused;
  auto view = c.View();
  if (!view) return view.error();
  const engine::Timeline& tl = *view->timeline;
  const std::string project = c.Srv.Dir();

  const std::string starter = c.Str("template");
  // Without a name the composition is called after its starter. Later steps use the name Create
  // returns, not this wish.
  const std::string wanted = c.Str("name").empty() ? starter : c.Str("name");
  auto made = motion::Create(project, wanted, starter, c.Str("html"));
  if (!made) {
    // The hint is added only when the starter's name is unknown; other failures would gain nothing
    // from the list.
    if (!starter.empty() && !isStarter(starter))
      return errs::Hinted(made.error(), "motion.templates lists them");
    return made.error();
  }
  const std::string name = *made;
  // Declared right after the folder is made, so each early return below removes it again.
  MadeFolder folder{motion::CompositionDir(project, name)};

  progressLine(c, "Reading the composition");
  // A timeline without a rate is read as 24 fps, which keeps the lengths below above zero.
  const double fps = tl.fps > 0 ? tl.fps : 24;
  engine::Motion record;
  record.name = name;
  record.seed = c.Int("seed", 0);
  // The reading runs to its own limit, whether or not the caller still waits.
  Deadline limit(motionReadLimit);
  auto probe = probeMotion(c.Srv, limit.token(), tl, record, int64_t(fps * 5));
  if (!probe) return probe.error();

  int64_t len = c.Int("len", 0);
  // A length given as 0 counts as not given.
  if (len == 0) len = defaultLen(starter, probe->probe, fps);

  const json schema = schemaOf(*probe);
  // Checked before the edit, so a misspelt param fails with the names that exist and the timeline
  // stays as it was. Params that are not an object skip this check and go to motion.add as they
  // are.
  if (auto p = c.Args.find("params"); p != c.Args.end() && p->second.is_object())
    for (const auto& [key, value] : p->second.items()) {
      if (schema.contains(key)) continue;
      std::vector<std::string> names;
      for (const auto& [declared, decl] : schema.items()) names.push_back(declared);
      std::sort(names.begin(), names.end());
      return errs::Error(errs::Kind::invalid,
                         fmt::format("the composition declares no param {}; it has: {}",
                                     textfmt::Quote(key), fmt::join(names, ", ")));
    }

  server::EditOp add{.Name = "motion.add",
                     .Args = {{"name", name}, {"at", c.Int("at", 0)}, {"len", len}}};
  // Passes on just what the caller gave. A null counts as left out, so motion.add sees no such
  // argument.
  for (const char* key : {"track", "params", "keys", "seed", "size", "inputs", "aspect"})
    if (auto v = c.Args.find(key); v != c.Args.end() && !v->second.is_null())
      add.Args[key] = v->second;
  auto landed = RunEdit(c.Srv, c.Ctx, c.Tl, {add}, "Motion clip " + name, "", false, {}, 0);
  if (!landed) return landed.error();
  // From here on a clip refers to the folder, so it must outlive this call, even if a later step
  // fails.
  folder.keep = true;
  // The edit may have landed in a new proposal; finding the clip and placing its sound both have
  // to look there and not in the draft the call came with.
  server::OpCall in = inLanded(c, *landed);
  const std::string clip = landedClip(in, *landed, name);

  projects::NoteMade(c.Srv, projects::AgentRunOf(c.Ctx), "motion", name, name);

  server::OpOut out;
  out.Warnings = motionWarnings(*probe);
  // The sound comes after the clip because it needs the clip's id. It shares the reading's time
  // limit, and a failure becomes a warning, since the clip has landed already.
  const PlacedSound sound = motionSound(in, limit.token(), clip, name, *probe, len);
  if (sound.error) out.Warnings.push_back("its sound was not placed: " + sound.error->message());
  // An empty object stands in for a probe of another type, because value() throws on anything but
  // an object.
  const json declared = probe->probe.is_object() ? probe->probe : json::object();
  out.Result = {{"clip", clip},
                {"name", name},
                {"folder", folder.dir},
                {"len", len},
                {"params", schema},
                {"declared",
                 {{"videos", declared.value("videos", json())},
                  {"audios", declared.value("audios", json())},
                  {"sound", declared.value("sound", json())}}},
                {"libraries", declared.value("libs", json())},
                {"revision", landed->revision}};
  if (!landed->proposal.is_null()) out.Result["proposal"] = landed->proposal;
  if (!sound.clips.empty()) out.Result["sound"] = sound.clips;
  out.Note =
      "Look at it with motion.frames (or look on the cut), check it with motion.check; change it "
      "with motion.set (params) or motion.edit_source (its files)";
  return out;
}

namespace {

errs::Result<server::OpOut> runMotionEditSource(server::OpCall& c) {
  auto found = motionClip(c);
  if (!found) return found.error();
  const auto& [view, clip] = *found;

  std::vector<motion::Edit> patch;
  if (auto p = c.Args.find("patch"); p != c.Args.end() && !p->second.is_null())
    if (auto st = jsonform::fromValue(p->second, patch); !st)
      return errs::Error(errs::Kind::invalid,
                         "patch is a list of {old, new}: " + st.error().message());
  auto content = c.Args.find("content");
  const bool whole = content != c.Args.end() && content->second.is_string();
  // True when both were given or neither: content with a patch compares true with true, and
  // nothing at all compares false with false. Exactly one passes. An empty patch list counts as
  // none.
  if (whole == !patch.empty())
    return errs::Error(errs::Kind::invalid,
                       "give content (the file whole) or patch (a list of {old, new})");

  const std::string project = c.Srv.Dir();
  const std::string was = clip.motion->name;
  // The changed source gets a name and folder of its own, and the clip's present composition stays
  // in place, so undoing the edit finds its files again.
  auto revised = motion::Revise(project, was, c.Str("path"),
                                whole ? content->second.get<std::string>() : "", whole, patch);
  if (!revised) return revised.error();
  const std::string name = *revised;
  MadeFolder folder{motion::CompositionDir(project, name)};

  // The clip's other motion settings are kept and just the name changes, so the page is read as
  // this clip will show it, at the clip's own length.
  engine::Motion record = *clip.motion;
  record.name = name;
  Deadline limit(motionReadLimit);
  auto probe = probeMotion(c.Srv, limit.token(), *view.timeline, record, clip.len);
  if (!probe) return probe.error();

  // The clip keeps its id and length; the edit points it at the new composition.
  server::EditOp set{.Name = "motion.set", .Args = {{"clip", clip.id}, {"name", name}}};
  auto landed = RunEdit(c.Srv, c.Ctx, c.Tl, {set}, "Change " + was + "'s source", "", false, {}, 0);
  if (!landed) return landed.error();
  folder.keep = true;

  server::OpOut out;
  out.Warnings = motionWarnings(*probe);
  out.Result = {{"clip", clip.id},
                {"name", name},
                {"was", was},
                {"revision", landed->revision},
                {"params", schemaOf(*probe)}};
  if (!landed->proposal.is_null()) out.Result["proposal"] = landed->proposal;
  out.Note = "The clip uses the new revision; the old folder stays for undo";
  return out;
}

errs::Result<server::OpOut> runMotionTemplates(server::OpCall&) {
  server::OpOut out;
  json templates = json::array();
  // Each starter goes through its JSON text and back, which turns the record into a json value
  // with the field names jsonform gives it.
  for (const motion::Template& t : motion::Templates())
    templates.push_back(json::parse(jsonform::toJSON(t)));
  out.Result = {{"templates", std::move(templates)},
                {"libraries", motion::Libraries()},
                {"faces", motion::Faces()}};
  return out;
}

}  // namespace

// The keys are the op names callers use. std::less<> allows lookup by string view or literal
// without building a string.
std::map<std::string, server::OpRunner, std::less<>> MotionRunners() {
  return {{"motion.create", RunMotionCreate},
          {"motion.edit_source", runMotionEditSource},
          {"motion.source", runMotionSource},
          {"motion.templates", runMotionTemplates},
          {"motion.frames", runMotionFrames},
          {"motion.check", runMotionCheck},
          {"motion.render", runMotionRender},
          {"motion.export", runMotionExport}};
}

}  // namespace tulvo::oprun
