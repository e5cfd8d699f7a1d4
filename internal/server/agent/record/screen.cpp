/*
 * Answers a look at the editor's page and makes a recording of it, both by handing a plan from
 * recPlan to runRecorder. A look asks for a picture in a temporary file and returns it with the
 * page's controls. A recording is filmed into the open project's media folder, brought in as a
 * source, and its steps' times and boxes are turned into timeline frames and layers for pushing
 * in. One mutex is held from planning to the answer, so looks and recordings run one after
 * another.
 */
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <mutex>

#include <fmt/format.h>
#include <re2/re2.h>

#include "internal/engine/model/sources.h"
#include "internal/engine/session/engine.h"
#include "internal/render/framing.h"
#include "internal/safefile/read.h"
#include "internal/safefile/write.h"
#include "internal/server/agent/record/recorder.h"
#include "internal/server/agent/runs/agents.h"
#include "internal/server/core/unsafe_name.h"
#include "internal/server/oprun/reframe_foreign.h"
#include "internal/server/projects/made.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::record {

namespace fs = std::filesystem;

namespace {

// One look or recording at a time in the whole backend.
std::mutex& screenMu() {
  // A second caller waits for the whole of the first one's run. There is one stage, and Stage::For
  // stops it when asked for another project, which would take the page away in the middle of a
  // film.
  static std::mutex mu;
  return mu;
}

constexpr std::string_view kLookNote =
    "The page after the steps, on a stage: a copy of the project, so nothing here touches the real "
    "one. Targets for steps: the controls' target strings, any text:Words or label:Name, "
    "panel:Name, {x, y} or a CSS selector.";

constexpr std::string_view kRecordNote =
    "from and to are each step's frames in the source. box is where its target was, 0–1 of the "
    "screen; push_in is the layer (scale, pos_x, pos_y) that puts that box in the middle of this "
    "timeline's frame, large; panel is the docked panel it is in and push_panel the layer that "
    "shows that panel whole, which keeps the viewer oriented. Both keep the frame's sides in the "
    "gaps between panels, so no panel is cut in half; a push_panel of scale 1 means that panel "
    "cannot be framed alone (it is tall or wide), so push_in on the control instead. Keyframe "
    "scale, x and y to it over a few frames, eased, to push in, and back to 1, 0, 0 to pull out.";

void step(const server::Server& s, const server::ToolCtx& ctx, const std::string& text) {
  if (!ctx.Run.empty()) runs::AgentsOf(s).StepAs(ctx.Run, "run", text, "", "done");
}

// A temporary file that goes with the look, whatever happens.
struct tempShot {
  std::string path;
  ~tempShot() {
    // The path is still empty when mkstemps failed, and then there is nothing to remove.
    if (!path.empty()) ::unlink(path.c_str());
  }
};

// The recording's name: unsafe runs a space each, else the time.
std::string recordingName(const std::string& given) {
  // "My/Demo:1" becomes "My Demo 1". A name made up of unsafe characters trims to nothing and gets
  // the time like an empty one, such as "Screen 14-05-09".
  std::string name = given;
  RE2::GlobalReplace(&name, core::UnsafeName(), " ");
  name = textfmt::TrimSpace(name);
  if (!name.empty()) return name;
  const time_t now = std::time(nullptr);
  struct tm local {};
  ::localtime_r(&now, &local);
  char at[16];
  std::strftime(at, sizeof at, "%H-%M-%S", &local);
  return std::string("Screen ") + at;
}

// name.mp4 in the folder, else "name N.mp4" from 2 on, the first not there.
std::string freeFile(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  fs::path file = dir / (name + ".mp4");
  // symlink_status does not follow links, so a link whose target is gone still counts as taken.
  // With "Demo.mp4" there the answer is "Demo 2.mp4", then "Demo 3.mp4".
  for (int n = 2; fs::exists(fs::symlink_status(file, ec)); ++n)
    file = dir / fmt::format("{} {}.mp4", name, n);
  return file.string();
}

// std::round takes halves away from zero, which is up for the times used here: 0.5 s at 25 frames
// a second is 12.5 and becomes frame 13.
int64_t halfUp(double v) { return int64_t(std::round(v)); }

}  // namespace

errs::Result<server::OpOut> lookScreen(const server::Server& s, const server::ToolCtx& ctx,
                                       const RecArgs& a) {
  std::lock_guard lock(screenMu());
  auto plan = recPlan(s, a);
  if (!plan) return plan.error();
  // Declared after the lock, so the file is removed before the next look can start.
  tempShot shot;
  {
    std::string pattern = (fs::temp_directory_path() / "tulvo-look-XXXXXX.jpg").string();
    // The 4 is the length of ".jpg", which stays after the filled-in letters. The file now exists
    // and the name is taken; the descriptor is not needed, because the recorder is given the path.
    const int fd = ::mkstemps(pattern.data(), 4);
    if (fd < 0)
      return errs::Error::System("mkstemps", pattern,
                                 std::error_code(errno, std::generic_category()));
    ::close(fd);
    shot.path = pattern;
  }
  plan->plan["shot"] = shot.path;
  // A look has no part to leave unfilmed, so setup and steps become one list, setup first: setup
  // [a] with steps [b, c] is sent as steps [a, b, c]. The answer then reports on the setup's steps
  // as well.
  nlohmann::json all = plan->plan["setup"];
  for (const auto& st : plan->plan["steps"]) all.push_back(st);
  plan->plan["setup"] = nlohmann::json::array();
  plan->plan["steps"] = std::move(all);
  auto got = runRecorder(s, plan->plan);
  if (!got) return got.error();
  auto picture = safefile::Read(shot.path);
  if (!picture) return picture.error();
  step(s, ctx, "Looked at the editor");
  server::OpOut out;
  out.Result = {{"project", plan->project},
                {"page", {{"width", plan->plan["width"]}, {"height", plan->plan["height"]}}},
                {"steps", nlohmann::json::parse(jsonform::toJSON(got->steps))},
                {"controls", got->controls},
                {"note", kLookNote}};
  out.Images.push_back(std::move(*picture));
  out.Note = std::string(kLookNote);
  return out;
}

errs::Result<server::OpOut> recordScreen(const server::Server& s, const server::ToolCtx& ctx,
                                         const RecArgs& a) {
  const auto e = s.Engine();
  if (!e) return errs::Error(errs::Kind::refused, "no project is open");
  // Checked before the lock, so a call without steps neither waits for a running recording nor
  // gets as far as a plan.
  if (!a.steps.is_array() || a.steps.empty())
    return errs::Error(
        errs::Kind::invalid,
        "give the steps to record (tulvo.stage.look first shows what is on the page)");
  std::lock_guard lock(screenMu());
  auto plan = recPlan(s, a);
  if (!plan) return plan.error();

  const auto live = e->Get(ctx.Timeline);
  double fps = a.fps;
  // The rate asked for comes first, then the timeline's, then 30. The range holds for the
  // timeline's rate too: at 10 frames a second a call that gives no fps is refused.
  if (fps == 0 && live && live->timeline) fps = live->timeline->fps;
  if (fps == 0) fps = 30;
  if (fps < 12 || fps > 60) return errs::Error(errs::Kind::invalid, "fps is 12 to 60");

  const std::string name = recordingName(a.name);
  // The film goes to the open project's own folder, although what is filmed is a copy of a
  // project.
  const fs::path dir = fs::path(e->Dir()) / "Media" / "Recordings";
  if (auto made = safefile::MakeDirs(dir.string(), 0755); !made) return made.error();
  const std::string file = freeFile(dir, name);
  plan->plan["out"] = file;
  plan->plan["fps"] = fps;
  step(s, ctx, "Recording the editor: " + name);
  auto got = runRecorder(s, plan->plan);
  if (!got) return got.error();

  auto id =
      oprun::BringIn(s, e, file, engine::Bin{.id = "recordings", .name = "Screen recordings"});
  if (!id) return id.error();
  const std::string base = fs::path(file).filename().string();
  projects::NoteMade(s, projects::AgentRunOf(ctx), "media", *id, base);

  int64_t frames = 0, sw = 0, sh = 0;
  // If the source is not found the size stays 0 by 0, and the checks on sw and sh below then leave
  // out the push-ins and avoid a division by zero.
  if (const engine::Source* src = e->Src().find(*id)) {
    frames = src->still ? src->frames : engine::Len(*src, fps);
    sw = src->w;
    sh = src->h;
  }
  double fw = 1920, fh = 1080;
  if (live && live->timeline) {
    fw = double(live->timeline->w);
    fh = double(live->timeline->h);
  }
  for (RecStep& st : got->steps) {
    st.from = halfUp(st.t * fps);
    st.to = halfUp(st.end * fps);
    const double aspect = sh > 0 ? double(sw) / double(sh) : 0;
    if (st.box && sw > 0) st.push_in = render::Framed(st.panels, fw, fh, *st.box, aspect, 0.6, 1.2);
    if (st.panel && sw > 0)
      st.push_panel = render::Framed(st.panels, fw, fh, *st.panel, aspect, 0.92, 0.25);
    // Both framings need the panels to keep the frame's sides in the gaps. They are cleared after
    // that, before the steps are written into the answer.
    st.panels.clear();
  }
  const auto hide = plan->plan.find("hide");
  const std::string names =
      hide == plan->plan.end()
          ? "shown"
          : fmt::format("kept out of the picture ({} words, written as {})",
                        (*hide)["words"].size(), (*hide)["with"].get<std::string>());
  std::string note(kRecordNote);
  server::OpOut out;
  out.Result = {{"names", names},
                {"source", *id},
                {"file", file},
                {"project", plan->project},
                {"fps", fps},
                {"frames", frames},
                {"size", fmt::format("{}×{}", sw, sh)},
                {"steps", nlohmann::json::parse(jsonform::toJSON(got->steps))}};
  // A step that stopped the recording is not an error here: the film up to it is already a source.
  // The warning goes in front of the general note so that it is read first.
  if (!got->stopped.empty()) {
    out.Result["stopped"] = got->stopped;
    note = fmt::format(
               "The recording stopped at {}; the {} steps before it are kept in {}. Record only "
               "the rest as another take (tulvo.stage.look shows what the page has), or cut "
               "around it. ",
               got->stopped, got->steps.size(), *id) +
           note;
    step(s, ctx, "The recording stopped early: " + got->stopped);
  }
  out.Result["note"] = note;
  out.Note = note;
  return out;
}

}  // namespace tulvo::record
