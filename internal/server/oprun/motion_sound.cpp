/*
 * Turns the sound a probe declares into audio clips under a motion clip. Pieces are gathered
 * first, from the declared files and then from the page's own rendered sound, so a bad entry ends
 * the call before anything is imported. The files then go through one import, which is waited for
 * because placing needs their sources. Each piece lands as its own edit batch, with the engine and
 * view fetched again since the batch before changed tracks and links. A failure midway leaves the
 * earlier clips in place and returns them beside the error.
 */
#include "internal/server/oprun/motion_sound.h"

#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "internal/engine/edit/tracks.h"
#include "internal/engine/model/mint.h"
#include "internal/engine/model/sources.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/session/engine.h"
#include "internal/motion/compositions.h"
#include "internal/motion/hash.h"
#include "internal/safefile/read.h"
#include "internal/safefile/write.h"
#include "internal/server/motiondraw/motion_runs.h"
#include "internal/server/oprun/edit.h"
#include "internal/server/oprun/media_imports.h"
#include "internal/server/oprun/motion_probe.h"
#include "internal/server/projects/imports.h"
#include "internal/textfmt/sha1.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::oprun {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// One sound file and its place. Times are seconds until placing multiplies them by the frame rate;
// start counts from the motion clip's start, from counts into the file, and a dur of 0 sets no
// limit. An unset vol leaves the gain alone.
struct Piece {
  std::string file;
  double start = 0, from = 0, dur = 0;
  std::optional<double> vol;
};

// A missing key and a value of another type both read as 0, which placing takes as the clip's
// start, the file's start or no limit.
double numberOr0(const json& entry, const char* key) {
  auto it = entry.find(key);
  return it != entry.end() && it->is_number() ? it->get<double>() : 0;
}

// The first audio track, in order, unlocked and clear over [at, at+len).
std::optional<std::string> freeAudioTrack(const engine::Timeline& t, int64_t at, int64_t len) {
  for (const engine::Track& tr : t.tracks) {
    if (tr.kind != "audio" || tr.lock) continue;
    const bool busy = std::any_of(t.clips.begin(), t.clips.end(), [&](const engine::Clip& c) {
      // Both ranges are half open, so a clip that ends at frame 30 does not block a sound that
      // starts at 30.
      return c.track == tr.id && c.at < at + len && c.at + c.len > at;
    });
    if (!busy) return tr.id;
  }
  return std::nullopt;
}

}  // namespace

// Works on the path's text. "/audio/x.wav" becomes "audio/x.wav" under dir, and "a/../b.wav"
// becomes "b.wav"; "../b.wav" still starts with ".." once normalised and is refused. Only one
// leading "/" is dropped, so "//x.wav" stays absolute and is refused too.
std::optional<std::string> soundFile(const std::string& dir, const std::string& src) {
  std::string_view rest = src;
  if (rest.starts_with(motionrender::kPageOrigin))
    rest.remove_prefix(motionrender::kPageOrigin.size());
  if (rest.starts_with('/')) rest.remove_prefix(1);
  const fs::path rel = fs::path(std::string(rest)).lexically_normal();
  // The empty tests come first because an empty path has no first element to dereference.
  if (src.empty() || rest.empty() || rel.is_absolute() || *rel.begin() == "..") return std::nullopt;
  return (fs::path(dir) / rel).string();
}

PlacedSound motionSound(server::OpCall& c, std::stop_token stop, const std::string& clip,
                        const std::string& name, const motionrender::MotionResult& probe,
                        int64_t len) {
  PlacedSound placed;
  // Stores the error in the same result that collects the clips, so those already landed are
  // reported with it.
  auto fail = [&](errs::Error err) {
    placed.error = std::move(err);
    return placed;
  };
  const std::string project = c.Srv.Dir();
  const std::string dir = motion::CompositionDir(project, name);
  // A probe that is not an object counts as declaring nothing.
  const json declared = probe.probe.is_object() ? probe.probe : json::object();

  std::vector<Piece> pieces;
  if (auto audios = declared.find("audios"); audios != declared.end() && audios->is_array())
    for (const json& entry : *audios) {
      // A bare src is a sound the renderer mixes into the page's own.
      if (!entry.is_object()) continue;
      // A src that is missing or not a string becomes "", which soundFile refuses, so such an
      // entry ends the call.
      const std::string src =
          entry.value("src", json()).is_string() ? entry["src"].get<std::string>() : "";
      auto file = soundFile(dir, src);
      if (!file)
        return fail(errs::Error(
            errs::Kind::invalid,
            fmt::format("the audio {} is not a file in its folder", textfmt::Quote(src))));
      Piece p{.file = *file,
              .start = numberOr0(entry, "start"),
              .from = numberOr0(entry, "media_start"),
              .dur = numberOr0(entry, "duration")};
      if (auto v = entry.find("volume"); v != entry.end() && v->is_number())
        p.vol = v->get<double>();
      pieces.push_back(std::move(p));
    }

  // The page's own sound takes a second run of the renderer, in its "sound" mode, over len frames.
  if (declared.value("sound", false) == true) {
    auto view = c.View();
    if (!view) return fail(view.error());
    engine::Motion record;
    record.name = name;
    auto spec = bareSpec(c.Srv, *view->timeline, record, clip, len);
    if (!spec) return fail(spec.error());
    const std::string out = (fs::path(dir) / ".sound").string();
    auto drawn = motionrender::runMotion(motiondraw::rendererOf(*c.Srv.host), stop, *spec, "sound",
                                         {{"out", out}});
    if (!drawn) return fail(drawn.error());
    // An empty path means there is no sound to keep; the declared pieces still go on.
    if (!drawn->sound.empty()) {
      auto bytes = safefile::Read(drawn->sound);
      if (!bytes) return fail(bytes.error());
      const fs::path folder = fs::path(project) / "Media" / "Motion sound";
      std::error_code ec;
      fs::create_directories(folder, ec);
      // The name is derived from the composition's name and the SHA-1 of the bytes, so it follows
      // the content and not the run.
      const std::string file =
          (folder / (motion::Key(json::array({name, textfmt::Sha1Hex(*bytes)})) + ".wav")).string();
      if (auto st = safefile::Write(file, *bytes, 0644); !st) return fail(st.error());
      // The defaults place it at the clip's start, from the file's start, with no limit and no
      // gain.
      pieces.push_back({.file = file});
      fs::remove_all(out, ec);
    }
  }
  if (pieces.empty()) return placed;

  std::vector<std::string> files;
  for (const Piece& p : pieces) files.push_back(p.file);
  auto queued = projects::ImportsOf(c.Srv).Add(files, "Motion");
  if (!queued) return fail(queued.error());
  if (auto waited = WaitImports(c, *queued, std::chrono::seconds(180)); !waited)
    return fail(waited.error());

  for (const Piece& p : pieces) {
    auto e = c.Srv.Engine();
    if (!e) return fail(errs::Error(errs::Kind::refused, "no project is open"));
    // src points into this local, so it has to live as long as src is used.
    const engine::Sources sources = e->Src();
    const std::string abs = fs::absolute(p.file).string();
    const engine::Source* src = nullptr;
    for (const auto& [id, s] : sources)
      if (s.original == abs || s.original == p.file) {
        src = &s;
        break;
      }
    if (!src)
      return fail(errs::Error(errs::Kind::notFound,
                              fs::path(p.file).filename().string() + " did not come in"));

    auto view = c.View();
    if (!view) return fail(view.error());
    const engine::Timeline& tl = *view->timeline;
    // Looked up again because the clip may have moved, changed length or gone during the imports;
    // the position and room below come from this clip, not from len.
    auto motionClip = std::find_if(tl.clips.begin(), tl.clips.end(),
                                   [&](const engine::Clip& cl) { return cl.id == clip; });
    if (motionClip == tl.clips.end())
      return fail(errs::Error(errs::Kind::notFound, "the motion clip is gone"));
    const double r = tl.fps;
    // At 30 fps, take a clip at 100 of 90 frames and a sound with start 0.5, from 1 and dur 0.5.
    // It lands at 115 with 75 frames of room; a source of 60 frames has 30 left after from, and
    // dur cuts that to 15.
    const int64_t at = motionClip->at + textfmt::Round(p.start * r);
    const int64_t in = textfmt::Round(p.from * r);
    int64_t n = std::min(motionClip->at + motionClip->len - at, engine::Len(*src, r) - in);
    if (p.dur > 0) n = std::min(n, textfmt::Round(p.dur * r));
    // A sound that starts past the clip's end, or reads from past its source's end, is skipped
    // without an error.
    if (n <= 0) continue;

    std::optional<engine::Mint> mint = e->NextMint(c.Tl, Proposing(c.Ctx), c.Ctx.Draft);
    if (!mint)
      return fail(errs::Error(errs::Kind::notFound, "no timeline " + textfmt::Quote(c.Tl)));
    // The batch links and sets the gain of its new clip, so the ids of its
    // track and clip are told before it lands, minted as the engine mints
    // them (past the ids the timeline's live proposals hold) on a scratch of
    // its tracks.
    engine::Timeline scratch;
    scratch.tracks = tl.tracks;
    scratch.next = mint->next;
    // A copy, so minting on the scratch does not advance the mint that was handed out.
    scratch.mint = std::make_shared<engine::Mint>(*mint);
    std::vector<server::EditOp> batch;
    std::string track;
    if (auto free = freeAudioTrack(tl, at, n)) {
      track = *free;
    } else {
      // The track's id is minted before the clip's, in the order the batch creates them; swapping
      // the two would foretell wrong ids.
      track = *engine::addTrack(scratch, "audio");
      batch.push_back({.Name = "timeline.track_add", .Args = {{"kind", "audio"}}});
    }
    // A wrong id makes the link refuse the whole batch; the id kept is the
    // one the edit gives.
    const std::string id = engine::newID(scratch, "c");
    batch.push_back(
        {.Name = "timeline.overwrite",
         .Args = {{"src", src->id}, {"in", in}, {"len", n}, {"at", at}, {"v", "-"}, {"a", track}}});
    // A link makes a group of its own: the clip's partners so far go in
    // with it, or each new sound would take the clip from the last.
    json linked = json::array({clip});
    if (!motionClip->link.empty())
      for (const engine::Clip& cl : tl.clips)
        if (cl.id != clip && cl.link == motionClip->link) linked.push_back(cl.id);
    linked.push_back(id);
    batch.push_back({.Name = "clip.link", .Args = {{"clips", linked}}});
    // The volume is a linear factor: 0.5 gives about -6.02 dB and 1 gives 0. The logarithm needs a
    // factor above 0.
    if (p.vol && *p.vol > 0)
      batch.push_back(
          {.Name = "audio.gain", .Args = {{"clip", id}, {"gain", 20 * std::log10(*p.vol)}}});
    auto landed = RunEdit(c.Srv, c.Ctx, c.Tl, batch, "Sound of " + name, "", false, {}, 0);
    if (!landed) return fail(landed.error());
    placed.clips.push_back(landed->added.empty() ? id : landed->added.front());
  }
  return placed;
}

}  // namespace tulvo::oprun
