/*
 * Turns a request for a render into a listed job, or into an error that says why not. QueueRender
 * finds the timeline and preset, settles HDR, makes the plan, checks the path, then fills in the
 * job's range and size. The last checks run inside enqueueIf, together with the listing. Each step
 * relies on those before it: the plan needs the HDR choice, and the path checks need the plan's
 * extension and sequence.
 */
#include "internal/server/jobs/queue_render.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "internal/engine/model/clips.h"
#include "internal/engine/session/engine.h"
#include "internal/safefile/whole_path.h"
#include "internal/safefile/write.h"
#include "internal/server/jobs/jobs.h"
#include "internal/server/jobs/plan.h"
#include "internal/server/jobs/render_paths.h"
#include "internal/server/jobs/render_target.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::jobs {

namespace fs = std::filesystem;

namespace {

// Whether the last element of the path has an extension.
bool hasExtension(const std::string& path) {
  // A dot counts only after the last slash: "/a.b/cut" has no extension, "/a/cut.mov" has one.
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // For "/cut.mov" the part before the slash is empty, so the root is named outright. A path
  // without a slash would come back whole; the caller has already required an absolute one.
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The HDR word and label of a project's colour space; empty for SDR.
struct hdrSpace {
  // Views of string literals, so they can be kept without a copy.
  std::string_view word, label;
};

hdrSpace hdrOf(std::string_view colourSpace) {
  if (colourSpace == "rec2100_pq") return {"pq", "Rec.2100 PQ"};
  if (colourSpace == "rec2100_hlg") return {"hlg", "Rec.2100 HLG"};
  return {};
}

// Settings that choose no HDR, codec or sequence of their own.
bool plainSettings(const std::optional<deliver::Deliver>& d) {
  // No settings at all count as plain, and so do ones that set just a size or captions.
  return !d || (d->hdr.empty() && d->codec.empty() && d->sequence.empty());
}

bool trails(const engine::Timeline& t) {
  return std::any_of(t.clips.begin(), t.clips.end(), [](const engine::Clip& c) {
    return std::any_of(c.fx.begin(), c.fx.end(),
                       [](const auto& fx) { return fx.kind == "echo" || fx.kind == "trail"; });
  });
}

errs::Error refuse(errs::Kind kind, std::string message) {
  return errs::Error(kind, std::move(message));
}

}  // namespace

// Encoding in yuv420p needs even sides, so half the size is rounded and then doubled: 607.5 gives
// 303.75, then 304, then 608. Zero or less gives 2.
int64_t EvenSize(double size) { return std::max<int64_t>(2, 2 * textfmt::Round(size / 2)); }

errs::Result<Job> Jobs::QueueRender(const RenderAsk& asked, Asker who) {
  // A copy, because the project's HDR may be written into its settings below.
  RenderAsk ask = asked;
  auto e = S.Engine();
  std::optional<engine::Live> live;
  if (e) live = e->Get(ask.timeline);
  if (!live) return refuse(errs::Kind::notFound, "no such timeline");
  // Refers into live, which must therefore stay unchanged to the end. The job takes its timeline
  // and revision from the same live, so the two agree.
  const engine::Timeline& t = *live->timeline;

  const Preset* preset = PresetFor(ask.preset);
  if (!preset) return refuse(errs::Kind::invalid, "no preset " + ask.preset);

  const hdrSpace hdr = hdrOf(e->Project()->colour_space);
  const bool carries = ask.preset == "prores" || ask.preset == "hevc";
  std::string note;
  // The project's HDR is only a default: a request with its own HDR, codec or sequence keeps what
  // it chose. A preset that can't carry HDR still renders, with a note.
  if (!hdr.word.empty() && plainSettings(ask.deliver)) {
    if (!carries) {
      note = "The project delivers " + std::string(hdr.label) +
             ", which this preset doesn't carry: this file is SDR Rec.709. The HEVC and ProRes "
             "presets carry it.";
    } else {
      if (!ask.deliver) ask.deliver.emplace();
      ask.deliver->hdr = hdr.word;
    }
  }

  // Comes after the HDR default, so the plan takes it into account.
  auto plan = planOf(*preset, ask.deliver ? &*ask.deliver : nullptr);
  if (!plan) return refuse(errs::Kind::invalid, plan.error().message());

  // Tests the settings after the default is filled in, so HDR taken from the project is refused
  // here just like HDR that was asked for.
  if (ask.deliver && !ask.deliver->hdr.empty() && trails(t))
    return refuse(errs::Kind::invalid, "echo can't be delivered in HDR yet");

  std::string path = ask.path;
  const bool seq = !plan->seq.empty();
  const std::string captions = ask.deliver ? ask.deliver->captions : "";
  // An empty path skips all the path checks, here and in enqueueIf, and leaves the job's path
  // unset.
  if (!path.empty()) {
    // The file made would not be the one the job lists.
    if (auto whole = safefile::WholePath(path); !whole) return whole.error();
    if (!fs::path(path).is_absolute())
      return refuse(errs::Kind::invalid,
                    "the path must be a full one, such as /Volumes/Out/cut.mov");
    // Done before the place checks, so they judge the final name: "/out/cut" becomes
    // "/out/cut.mp4" when the plan's extension is mp4. A sequence gets none.
    if (!seq && !hasExtension(path)) path += "." + plan->preset.ext;
    if (auto st = ordinaryPlace(e->Dir(), path, seq, captions); !st)
      return refuse(errs::Kind::refused, st.error().message());
    // Before anything is made, so nothing is written outside the project.
    if (who != Asker::app)
      if (auto st = keptInProject(e->Dir(), path, seq, captions, ask.overwrite, who); !st)
        return refuse(errs::Kind::refused, st.error().message());
    const std::string folder = folderOf(path);
    // Made here, so a render into it needs no folder of its own; failing,
    // the next check says so.
    std::error_code ec;
    if (samePath(folder, e->Dir() + "/renders")) (void)safefile::MakeDirs(folder, 0755);
    if (!fs::is_directory(folder, ec))
      return refuse(errs::Kind::invalid, "there is no folder " + folder);
  }

  // The timeline ends where its last clip does, whatever order the clips are in. With an end of
  // 240, a to of 100 stops at 100, while 0 or 300 gives 240. No clips leaves 0, refused below as
  // nothing to render.
  int64_t end = 0;
  for (const auto& c : t.clips) end = std::max(end, engine::End(c));
  if (ask.to > 0 && ask.to <= end) end = ask.to;
  const int64_t first = ask.from < 1 ? 0 : ask.from;

  auto job = std::make_shared<Job>();
  // Both sides must be given, or the timeline's size times the preset's scale is used: 1920x1080
  // at 0.5 gives 960x540.
  if (ask.deliver && ask.deliver->w >= 1 && ask.deliver->h >= 1) {
    job->w = EvenSize(double(ask.deliver->w));
    job->h = EvenSize(double(ask.deliver->h));
  } else {
    job->w = EvenSize(double(t.w) * preset->scale);
    job->h = EvenSize(double(t.h) * preset->scale);
  }
  job->timeline = t.id;
  job->name = t.name;
  job->rev = live->rev;
  // The current id, not the name asked for: "review_540" is stored as "quick".
  job->preset = preset->id;
  job->range = {first, end};
  if (ask.deliver) {
    // Kept as parsed JSON, with any HDR word added above. A failure here returns before the job is
    // listed.
    auto settings = jsonform::parse(jsonform::toJSON(*ask.deliver));
    if (!settings) return settings.error();
    job->deliver = std::move(*settings);
  }
  job->thread = ask.thread;
  job->note = std::move(note);
  job->tl = live->timeline;
  job->eng = e;
  job->overwrite = ask.overwrite;
  // The path's checks and the listing are one step under Mu, so two asks
  // for one new name can't both pass.
  return enqueueIf(std::move(job), [&](Job& listed) -> errs::Status {
    if (!path.empty()) {
      // Overwrite wins over free_name, so the path then stays as asked. Otherwise a candidate must
      // pass the target check and not be held by another render.
      if (ask.free_name && !ask.overwrite)
        path = freeName(path, [&](const std::string& candidate) {
          return renderTarget(S, e, candidate, seq, captions, false) && !writingHeld(candidate);
        });
      // Also run on a name freeName picked, so a poor pick ends as a conflict and isn't listed.
      if (auto st = renderTarget(S, e, path, seq, captions, ask.overwrite); !st)
        return refuse(errs::Kind::conflict, st.error().message());
      if (!ask.overwrite && writingHeld(path))
        return refuse(errs::Kind::conflict,
                      fmt::format("a render already writes to {}: pick another name, or say "
                                  "overwrite to replace it",
                                  path));
      listed.path = path;
    }
    // Catches an empty timeline and a start at or past the end, such as from 240 when the end is
    // 240.
    if (first >= end) return refuse(errs::Kind::invalid, "nothing to render");
    return {};
  });
}

}  // namespace tulvo::jobs
