#include "internal/server/motiondraw/motion_spec.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/engine/eval/keys.h"
#include "internal/engine/model/sources.h"
#include "internal/engine/model/vocab.h"
#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/motion/compositions.h"
#include "internal/motion/hash.h"
#include "internal/motion/walk.h"
#include "internal/safefile/read.h"

namespace fs = std::filesystem;

namespace tulvo::motiondraw {

namespace {

engine::Sources sourcesOf(const server::Server& s) {
  auto e = s.Engine();
  return e ? e->Src() : engine::Sources{};
}

// Twice the nearest whole number to half of v: an even side.
int evenSide(double v) { return int(std::round(v / 2)) * 2; }

// What a spec takes from the composition's folder: its hash and the page's
// defaults.
struct Facts {
  std::string hash;
  nlohmann::json defaults = nlohmann::json::object();
};

errs::Result<Facts> readFacts(const std::string& name, const std::string& dir) {
  const std::string index = (fs::path(dir) / "index.html").string();
  std::error_code ec;
  if (!motion::CompositionName(name) || !fs::is_regular_file(index, ec))
    return errs::Error(fmt::format(
        "the composition {} is not in the project's Motion folder (it needs an index.html)", name));
  auto hash = motion::Hash(dir);
  if (!hash) return hash.error();
  Facts f{.hash = std::move(*hash)};
  // An unreadable page or schema only leaves the parameters without defaults.
  if (auto page = safefile::Read(index, std::size_t{64} << 20); page)
    if (auto schema = motion::Schema(*page); schema && *schema)
      for (const auto& [param, entry] : (*schema)->items())
        if (entry.is_object() && entry.contains("default")) f.defaults[param] = entry["default"];
  return f;
}

// The facts of each composition asked for, kept while an inotify watch on
// every folder of it reports nothing: reading them walks and stats the
// whole folder and parses its page. The kernel queues an event before the
// write that caused it returns, so an edit is seen by the next ask. Without
// inotify every ask reads the folder again. The folders above it are
// watched for their own move, so that while none is a link, asking whether
// kept facts still hold takes no look at the path.
class FactsCache {
 public:
  // stamp is set to the generation of the kept facts returned, 0 when they
  // are not kept.
  errs::Result<Facts> Get(const std::string& name, const std::string& dir, uint64_t& stamp) {
    stamp = 0;
    struct stat top {};
    if (::stat(dir.c_str(), &top) != 0) return readFacts(name, dir);
    uint64_t asked = 0;
    {
      std::lock_guard lock(mu_);
      drain();
      auto it = kept_.find(dir);
      if (current(it, top)) {
        it->second.asked = ++tick_;
        stamp = it->second.gen;
        return it->second.facts;
      }
      // Another ask is walking it: this one reads without keeping.
      if (it != kept_.end() && it->second.walking) return readFacts(name, dir);
      if (it == kept_.end()) keepRoomForOne();
      if (fd_ >= 0 && !watchTop(dir)) forget(dir);
      it = kept_.find(dir);
      if (it != kept_.end()) {
        it->second.asked = ++tick_;
        it->second.walking = true;
        asked = it->second.gen;
      }
    }
    if (asked) watchUnder(dir, top);
    auto facts = readFacts(name, dir);
    std::lock_guard lock(mu_);
    drain();
    auto it = kept_.find(dir);
    // Kept only when no event came while it was read.
    if (facts && it != kept_.end() && it->second.gen == asked) {
      it->second.facts = *facts;
      it->second.dev = top.st_dev;
      it->second.ino = top.st_ino;
      it->second.read = true;
      stamp = asked;
    }
    return facts;
  }

  // Whether the facts Get stamped are still the folder's: no event came for
  // it since.
  bool Still(const std::string& dir, uint64_t stamp) {
    if (!stamp) return false;
    {
      std::lock_guard lock(mu_);
      drain();
      auto it = kept_.find(dir);
      if (it == kept_.end() || !it->second.read || it->second.gen != stamp) return false;
      it->second.asked = ++tick_;
      if (it->second.anchored) return true;
    }
    // Some folder on its path is a link, which can be pointed elsewhere
    // unseen: the path must still name the folder read.
    struct stat top {};
    if (::stat(dir.c_str(), &top) != 0) return false;
    std::lock_guard lock(mu_);
    auto it = kept_.find(dir);
    return current(it, top) && it->second.gen == stamp;
  }

  static FactsCache& Of() {
    static auto* cache = new FactsCache;
    return *cache;
  }

  std::pair<std::size_t, std::size_t> Kept() {
    std::lock_guard lock(mu_);
    return {kept_.size(), dirs_.size()};
  }

  // Each kept composition holds a watch per folder of the user's shared
  // inotify budget; closed projects' ones are let go as others are asked.
  static constexpr std::size_t kMaxKept = 64;

 private:
  struct Entry {
    Facts facts;
    dev_t dev = 0;
    ino_t ino = 0;
    bool read = false;
    uint64_t gen = 0;
    uint64_t asked = 0;     // tick of its last ask
    bool walking = false;   // its folders are being watched, out of the lock
    bool anchored = false;  // the folders above it are watched and none is a link
    std::set<int> wds;
  };

  FactsCache() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

  // Whether the entry holds facts read of the folder the path names now:
  // the same path may name another folder once its parent moved.
  bool current(std::map<std::string, Entry>::iterator it, const struct stat& top) const {
    return it != kept_.end() && it->second.read && it->second.dev == top.st_dev &&
           it->second.ino == top.st_ino;
  }

  static constexpr uint32_t kMask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                                    IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
  // A folder above: only its own move matters (it cannot be removed or
  // replaced while the composition is in it). Added to any watch it has,
  // and refused for a link.
  static constexpr uint32_t kAboveMask =
      IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_MASK_ADD;

  // Watches the folder itself; false when it cannot be.
  bool watchTop(const std::string& dir) {
    auto [at, made] = kept_.try_emplace(dir);
    if (made) at->second.gen = ++tick_;
    const int wd = ::inotify_add_watch(fd_, dir.c_str(), kMask);
    if (wd < 0) return false;
    at->second.wds.insert(wd);
    dirs_[wd].insert(dir);
    return true;
  }

  // Watches each folder under the watched one without holding the lock, so
  // other compositions' asks do not wait on the walk. Its facts are read
  // after this returns, so an edit whose event went by before its watch was
  // kept here is in what is read. The entry stays while it walks: only its
  // walker forgets it. top is the folder as Get found it at the path.
  void watchUnder(const std::string& dir, const struct stat& top) {
    std::vector<int> wds;
    const bool anchored = watchAbove(dir, top, wds);
    bool ok = true;
    auto walked = motion::Walk(dir, false, [&](const motion::WalkEntry& entry) -> motion::Visit {
      if (entry.kind != motion::EntryKind::folder) return {};
      const int wd = ::inotify_add_watch(fd_, entry.path.c_str(), kMask);
      if (wd < 0)
        ok = false;
      else
        wds.push_back(wd);
      return {};
    });
    std::lock_guard lock(mu_);
    Entry& e = kept_.at(dir);
    e.walking = false;
    e.anchored = anchored;
    for (int wd : wds) {
      e.wds.insert(wd);
      dirs_[wd].insert(dir);
    }
    if (!ok || !walked) forget(dir);
  }

  // Watches the folder and each one above it up to the root for its move;
  // true when all are watched, none is a link, and the path still names
  // the folder Get found once they are, so a later change of what the path
  // names comes as an event.
  bool watchAbove(const std::string& dir, const struct stat& top, std::vector<int>& wds) {
    fs::path at = fs::path(dir).lexically_normal();
    if (!at.is_absolute()) return false;
    if (!at.has_filename()) at = at.parent_path();
    for (; at != at.root_path(); at = at.parent_path()) {
      const int wd = ::inotify_add_watch(fd_, at.c_str(), kAboveMask);
      if (wd < 0) return false;
      wds.push_back(wd);
    }
    struct stat now {};
    return ::stat(dir.c_str(), &now) == 0 && now.st_dev == top.st_dev && now.st_ino == top.st_ino;
  }

  void keepRoomForOne() {
    while (kept_.size() >= kMaxKept) {
      // One being walked is not forgotten under its walker.
      auto oldest = kept_.end();
      for (auto it = kept_.begin(); it != kept_.end(); ++it)
        if (!it->second.walking &&
            (oldest == kept_.end() || it->second.asked < oldest->second.asked))
          oldest = it;
      if (oldest == kept_.end()) return;
      forget(std::string(oldest->first));
    }
  }

  void forget(const std::string& dir) {
    auto it = kept_.find(dir);
    if (it == kept_.end()) return;
    for (int wd : it->second.wds) {
      auto d = dirs_.find(wd);
      if (d == dirs_.end()) continue;
      d->second.erase(dir);
      if (d->second.empty()) {
        ::inotify_rm_watch(fd_, wd);
        dirs_.erase(d);
      }
    }
    kept_.erase(it);
  }

  // Marks the compositions whose folders the queued events name as unread.
  void drain() {
    if (fd_ < 0) return;
    alignas(inotify_event) char buf[16384];
    while (true) {
      const ssize_t got = ::read(fd_, buf, sizeof buf);
      if (got <= 0) return;  // EAGAIN: the queue is empty
      for (ssize_t at = 0; at < got;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
        at += ssize_t(sizeof(inotify_event) + ev->len);
        if (ev->mask & IN_Q_OVERFLOW) {
          for (auto& [_, e] : kept_) e.read = false, e.gen = ++tick_;
          continue;
        }
        auto d = dirs_.find(ev->wd);
        if (d == dirs_.end()) continue;
        for (const std::string& dir : d->second) {
          auto it = kept_.find(dir);
          if (it == kept_.end()) continue;
          it->second.read = false;
          it->second.gen = ++tick_;
          // A removed folder's watch is gone; a new one is read on the next ask.
          if (ev->mask & IN_IGNORED) it->second.wds.erase(ev->wd);
        }
        if (ev->mask & IN_IGNORED) dirs_.erase(d);
      }
    }
  }

  std::mutex mu_;
  int fd_;
  std::map<std::string, Entry> kept_;          // by composition folder
  std::map<int, std::set<std::string>> dirs_;  // watch → composition folders
  // One clock for asks and events: a forgotten and kept again composition
  // never meets a generation it had before.
  uint64_t tick_ = 0;
};

}  // namespace

std::pair<std::size_t, std::size_t> keptFacts() { return FactsCache::Of().Kept(); }

std::pair<int, int> motionPage(const engine::Timeline& t, std::string_view aspect) {
  if (!aspect.empty())
    if (auto f = engine::FrameOf(aspect, ""); f) return {int(f->width), int(f->height)};
  const double w = double(std::max<int64_t>(16, t.w)), h = double(std::max<int64_t>(16, t.h));
  if (h > w) return {1080, evenSide(1080 * h / w)};
  return {evenSide(1080 * w / h), 1080};
}

errs::Result<Minput> mediaInput(const server::Server& s, const std::string& src,
                                const Mspec& spec) {
  engine::Sources sources = sourcesOf(s);
  const engine::Source* source = sources.find(src);
  if (!source)
    return errs::Error(fmt::format("no source {} (inspect what=sources lists them)", src));
  if (source->media.empty()) return errs::Error(fmt::format("{} has no picture", src));
  const double pw = spec.Pw(), ph = spec.Ph();
  double sw = double(source->w), sh = double(source->h);
  if (sw <= 0 || sh <= 0) sw = pw, sh = ph;
  double l = std::min({1.0, pw / sw, ph / sh});
  // The input's longer side is at least a quarter of the drawn frame's.
  const double quarter = std::max(pw, ph) / 4;
  if (std::max(sw, sh) * l < quarter) l = quarter / std::max(sw, sh);
  Minput in;
  in.W = std::max(2, evenSide(sw * l));
  in.H = std::max(2, evenSide(sh * l));
  const int64_t n = source->still ? 1 : engine::Len(*source, spec.Fps);
  in.Frames = std::max<int64_t>(1, std::min(n, spec.Frames));
  in.Clip.id = "media-" + src;
  in.Clip.src = src;
  in.Clip.in = 0;
  in.Clip.len = in.Frames;
  in.Clip.track = "V1";
  return in;
}

bool factsStill(const std::string& dir, uint64_t stamp) {
  return FactsCache::Of().Still(dir, stamp);
}

errs::Result<Mspec> MotionSpec(const server::Server& s, const engine::Timeline& t,
                               const engine::Motion& m, const std::string& clip, int64_t frames,
                               const std::string& size) {
  uint64_t stamp = 0;
  return stampedSpec(s, t, m, clip, frames, size, stamp);
}

errs::Result<Mspec> stampedSpec(const server::Server& s, const engine::Timeline& t,
                                const engine::Motion& m, const std::string& clip, int64_t frames,
                                const std::string& size, uint64_t& factsStamp) {
  factsStamp = 0;
  Mspec spec;
  spec.M = m;
  spec.Clip = clip;
  spec.Tl = t.id;
  const std::string project = s.Dir();
  spec.Dir = (fs::path(project) / "Motion" / m.name).string();
  if (!motion::CompositionName(m.name))
    return errs::Error(fmt::format(
        "the composition {} is not in the project's Motion folder (it needs an index.html)",
        m.name));
  auto facts = FactsCache::Of().Get(m.name, spec.Dir, factsStamp);
  if (!facts) return facts.error();
  spec.Scale = (size.empty() ? m.size : size) == "4k" ? 2 : 1;
  spec.Fps = t.fps > 0 ? t.fps : 24;
  spec.Frames = frames < 2 ? 1 : frames;
  std::tie(spec.W, spec.H) = motionPage(t, m.aspect);

  for (const auto& [name, value] : facts->defaults.items()) spec.Params[name] = value;
  for (const auto& [name, value] : m.params) spec.Params[name] = value;

  for (const auto& [name, keys] : m.keys) {
    if (keys.empty()) continue;
    const auto it = spec.Params.find(name);
    const double base = it != spec.Params.end() && it->is_number() ? it->get<double>() : 0;
    std::vector<double> values(std::size_t(spec.Frames));
    for (int64_t f = 0; f < spec.Frames; f++)
      values[std::size_t(f)] = engine::Value(keys, double(f), base);
    spec.Keyed[name] = std::move(values);
  }

  // The project's sources are copied only for a motion that has inputs.
  const engine::Sources sources = m.inputs.empty() ? engine::Sources{} : sourcesOf(s);
  nlohmann::json signature = nlohmann::json::object();
  for (const auto& [name, ref] : m.inputs) {
    // The name becomes a folder of the cache: one plain folder name.
    if (!motion::CompositionName(name))
      return errs::Error(fmt::format("the input {:?} is not a plain name", name));
    Minput in;
    if (ref.size() >= 6 && ref.starts_with("media:")) {
      auto media = mediaInput(s, ref.substr(6), spec);
      if (!media)
        return errs::Error(fmt::format("the input {}: {}", name, media.error().message()));
      in = std::move(*media);
    } else {
      auto c = std::find_if(t.clips.begin(), t.clips.end(),
                            [&](const engine::Clip& c) { return c.id == ref; });
      if (c == t.clips.end())
        return errs::Error(
            fmt::format("the input {} names no clip ({}) on this timeline", name, ref));
      in.Clip = *c;
      in.W = spec.Pw();
      in.H = spec.Ph();
      in.Frames = spec.Frames;
    }
    engine::Clip placed = in.Clip;
    placed.at = 0;
    const engine::Source* src = sources.find(in.Clip.src);
    signature[name] = nlohmann::json::array({nlohmann::json::parse(jsonform::toJSON(placed)),
                                             src ? src->stamp + src->original : std::string()});
    spec.Inputs[name] = std::move(in);
  }

  spec.Key = motion::Key(
      nlohmann::json::array({facts->hash, nlohmann::json::parse(jsonform::toJSON(m.params)),
                             nlohmann::json::parse(jsonform::toJSON(m.keys)), m.seed, spec.W,
                             spec.H, spec.Scale, spec.Fps, spec.Frames, signature, 1}));
  spec.Cache = (fs::path(project) / "cache" / "motion" / spec.Key).string();
  for (auto& [name, in] : spec.Inputs) in.Dir = (fs::path(spec.Cache) / "inputs" / name).string();
  return spec;
}

}  // namespace tulvo::motiondraw
