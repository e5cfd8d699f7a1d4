/*
 * Cuts a timeline into stretches at its layers' ends, names each by a hash of what it draws, and
 * lets one background thread encode the wanted ones into files carrying that hash. Requests go
 * through View, which looks on disk and in the maps and leaves wants behind; the worker takes a
 * want, renders it through make, notes a failure if there is one, then trims the folder. The maps
 * want_, making_ and failed_ are shared by request threads and the worker, so they are touched
 * under mu_, which is not held while a render runs. An edit that leaves a stretch's pictures alone
 * leaves its hash alone, and so finds the old file again.
 */
#include "internal/server/picture/render_cache.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "internal/engine/model/timeline.h"
#include "internal/render/pixels.h"
#include "internal/render/playback.h"
#include "internal/safefile/write.h"
#include "internal/server/host/adapters.h"
#include "internal/server/host/timeline_view.h"
#include "internal/server/http/reply.h"
#include "internal/server/picture/comp.h"
#include "internal/server/picture/compounds.h"
#include "internal/server/picture/frame_pipe.h"
#include "internal/server/picture/layers.h"
#include "internal/server/picture/lut_file.h"
#include "internal/server/picture/picture_cache.h"
#include "internal/textfmt/sha1.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::picture {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using server::Request;
using server::Response;

namespace {

// The longest one stretch may render; the message in make spells the hour out in words, so the two
// change together.
constexpr auto renderTime = 1h;
// The worker's longest sleep between looks at the wants. Plain views don't kick it, and a young
// want comes due without any event.
constexpr auto beat = 500ms;
// An unforced want that no view has renewed for this long is dropped.
constexpr auto forgotten = 15s;
// An unforced want is passed over until this long after it was first seen; a forced one isn't held
// back.
constexpr auto young = 1s;
constexpr uintmax_t folderLimit = 42949672960;  // 40 GiB
constexpr std::string_view renderDir = "cache/render";
// Failures answered to views; older ones are forgotten and tried again.
constexpr size_t keptFailures = 64;
// Counted in bytes, not characters; the ellipsis comes on top, three bytes in UTF-8, so a cut
// message is at most 243 long.
constexpr size_t errorBytes = 240;

// An error's first line, cut to a few hundred bytes on a character's start.
std::string shortError(std::string_view message) {
  message = message.substr(0, message.find('\n'));
  if (message.size() <= errorBytes) return std::string(message);
  // The message is longer than the limit here, so the byte at the cut exists. Stepping back over
  // continuation bytes drops a split character whole: with a two-byte character at 239 and 240 the
  // cut moves to 239.
  size_t end = errorBytes;
  while (end > 0 && (static_cast<unsigned char>(message[end]) & 0xC0) == 0x80) --end;
  return std::string(message.substr(0, end)) + "…";
}

// What a LUT file is, so a changed file gives new pictures a new hash.
std::string lutOf(const std::string& dir, const engine::Clip& c) {
  if (!c.grade || c.grade->lut.empty()) return "";
  auto path = LutFile(dir, c.grade->lut);
  // A LUT that isn't found still adds its own text, so the hash changes once the file turns up.
  if (!path) return fmt::format("|lut|{}|missing", c.grade->lut);
  std::error_code ec;
  const auto size = fs::file_size(*path, ec);
  if (ec) return fmt::format("|lut|{}|missing", *path);
  const auto time = fs::last_write_time(*path, ec);
  // The contents aren't read: a rewrite shows by its size or its modification time.
  return fmt::format("|lut|{}|{}|{}", *path, size, time.time_since_epoch().count());
}

// Both ranges leave out their end, so touching is not overlapping: [0, 10) and [10, 20) fail on 10
// < 10.
bool overlaps(const Segment& sg, int64_t from, int64_t to) { return sg.From < to && from < sg.To; }

}  // namespace

// With a cut at each layer's start and end, the set of layers can't change between two
// neighbouring cuts. Layers over [0, 8) and [4, 12) cut at 0, 4, 8 and 12, which gives three
// stretches: the first layer, both, the second.
std::vector<Segment> Segments(engine::Engine& e, const engine::Timeline& t, int w, int h) {
  const engine::Sources sources = engine::At(e.Src(), t.fps);
  const std::vector<Layer> layers = LayersOf(sources, t);
  std::vector<int64_t> cuts;
  for (const Layer& l : layers) {
    cuts.push_back(l.A);
    cuts.push_back(l.B);
  }
  std::sort(cuts.begin(), cuts.end());
  // Without repeats each neighbouring pair has a < b, so no stretch is empty.
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  const std::string working = e.Project()->working;
  std::vector<Segment> out;
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    const int64_t a = cuts[i], b = cuts[i + 1];
    // The length goes in but not the start. With the layers' places below taken relative to a, a
    // stretch moved along the timeline keeps its hash.
    std::string text = fmt::format("{}x{}@{}|{}|{}|", w, h, t.fps, b - a, working);
    std::string why;
    int over = 0;
    for (const Layer& l : layers) {
      if (!(l.A < b && a < l.B)) continue;
      ++over;
      engine::Clip c = *l.C;
      // Blanked on the copy, so clips that differ only in these hash alike. The place comes back
      // relative to the stretch: a clip at 7 in a stretch from 11 is written as -4, and so is one
      // at 0 in a stretch from 4.
      c.id.clear();
      c.link.clear();
      c.at = 0;
      text += fmt::format(R"({{"C":{},"At":{},"Rank":{},"A":{},"B":{},"Up":{},"Down":{}}})",
                          jsonform::toJSON(c), l.C->at - a, l.Rank, l.A - a, l.B - a, l.Up, l.Down);
      if (const engine::Source* s = l.Src) {
        std::string stamp = s->stamp;
        // A source that is a compound is stamped by the compound's signature in place of its own
        // stamp.
        if (!s->compound.empty()) {
          std::set<std::string> seen;
          stamp = Signature(e, s->compound, seen);
        }
        text += fmt::format("|{}|{}|{}|{}", s->id, stamp, s->original, s->colour);
      }
      text += lutOf(e.Dir(), *l.C);
      // The first layer with a reason names it; later ones don't overwrite it.
      if (why.empty()) why = render::HardWhy(*l.C);
    }
    if (over == 0) continue;
    // Four layers still pass and a fifth gives "5 layers at once", unless a layer already had a
    // reason of its own.
    if (why.empty() && over > 4) why = fmt::format("{} layers at once", over);
    // 24 hex digits keep 96 of SHA-1's 160 bits. The same string keys the maps and names the file.
    out.push_back(
        Segment{.From = a, .To = b, .Hash = textfmt::Sha1Hex(text).substr(0, 24), .Why = why});
  }
  return out;
}

std::unique_ptr<renderCache> NewRenderCache(server::Server s) {
  std::unique_ptr<renderCache> c(new renderCache(s));
  // The thread starts once the object is built and holds a bare pointer to it; the destructor
  // joins before the members go, which keeps that pointer valid.
  renderCache* self = c.get();
  c->worker_ = std::jthread([self](std::stop_token stop) { self->work(stop); });
  return c;
}

renderCache::renderCache(server::Server s) : s_(s) {}

renderCache::~renderCache() {
  // Stop is asked for before the kick, so the woken worker sees it and returns. A render under way
  // gets the same token through its Limit.
  worker_.request_stop();
  kick_.Send();
  if (worker_.joinable()) worker_.join();
}

std::pair<std::string, std::string> renderCache::file(const engine::Engine& e,
                                                      const std::string& hash) const {
  // Derived from the hash alone; nothing is looked up, and the file need not exist.
  std::string url = std::string(renderDir) + "/" + hash + ".mp4";
  return {e.Dir() + "/" + url, url};
}

// Cuts and hashes before taking mu_, then gives each segment the first state that fits: on disk,
// being made, failed, wanted, live. The order matters, as a stretch can meet several at once.
std::vector<Segment> renderCache::View(std::shared_ptr<engine::Engine> e,
                                       std::shared_ptr<const engine::Timeline> t, int64_t from,
                                       int64_t to, bool force) {
  const auto [w, h] = render::ViewSize(*t);
  std::vector<Segment> segs = Segments(*e, *t, w, h);
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mu_);
  for (Segment& sg : segs) {
    const bool forced = force && overlaps(sg, from, to);
    auto [path, url] = file(*e, sg.Hash);
    auto it = want_.find(sg.Hash);
    auto failure = failed_.find(sg.Hash);
    std::error_code ec;
    // make renames a file to this path only when it is complete, so its presence settles the
    // matter and clears any want or failure left for the hash.
    if (fs::is_regular_file(path, ec)) {
      sg.State = "ready";
      sg.URL = url;
      if (it != want_.end()) want_.erase(it);
      if (failure != failed_.end()) failed_.erase(failure);
    } else if (making_.contains(path)) {
      // No want is added here, even when forced, so the stretch isn't queued again behind its own
      // render.
      sg.State = "making";
    } else if (failure != failed_.end() && !forced) {
      // The same pictures would fail again; only an ask to make it tries.
      sg.State = "failed";
      sg.Error = failure->second.error;
    } else if (!sg.Why.empty() || forced || (it != want_.end() && it->second.forced)) {
      sg.State = "needed";
      // A stretch with a failure gets this far only when forced, and forgetting the failure lets
      // later plain views see it as needed.
      if (failure != failed_.end()) failed_.erase(failure);
      // The first time is set just on creation while the last is renewed below, so a page that
      // keeps polling doesn't restart the one-second wait.
      if (it == want_.end()) it = want_.emplace(sg.Hash, cacheWant{.first = now}).first;
      cacheWant& w = it->second;
      // Timeline and segment are replaced together, because From and To are frames of that very
      // timeline: the same hash may now lie elsewhere.
      w.e = e;
      w.t = t;
      w.sg = sg;
      w.last = now;
      // Once forced, a want stays so; a later plain view doesn't lower it.
      w.forced = w.forced || forced;
    } else {
      sg.State = "live";
    }
  }
  return segs;
}

std::vector<Segment> renderCache::MakeRange(std::shared_ptr<const engine::Timeline> t, int64_t from,
                                            int64_t to) {
  if (to <= 0) to = engine::Length(*t);
  auto segs = View(s_.Engine(), std::move(t), from, to, true);
  // View has let mu_ go and its wants are in place, so the woken worker can find them.
  kick_.Send();
  return segs;
}

// Each turn waits for a kick or the beat, takes one want under the lock and renders it without. As
// this is the cache's one thread, two stretches are never rendered at once.
void renderCache::work(std::stop_token stop) {
  while (!stop.stop_requested()) {
    kick_.Wait(beat);
    if (stop.stop_requested()) return;
    std::optional<cacheWant> taken;
    {
      std::lock_guard lock(mu_);
      const auto now = std::chrono::steady_clock::now();
      // Forced wants stay however long ago they were viewed.
      std::erase_if(want_, [&](const auto& kv) {
        return !kv.second.forced && now - kv.second.last > forgotten;
      });
      auto best = want_.end();
      for (auto it = want_.begin(); it != want_.end(); ++it) {
        const cacheWant& w = it->second;
        if (!w.forced && now - w.first < young) continue;
        // The want viewed last goes first. Those renewed by one View call share a time, and the
        // strict comparison then keeps the lowest hash.
        if (best == want_.end() || w.last > best->second.last) best = it;
      }
      if (best != want_.end()) {
        taken = std::move(best->second);
        want_.erase(best);
        // Marked as being made in the same step, so that no view between
        // the two reads it as live.
        making_.insert(file(*taken->e, taken->sg.Hash).first);
      }
    }
    if (!taken) continue;
    // The want belongs to an engine no longer in use. Its mark must come off again, or views would
    // read the path as being made for good.
    if (s_.Engine() != taken->e) {
      std::lock_guard lock(mu_);
      making_.erase(file(*taken->e, taken->sg.Hash).first);
      continue;
    }
    const errs::Status st = make(stop, taken->e, taken->t, taken->sg);
    {
      // The failure is kept in the step that lets the path go, so that no
      // view between the two wants the stretch again.
      std::lock_guard lock(mu_);
      making_.erase(file(*taken->e, taken->sg.Hash).first);
      // A render that was cancelled or stopped says nothing about its pictures, so it isn't kept
      // and a view may want it again.
      if (!st && st.error().kind() != errs::Kind::cancelled && !stop.stop_requested()) {
        failed_[taken->sg.Hash] =
            cacheFailure{shortError(st.error().message()), std::chrono::steady_clock::now()};
        // At most one entry is added per turn, so dropping the oldest one is enough to hold the
        // limit.
        if (failed_.size() > keptFailures)
          failed_.erase(std::min_element(
              failed_.begin(), failed_.end(),
              [](const auto& a, const auto& b) { return a.second.at < b.second.at; }));
      }
    }
    if (!st)
      fmt::print(stderr, "picture: render cache {} {}-{}: {}\n", taken->t->id, taken->sg.From,
                 taken->sg.To, st.error().message());
    trim(*taken->e);
    // Skips the next sleep, so waiting wants follow one another without a beat between them.
    kick_.Send();
  }
}

// Draws the frames in order and feeds them raw to an encoder that writes a part file beside the
// final name. The rename comes last, so View never takes a half-written file for a ready one.
errs::Status renderCache::make(std::stop_token stop, std::shared_ptr<engine::Engine> e,
                               std::shared_ptr<const engine::Timeline> t, const Segment& sg) {
  // The worker marked the path as being made, and lets it go after.
  const auto [path, url] = file(*e, sg.Hash);
  // Takes off ".mp4", four characters: abc.mp4 is written as abc.part.mp4.
  const std::string part = path.substr(0, path.size() - 4) + ".part.mp4";
  struct done {
    std::string part;
    ~done() {
      std::error_code ec;
      // Runs on every way out; after the rename the part name is gone and this removes nothing.
      fs::remove(part, ec);
    }
  } cleanup{part};
  if (errs::Status st = safefile::MakeDirs(e->Dir() + "/" + std::string(renderDir), 0755); !st)
    return st;
  Limit limit(stop, renderTime);
  const auto [w, h] = render::ViewSize(*t);
  const double fps = t->fps > 0 ? t->fps : 25;
  auto comp = NewComp(s_, e, t, {.W = w, .H = h, .FPS = fps, .Dir = e->Dir(), .Stream = true});
  // At 25 fps the GOP is floor(6.25) = 6 frames, so a player seeking in the file is never far from
  // a keyframe.
  auto pipe = FramePipe::Start(limit.Token(), EncodeArgs({.W = w,
                                                          .H = h,
                                                          .FPS = fps,
                                                          .CRF = 12,
                                                          .GOP = int(std::floor(fps / 4)),
                                                          .NoB = true,
                                                          .Out = part}));
  if (!pipe) return pipe.error();
  // One buffer serves all frames, three bytes a pixel: 64 × 36 takes 6912.
  std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
  errs::Status failed;
  for (int64_t f = sg.From; f < sg.To; ++f) {
    // Asked before each frame, so a replaced engine ends a long render early. The cancelled kind
    // keeps it out of failed_.
    if (s_.Engine() != e) {
      failed = errs::Error(errs::Kind::cancelled, "the project's engine was replaced");
      break;
    }
    auto canvas = comp->Frame(limit.Token(), f);
    if (!canvas) {
      failed = canvas.error();
      break;
    }
    render::RGB24(*canvas, rgb);
    if (failed = (*pipe)->Write(rgb); !failed) break;
  }
  comp->Close();
  // Reached however the loop ended. The time limit is looked at first, as it can cause the other
  // errors; the encoder's status comes before the loop's, since a failed write often just follows
  // from the encoder's exit.
  errs::Status ran = (*pipe)->Finish();
  if (limit.Passed())
    return errs::Error(errs::Kind::deadline, "the render took over an hour and was stopped");
  if (!ran) return ran;
  if (!failed) return failed;
  std::error_code ec;
  fs::rename(part, path, ec);
  if (ec) return errs::Error::System("rename", part, ec);
  return {};
}

// Removes files by modification time, oldest first, until the total fits; a file's last use
// doesn't count. It runs on the worker between renders, when this cache is writing no part file.
void renderCache::trim(const engine::Engine& e) {
  struct entry {
    fs::path path;
    uintmax_t size;
    fs::file_time_type time;
  };
  std::vector<entry> files;
  uintmax_t total = 0;
  std::error_code ec;
  for (const auto& de : fs::directory_iterator(e.Dir() + "/" + std::string(renderDir), ec)) {
    // An error per file: one that vanishes meanwhile is skipped, and the rest still count.
    std::error_code bad;
    if (!de.is_regular_file(bad)) continue;
    const uintmax_t size = de.file_size(bad);
    if (bad) continue;
    const auto time = de.last_write_time(bad);
    if (bad) continue;
    files.push_back({de.path(), size, time});
    total += size;
  }
  std::sort(files.begin(), files.end(),
            [](const entry& a, const entry& b) { return a.time < b.time; });
  for (const entry& f : files) {
    if (total <= folderLimit) break;
    std::error_code gone;
    // The total falls only for a file that really went, so one that can't be removed makes the
    // loop go on to the next.
    if (fs::remove(f.path, gone)) total -= f.size;
  }
}

namespace {

struct segmentsAnswer {
  std::vector<Segment> segments;
  static constexpr auto fields() {
    return std::tuple{jsonform::field("segments", &segmentsAnswer::segments)};
  }
};

struct rangeAsked {
  int64_t from = 0, to = 0;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{omitEmpty("from", &rangeAsked::from), omitEmpty("to", &rangeAsked::to)};
  }
};

}  // namespace

// Not a pure read: stretches that can't play live become wants, which the worker finds on its next
// beat. The range is unused without force.
void renderCache::Get(Response& res, Request& req) {
  auto e = s_.Engine();
  auto live = server::ViewOf(*e, req, std::string(req.PathValue("id")));
  if (!live) return server::FailAs(res, 404, "", "no such timeline");
  server::WriteJSON(res, segmentsAnswer{View(e, live->timeline, 0, 0, false)});
}

// The body is read before the timeline is looked up, so a bad body is a 400 even for an unknown
// id.
void renderCache::Post(Response& res, Request& req) {
  rangeAsked range;
  // An empty body asks for the whole timeline; one that isn't the range
  // is refused rather than read as everything.
  if (!textfmt::TrimSpace(req.msg.body()).empty())
    if (errs::Status st = server::ReadJSON(req, range); !st)
      return server::Fail(res, 400, st.error().message());
  auto e = s_.Engine();
  auto live = server::ViewOf(*e, req, std::string(req.PathValue("id")));
  if (!live) return server::FailAs(res, 404, "", "no such timeline");
  server::WriteJSON(res, segmentsAnswer{MakeRange(live->timeline, range.from, range.to)});
}

void renderCache::Clear(Response& res, Request& req) {
  auto e = s_.Engine();
  const std::string id(req.PathValue("id"));
  auto live = e->Get(id);
  if (!live) return server::FailAs(res, 404, "", "no such timeline");
  const auto [w, h] = render::ViewSize(*live->timeline);
  // The files are found by hashing the timeline as it stands; those of its earlier states stay
  // until trim takes them.
  const std::vector<Segment> segs = Segments(*e, *live->timeline, w, h);
  std::lock_guard lock(mu_);
  // Matched by timeline id rather than hash, so wants left from earlier edits go too.
  std::erase_if(want_, [&](const auto& kv) { return kv.second.t && kv.second.t->id == id; });
  // Only this timeline's files go, and never one being written.
  for (const Segment& sg : segs) {
    failed_.erase(sg.Hash);
    const std::string path = file(*e, sg.Hash).first;
    if (making_.contains(path)) continue;
    std::error_code ec;
    fs::remove(path, ec);
  }
  res.set(server::http::field::content_type, "application/json");
  res.body() = "{\"ok\":true}\n";
}

void RenderCacheModule(const server::Server& s, server::Mux& mux) {
  // Turns a member function into a handler. The cache is fetched from the project on each request,
  // so no pointer to it is held between them.
  auto bound = [s](void (renderCache::*route)(Response&, Request&)) {
    return server::need(s, [s, route](Response& res, Request& req) {
      ((*PictureCacheOf(*s.proj).Render).*route)(res, req);
    });
  };
  mux.Handle("GET /api/timelines/{id}/cache", bound(&renderCache::Get));
  mux.Handle("POST /api/timelines/{id}/cache", bound(&renderCache::Post));
  mux.Handle("DELETE /api/timelines/{id}/cache", bound(&renderCache::Clear));
}

}  // namespace tulvo::picture
