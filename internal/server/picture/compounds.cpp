/*
 * Keeps the cached plate and sound of each compound source in step with its nested timeline. Watch
 * waits for edits to settle and calls refresh, which goes through inner compounds first and
 * compares a signature of the timeline tree with the last one recorded. On a difference, sound and
 * proxy make the files that are missing under the signature's name, and the engine's record is
 * then pointed at them. mu_ guards the two maps for short lookups, while a mutex per source is
 * held through a whole render.
 */
#include "internal/server/picture/compounds.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "internal/engine/model/timeline.h"
#include "internal/project/ff_stream.h"
#include "internal/render/playback.h"
#include "internal/safefile/write.h"
#include "internal/server/picture/comp.h"
#include "internal/server/picture/frame_pipe.h"

namespace tulvo::picture {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto plateTime = 1h;
constexpr auto tick = 800ms;
constexpr auto settle = 1200ms;
// refreshIn compares an error's reason with this to tell a sound that cannot be built yet from one
// that failed.
constexpr std::string_view unbuiltSound = "unbuilt";

// An id that joined to a folder names one entry inside it.
bool plainName(const std::string& id) {
  // "." and ".." have no separator but would still lead out of the source's own folder.
  if (id.empty() || id == "." || id == "..") return false;
  for (unsigned char ch : id)
    if (ch < 0x20 || ch == 0x7f || ch == '/' || ch == '\\') return false;
  return true;
}

bool exists(const std::string& path) {
  // The error_code form makes a path that cannot be examined count as absent instead of throwing.
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// Output is written under a part name and renamed only when complete, so a file found by exists
// under its final name is a finished one.
errs::Status moveInto(const std::string& part, const std::string& path) {
  std::error_code ec;
  fs::rename(part, path, ec);
  if (ec) return errs::Error::System("rename", part, ec);
  return {};
}

// The files of the folder other than the kept names.
void dropOthers(const std::string& dir, const std::set<std::string>& keep) {
  // Subfolders are left alone, and a file that cannot be removed is passed over without an error.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (keep.contains(entry.path().filename().string())) continue;
    std::error_code gone;
    if (entry.is_regular_file(gone)) fs::remove(entry.path(), gone);
  }
}

}  // namespace

std::string Signature(engine::Engine& e, const std::string& timeline, std::set<std::string>& seen) {
  // This ends the recursion when timelines hold each other. If A holds B and B holds A, the result
  // is like "A.7.250+B.3.100+", the last "+" standing for the second visit to A.
  if (seen.contains(timeline)) return "";
  auto live = e.Get(timeline);
  if (!live) return "";
  seen.insert(timeline);
  const engine::Timeline& t = *live->timeline;
  return fmt::format("{}.{}.{}", t.id, live->rev, engine::Length(t)) +
         CompoundSignatures(e, t, seen);
}

std::string CompoundSignatures(engine::Engine& e, const engine::Timeline& t,
                               std::set<std::string>& seen) {
  std::string sig;
  const engine::Sources src = e.Src();
  for (const engine::Clip& c : t.clips) {
    const engine::Source* s = src.find(c.src);
    if (!s || s->compound.empty()) continue;
    // seen is shared across clips, so a compound used twice is spelled out once and adds a bare
    // "+" the second time.
    sig += "+" + Signature(e, s->compound, seen);
  }
  return sig;
}

// "t1.7.250+t2.3.100" becomes "t1_7_250-t2_3_100". The same signature gives the same name, which
// is how refreshIn finds files rendered earlier.
std::string PlateName(const std::string& sig) {
  std::string name = sig;
  for (char& ch : name) {
    if (ch == '.') ch = '_';
    if (ch == '+') ch = '-';
  }
  if (name.size() <= 80) return name;
  uint64_t h = 14695981039346656037ull;
  for (unsigned char ch : name) {
    h ^= ch;
    h *= 1099511628211ull;
  }
  return fmt::format("{:x}", h);
}

errs::Status Compounds::refresh(std::stop_token stop, std::shared_ptr<engine::Engine> e,
                                const std::string& sid) {
  // A fresh set for each outer call; refreshIn adds to it and never removes, so an inner compound
  // reached by two routes is also handled once.
  std::set<std::string> going;
  return refreshIn(std::move(stop), std::move(e), sid, going);
}

errs::Status Compounds::refreshIn(std::stop_token stop, std::shared_ptr<engine::Engine> e,
                                  const std::string& sid, std::set<std::string>& going) {
  // A local copy that outlives the loop below, since found and inner point into it.
  const engine::Sources sources = e->Src();
  const engine::Source* found = sources.find(sid);
  if (!found || found->compound.empty()) return {};
  // The id names the source's cache folder.
  if (!plainName(sid))
    return errs::Error(errs::Kind::invalid,
                       "the id is not a plain name, so it has no cache folder");
  const engine::Source src = *found;
  // The shared pointer is copied out under mu_ and locked after mu_ is released, so a long render
  // of one source does not block lookups for others.
  std::shared_ptr<std::mutex> busy;
  {
    std::lock_guard lock(mu_);
    auto& b = busy_[sid];
    if (!b) b = std::make_shared<std::mutex>();
    busy = b;
  }
  // Compounds that hold each other are each refreshed once in one call:
  // taking a lock this call already holds would wait for good.
  going.insert(sid);
  std::lock_guard hold(*busy);
  auto live = e->Get(src.compound);
  if (!live) return {};
  const std::shared_ptr<const engine::Timeline> t = live->timeline;
  // Inner compounds come first, while this source's lock is still held. An error in one of them
  // ends the refresh of the outer one too.
  for (const engine::Clip& c : t->clips) {
    const engine::Source* inner = sources.find(c.src);
    if (!inner || inner->compound.empty() || going.contains(c.src)) continue;
    if (errs::Status st = refreshIn(stop, e, c.src, going); !st) return st;
  }
  std::set<std::string> seen;
  const std::string sig = Signature(*e, src.compound, seen);
  const std::string key = e->Dir() + "|" + sid;
  {
    std::lock_guard lock(mu_);
    // last_ lives in memory and starts empty, so a new Compounds object goes on past this point
    // and renders only the files not already on disk.
    if (auto it = last_.find(key); it != last_.end() && it->second == sig) return {};
  }
  const std::string rel = "cache/compound/" + sid;
  const std::string dir = e->Dir() + "/" + rel;
  if (errs::Status st = safefile::MakeDirs(dir, 0755); !st) return st;
  const int64_t n = engine::Length(*t);
  const std::string name = PlateName(sig);
  std::string audio = rel + "/" + name + ".m4a";
  if (n > 0 && !exists(dir + "/" + name + ".m4a")) {
    errs::Status st = sound(stop, e, t, src, n, dir + "/" + name + ".m4a");
    // Any other sound error stops here, before the plate is started.
    if (!st && st.error().reason() != unbuiltSound) return st;
    if (!st) {
      // The plate is made all the same; the sound follows once it can be.
      fmt::print(stderr, "picture: compound {}: {}\n", sid, st.error().message());
      audio.clear();
    }
  }
  std::string plate;
  if (n > 0) {
    plate = rel + "/" + name + ".mp4";
    const std::string path = dir + "/" + name + ".mp4";
    if (!exists(path)) {
      // The part name still ends in .mp4 because FFmpeg picks the container from the extension.
      const std::string part = dir + "/" + name + ".part.mp4";
      errs::Status st = proxy(stop, e, t, part);
      if (st) st = moveInto(part, path);
      if (!st) {
        std::error_code ec;
        fs::remove(part, ec);
        return st;
      }
    }
  } else if (!src.media.empty()) {
    plate = src.media.front().url;
  }
  {
    std::lock_guard lock(mu_);
    // Reached only when the steps above succeeded; after a failure the old entry stays and the
    // next call tries again.
    last_[key] = sig;
  }
  e->UpdateCompound(sid, n, plate, audio);
  // Older files go last, after the record has been moved to the new names.
  if (n > 0) dropOthers(dir, {name + ".mp4", name + ".m4a"});
  return {};
}

errs::Status Compounds::sound(std::stop_token stop, std::shared_ptr<engine::Engine> e,
                              std::shared_ptr<const engine::Timeline> t, const engine::Source& src,
                              int64_t n, const std::string& out) {
  const std::string name = src.name.empty() ? src.id : src.name;
  if (!SoundGraph)
    return errs::WithReason(errs::Error(fmt::format("the sound of {} is not built here yet", name)),
                            std::string(unbuiltSound));
  auto graph = SoundGraph(S, e, t, 0, n);
  if (!graph) return graph.error();
  // Cuts the four characters of ".m4a", so out must end in it: "x.m4a" gives "x.part.m4a".
  const std::string part = out.substr(0, out.size() - 4) + ".part.m4a";
  std::vector<std::string> args = {"-v", "error", "-y", "-nostdin"};
  args.insert(args.end(), graph->inputs.begin(), graph->inputs.end());
  args.insert(args.end(), {"-filter_complex", graph->graph, "-map", "[aout]", "-c:a", "aac", "-b:a",
                           "256k", project::FileArg(part)});
  errs::Status st =
      project::Streamed(stop, plateTime, "ffmpeg", std::move(args), [](std::string_view) {}, {});
  if (!st) {
    std::error_code ec;
    fs::remove(part, ec);
    return errs::Error(fmt::format("the sound of {}: {}", name, st.error().message()));
  }
  return moveInto(part, out);
}

errs::Status Compounds::proxy(std::stop_token stop, std::shared_ptr<engine::Engine> e,
                              std::shared_ptr<const engine::Timeline> t, const std::string& out) {
  const auto [W, H] = render::ViewSize(*t);
  const double fps = t->fps > 0 ? t->fps : 25;
  auto comp = NewComp(S, e, t,
                      {.W = W, .H = H, .FPS = fps, .Dir = e->Dir(), .Alpha = true, .Stream = true});
  Limit limit(stop, plateTime);
  // The picture is twice as high to hold colour and alpha in one stream. At 25 frames a second GOP
  // is 12.
  auto pipe = FramePipe::Start(limit.Token(), EncodeArgs({.W = W,
                                                          .H = 2 * H,
                                                          .FPS = fps,
                                                          .CRF = 20,
                                                          .GOP = int(std::floor(fps / 2)),
                                                          .Out = out}));
  if (!pipe) return pipe.error();
  // Three bytes a pixel over 2 * H rows: 1920x1080 takes 12,441,600 bytes. The one buffer is
  // refilled for each frame.
  std::vector<uint8_t> frame(size_t(W) * size_t(H) * 6);
  errs::Status failed;
  const int64_t n = engine::Length(*t);
  // Despite its name, failed tests true while it holds no error, so a failed Write ends the loop.
  for (int64_t f = 0; f < n && failed; ++f) {
    // A plate of an engine the project no longer has is of no use.
    if (S.proj && S.proj->Eng.load() != e) {
      failed = errs::Error(errs::Kind::cancelled, "the project's engine was replaced");
      break;
    }
    auto canvas = comp->Frame(limit.Token(), f);
    if (!canvas) {
      failed = canvas.error();
      break;
    }
    PlateFrame(*canvas, comp->Alpha, W, H, frame);
    failed = (*pipe)->Write(frame);
  }
  comp->Close();
  // Finish runs after a drawing error too, so the encoder is ended on each path from here. What it
  // leaves in out is removed by refreshIn.
  errs::Status ran = (*pipe)->Finish();
  // Asked first because the time limit also stops the drawing and the encoder, whose own errors
  // would hide the cause. The encoder's error then goes before the loop's, since a dead encoder
  // makes Write fail as well.
  if (limit.Passed())
    return errs::Error(errs::Kind::deadline,
                       fmt::format("the plate of {} took over an hour and was stopped", t->name));
  if (!ran) return ran;
  return failed;
}

void Compounds::Watch(std::stop_token stop, std::shared_ptr<engine::Engine> e) {
  engine::Subscription sub = e->Subscribe();
  // Time of the latest edit not yet acted on. It starts empty, so nothing is refreshed until a
  // first event comes.
  std::optional<std::chrono::steady_clock::time_point> dirty;
  auto next = std::chrono::steady_clock::now() + tick;
  std::mutex idle;
  std::condition_variable_any wake;
  while (!stop.stop_requested() && S.proj->Eng.load() == e) {
    const auto now = std::chrono::steady_clock::now();
    if (now < next) {
      // Rounded up, since a remainder under a millisecond would otherwise become a wait of zero
      // and spin.
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now);
      if (sub.queue->Closed()) {
        // A closed queue answers at once: wait out the tick instead.
        std::unique_lock lock(idle);
        wake.wait_for(lock, stop, wait, [] { return false; });
      } else if (auto ev = sub.queue->NextFor(wait);
                 ev && (ev->type == "timeline" || ev->type == "project")) {
        // Each further edit moves the time on, so a run of edits leads to one refresh after the
        // last.
        dirty = std::chrono::steady_clock::now();
      }
      continue;
    }
    next = now + tick;
    // With ticks at 800 and 1600 ms after an edit, the first is too early and the second
    // refreshes.
    if (!dirty || now - *dirty < settle) continue;
    dirty.reset();
    for (const auto& [id, s] : e->Src()) {
      if (s.compound.empty()) continue;
      if (stop.stop_requested()) break;
      // A failure is printed and the loop goes on, so one broken compound does not hold up the
      // rest.
      if (errs::Status st = refresh(stop, e, id); !st)
        fmt::print(stderr, "picture: compound {}: {}\n", id, st.error().message());
    }
  }
  sub.end();
}

}  // namespace tulvo::picture
