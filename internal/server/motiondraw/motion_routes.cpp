/*
 * Answers the HTTP routes for motion compositions. A frame request finds its timeline, takes a
 * spec from a store shared by all requests or makes one, and serves the frame's file from the
 * spec's cache folder, drawing it first when it is not there. A preview copies the composition to
 * a scratch folder under a lock for that name, puts the edited text in, and renders one frame into
 * a cache folder of its own. The route handlers turn failures into HTTP statuses, while the source
 * and preview functions return them as results.
 */
#include "internal/server/motiondraw/motion_routes.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/motion/compositions.h"
#include "internal/motion/embedded.h"
#include "internal/motion/hash.h"
#include "internal/motion/making.h"
#include "internal/motion/render/browser.h"
#include "internal/motion/sums.h"
#include "internal/safefile/read.h"
#include "internal/safefile/write.h"
#include "internal/server/host/adapters.h"
#include "internal/server/host/callers.h"
#include "internal/server/http/hang_up.h"
#include "internal/server/http/reply.h"
#include "internal/server/http/static_files.h"
#include "internal/server/motiondraw/limit.h"
#include "internal/server/motiondraw/motion_runs.h"
#include "internal/textfmt/base64.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace tulvo::motiondraw {

namespace {

using server::Request;
using server::Response;

// The m parameter: the motion record and its length.
struct framed {
  engine::Motion motion;
  int64_t len = 0;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("motion", &framed::motion), field("len", &framed::len)};
  }
};

// The whole text must be a number: "12" gives 12, while "12a", an empty text and a value too large
// for 64 bits give 0. A minus sign is accepted, so callers clamp the result.
int64_t wholeOr0(const std::string& text) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return ec == std::errc() && end == text.data() + text.size() ? v : 0;
}

// The frames a composition lasts on the timeline: the length of the asked
// clip when it shows the composition, else that of its longest clip there;
// one frame for a composition no clip shows. A drawing's frames are never
// more, so an asked length cannot make one without end.
int64_t lastsOn(const engine::Timeline& t, const std::string& clip, const std::string& name) {
  // With clips of 30 and 90 frames showing one composition, asking for the first gives 30 and an
  // unknown clip id gives 90. A clip id that shows some other composition is passed over, just
  // like an unknown one.
  int64_t longest = 1;
  for (const engine::Clip& c : t.clips) {
    if (!c.motion || c.motion->name != name) continue;
    if (c.id == clip) return std::max<int64_t>(1, c.len);
    longest = std::max(longest, c.len);
  }
  return longest;
}

// The specs of the frames last asked for, by project, timeline, clip and m
// as sent: the player asks for one clip's frames over and over, and making
// its spec hashes and copies all that shapes them. One is taken again only
// for the same timeline record while its composition's facts are unchanged.
// A motion with inputs follows the project's sources too, and is not kept.
class AskedSpecs {
 public:
  static AskedSpecs& Of() {
    // Never deleted, so a request thread still running while the process exits cannot find it
    // destroyed.
    static auto* specs = new AskedSpecs;
    return *specs;
  }

  // Returns null when the spec has to be made anew: the key is unknown, the timeline record was
  // replaced, or the composition's facts changed. An outdated entry stays in the map until Keep
  // writes over it or drops it.
  std::shared_ptr<const Mspec> Find(const std::string& key,
                                    const std::shared_ptr<const engine::Timeline>& t) {
    std::shared_ptr<const Mspec> spec;
    uint64_t facts = 0;
    {
      // The lock covers only the lookup. The spec and its facts are copied out, so the facts are
      // compared without holding up other requests, and the shared pointer keeps the spec alive
      // even if its entry is dropped meanwhile.
      std::lock_guard lock(mu_);
      auto it = kept_.find(key);
      if (it == kept_.end() || !sameRecord(it->second.t, t)) return nullptr;
      it->second.asked = ++tick_;
      spec = it->second.spec;
      facts = it->second.facts;
    }
    return factsStill(spec->Dir, facts) ? spec : nullptr;
  }

  void Keep(const std::string& key, const std::shared_ptr<const engine::Timeline>& t,
            std::shared_ptr<const Mspec> spec, uint64_t facts) {
    if (!facts || !spec->Inputs.empty()) return;
    std::lock_guard lock(mu_);
    // Room is made only for a key not yet held, so renewing an entry drops nothing. At 64 entries
    // the one asked for longest ago goes, found by a plain scan.
    if (!kept_.contains(key) && kept_.size() >= kMax)
      kept_.erase(std::min_element(kept_.begin(), kept_.end(), [](const auto& a, const auto& b) {
        return a.second.asked < b.second.asked;
      }));
    kept_[key] = {t, std::move(spec), facts, ++tick_};
  }

 private:
  static constexpr std::size_t kMax = 64;

  // Timeline records are replaced, never changed: one is the same only
  // while it lives.
  static bool sameRecord(const std::weak_ptr<const engine::Timeline>& kept,
                         const std::shared_ptr<const engine::Timeline>& t) {
    // Compares the control blocks, not the addresses of the records. The kept weak pointer holds
    // its block, so a new record placed where an old one was cannot pass for it.
    return !kept.expired() && !kept.owner_before(t) && !t.owner_before(kept);
  }

  struct Kept {
    // Weak, so that the store does not keep replaced timelines in memory.
    std::weak_ptr<const engine::Timeline> t;
    std::shared_ptr<const Mspec> spec;
    uint64_t facts = 0;
    // The value of tick_ at the last use. It is a counter and not a time, so two entries never
    // tie.
    uint64_t asked = 0;
  };
  std::mutex mu_;
  std::unordered_map<std::string, Kept> kept_;
  uint64_t tick_ = 0;
};

// The spec an ask names, or the answer it is refused with.
std::shared_ptr<const Mspec> askedSpec(const server::Server& s, Response& res, const Request& req,
                                       const engine::Live& live) {
  const std::string m = req.Query("m"), clip = req.Query("clip");
  // The zero byte between parts keeps clip "a" with m "bc" apart from clip "ab" with m "c". The
  // project's folder comes first because one store serves every project.
  std::string key = s.Dir();
  for (const std::string* part : {&live.timeline->id, &clip, &m}) (key += '\0') += *part;
  // A hit skips the decoding and the length check below. Only a spec that passed both is kept, and
  // the same timeline record gives the same longest length.
  if (auto kept = AskedSpecs::Of().Find(key, live.timeline)) return kept;
  framed asked;
  auto bytes = textfmt::FromBase64URL(m);
  // Text that is not base64url becomes a failed parse, so the one test below answers for bad
  // encoding, bad JSON and a wrong shape alike.
  auto parsed = bytes ? jsonform::parse(*bytes) : errs::Result<nlohmann::json>(errs::Error(""));
  if (!parsed || !parsed->is_object() || !parsed->contains("motion") ||
      !jsonform::fromValue(*parsed, asked)) {
    server::Fail(res, 400, "m is {motion, len} as base64url JSON");
    return nullptr;
  }
  // A composition that lasts 90 frames accepts a len of 90 and refuses 91.
  if (const int64_t lasts = lastsOn(*live.timeline, clip, asked.motion.name); asked.len > lasts) {
    server::Fail(res, 400,
                 fmt::format("len {} is past the length of the composition {} on this "
                             "timeline ({} frame{})",
                             asked.len, asked.motion.name, lasts, lasts == 1 ? "" : "s"));
    return nullptr;
  }
  uint64_t facts = 0;
  // The call fills in facts, which must go to Keep together with this spec: Find later compares
  // them with the composition's folder to tell whether the spec still holds.
  auto spec = stampedSpec(s, *live.timeline, asked.motion, clip, asked.len, "", facts);
  if (!spec) {
    server::Fail(res, 400, spec.error().message());
    return nullptr;
  }
  auto made = std::make_shared<const Mspec>(std::move(*spec));
  AskedSpecs::Of().Keep(key, live.timeline, made, facts);
  return made;
}

void motionFrame(const server::Server& s, Response& res, Request& req) {
  auto e = s.Engine();
  const std::string tl = req.Query("tl");
  auto live = e ? e->Get(tl) : std::nullopt;
  if (!live) return server::Fail(res, 404, "no timeline " + tl);
  auto spec = askedSpec(s, res, req, *live);
  // The refusal has already been written to the response by askedSpec.
  if (!spec) return;
  // With 30 frames, f = 99 gives frame 29, and a missing or unreadable f gives frame 0. The clamp
  // needs a spec of at least one frame.
  const int64_t f = std::clamp<int64_t>(wholeOr0(req.Query("f")), 0, spec->Frames - 1);
  // A drawn frame is served at once: with nothing to wait for, the watch
  // and the limit (a thread each) are not made.
  if (!server::serveFileIfThere(res, req, motion::Frame(spec->Cache, f),
                                server::FileOrigin::project)) {
    // The watch is declared before the limit that takes its token, so it is destroyed after it.
    // The drawing gets the limit's token, through which either of the two can stop it.
    server::HangUpWatch gone(req);
    Limit limit(gone.Token(), drawLimits().frame);
    auto drawn = MotionFrameFile(s, limit.token(), *spec, f);
    if (!drawn) return server::Fail(res, 500, drawn.error().message());
    server::serveFile(res, req, *drawn, server::FileOrigin::project);
  }
  // An answer of 300 or above, such as a failure or a not-modified reply, goes out without the
  // headers that describe a frame.
  if (res.result_int() >= 300) return;
  auto [first, end] = motion::SumsOf(spec->Cache).Steady(f, spec->Frames);
  res.set("X-Steady", fmt::format("{} {}", first, end));
  res.set("X-Motion-Size", fmt::format("{} {}", spec->Pw(), spec->Ph()));
  res.set(server::http::field::content_type, "image/png");
  res.set(server::http::field::cache_control, "max-age=86400");
}

// Adds the page's params and their order, or the schema's fault.
void describePage(nlohmann::json& out, std::string_view page, bool withFault) {
  // Three outcomes: a faulty schema is reported only when withFault is set, a page without one
  // leaves the record untouched, and a readable one adds both keys.
  auto schema = motion::Schema(page);
  if (!schema) {
    if (withFault) out["schema_error"] = schema.error().message();
    return;
  }
  if (!*schema) return;
  out["params"] = **schema;
  out["order"] = motion::Order(page);
}

void motionSourceRoute(const server::Server& s, Response& res, Request& req) {
  auto got = motionSource(s, req.Query("name"), req.Query("path"));
  if (!got) return server::Fail(res, 400, got.error().message());
  server::WriteJSON(res, *got);
}

struct previewAsked {
  std::string tl, clip, path, content;
  int64_t f = 0;
  static constexpr auto fields() {
    using namespace jsonform;
    using P = previewAsked;
    return std::tuple{field("tl", &P::tl), field("clip", &P::clip), field("path", &P::path),
                      field("content", &P::content), field("f", &P::f)};
  }
};

// One preview of a composition at a time: they share its scratch folder.
std::mutex& previewLock(const std::string& name) {
  // This mutex guards only the map. The returned one is held by motionPreview for its whole run,
  // so previews of other compositions go on side by side.
  static std::mutex mu;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  std::lock_guard lock(mu);
  auto& m = locks[name];
  if (!m) m = std::make_unique<std::mutex>();
  return *m;
}

// Whether a link's file lies inside the folder (real path top) once every
// link is followed.
bool linkStaysIn(const fs::path& top, const fs::path& link) {
  std::error_code ec;
  // Both paths must be real ones for the comparison to mean anything. Against /p/Motion/a, the
  // file /p/Motion/a/x gives "x" and is inside, while /p/Motion/b/x gives "../b/x" and is not. A
  // link that leads nowhere fails here and counts as outside.
  const fs::path real = fs::canonical(link, ec);
  if (ec) return false;
  const fs::path inside = real.lexically_relative(top);
  return !inside.empty() && *inside.begin() != "..";
}

// Copies the composition's files; a link is copied as the file it names
// only when that stays in the composition, as the renderer serves it.
errs::Status copyTree(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::recursive_directory_iterator it(from, ec), end;
  if (ec) return errs::Error::System("read", from.string(), ec);
  const fs::path top = fs::canonical(from, ec);
  if (ec) return errs::Error::System("resolve", from.string(), ec);
  if (auto st = safefile::MakeDirs(to.string(), 0755); !st) return st;
  for (; it != end; it.increment(ec)) {
    if (ec) return errs::Error::System("read", from.string(), ec);
    // Lexically: fs::relative follows a link and would name where it leads.
    const fs::path into = to / it->path().lexically_relative(from);
    if (it->is_directory()) {
      // The walk meets a folder before what it holds, so the folder exists by the time its files
      // are written.
      if (auto st = safefile::MakeDirs(into.string(), 0755); !st) return st;
    } else if (it->is_regular_file() && (!it->is_symlink() || linkStaysIn(top, it->path()))) {
      // A link that leads out of the composition, a broken one and a special file are skipped
      // without an error. The bytes are written as a plain file, so the copy holds no links and a
      // later write into it cannot reach the project through one.
      auto bytes = safefile::Read(it->path().string(), std::size_t{1} << 30);
      if (!bytes) return bytes.error();
      if (auto st = safefile::Write(into.string(), *bytes, 0644); !st) return st;
    }
  }
  return {};
}

void motionPreviewRoute(const server::Server& s, Response& res, Request& req) {
  previewAsked asked;
  if (auto read = server::ReadJSON(req, asked); !read)
    return server::Fail(res, 400, read.error().message());
  auto e = s.Engine();
  auto live = e ? e->Get(asked.tl) : std::nullopt;
  if (!live) return server::Fail(res, 404, "no timeline " + asked.tl);
  const auto& clips = live->timeline->clips;
  auto c = std::find_if(clips.begin(), clips.end(),
                        [&](const engine::Clip& c) { return c.id == asked.clip; });
  // motionPreview reads the clip's motion without a test of its own, so a clip without one has to
  // be turned away here.
  if (c == clips.end() || !c->motion)
    return server::Fail(res, 400, "clip is a motion clip on the timeline");
  server::HangUpWatch gone(req);
  auto png =
      motionPreview(s, gone.Token(), *live->timeline, *c, asked.path, asked.content, asked.f);
  if (!png) return server::Fail(res, 400, png.error().message());
  res.result(200);
  res.set(server::http::field::content_type, "image/png");
  res.body() = std::move(*png);
}

struct catalogue {
  std::vector<motion::Template> templates;
  std::vector<std::string> libraries, faces;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("templates", &catalogue::templates),
                      field("libraries", &catalogue::libraries), field("faces", &catalogue::faces)};
  }
};

}  // namespace

errs::Result<nlohmann::json> motionSource(const server::Server& s, const std::string& name,
                                          const std::string& path) {
  // The name becomes part of a folder path and of a starter's path, so it has to be a single plain
  // segment. The test for two dots is broad: "a..b" is refused as well.
  if (name.empty() || name.find("..") != std::string::npos ||
      name.find_first_of("/\\") != std::string::npos)
    return errs::Error("name is a composition in the project's Motion folder");
  nlohmann::json out = {{"name", name}};
  const std::string project = s.Dir();
  // A composition in the project comes before a starter of the same name; starters are tried only
  // when its files cannot be listed.
  if (auto files = motion::Files(project, name); files) {
    const std::string folder = motion::CompositionDir(project, name);
    out["folder"] = folder;
    // Parsed back from text so that the list is nested in the answer as JSON and not as one quoted
    // string.
    out["files"] = nlohmann::json::parse(jsonform::toJSON(*files));
    out["inputs"] = motion::Inputs(folder);
    // A page that is missing or over the limit only leaves the params out; the rest is still
    // answered.
    if (auto page = safefile::Read((fs::path(folder) / "index.html").string(), kMaxText); page)
      describePage(out, *page, true);
    if (path.empty()) return out;
    // Normalised before the test, so that "a/../b.html" is taken as "b.html" while "a/../../x"
    // becomes "../x" and is refused.
    const fs::path clean = fs::path(path).lexically_normal();
    if (clean.is_absolute() || clean.string().starts_with(".."))
      return errs::Error("path is a file inside the composition");
    const std::string file = (fs::path(folder) / clean).string();
    std::error_code ec;
    // A link in the folder may point anywhere: only a file that is inside
    // once links are followed is the composition's.
    const fs::path top = fs::canonical(folder, ec);
    if (ec || !linkStaysIn(top, file))
      return errs::Error(fmt::format("the composition has no {}", path));
    // Measured before reading so that the message can name the size: 3000000 bytes are reported as
    // 2929 KB. The read below keeps the same limit, in case the file grows in between.
    const auto size = fs::file_size(file, ec);
    if (ec) return errs::Error(fmt::format("the composition has no {}", path));
    if (size > kMaxText)
      return errs::Error(fmt::format("{} is {} KB: too large to read as text", path, size / 1024));
    auto text = safefile::Read(file, kMaxText);
    if (!text) return errs::Error(fmt::format("the composition has no {}", path));
    out["path"] = clean.generic_string();
    out["text"] = *text;
    return out;
  }
  auto page = motion::EmbeddedBytes("starters/" + name + "/index.html");
  if (!page)
    return errs::Error(fmt::format(
        "no composition {} in the project (motion.templates lists the starters)", name));
  out["starter"] = true;
  out["files"] = {"index.html"};
  out["note"] = "a starter, not a composition in the project: motion.create with template=" + name +
                " makes one from it";
  describePage(out, *page, false);
  if (path.empty()) return out;
  if (path != "index.html")
    return errs::Error(fmt::format("the starter {} has only index.html to read", name));
  out["path"] = "index.html";
  out["text"] = std::string(*page);
  return out;
}

errs::Result<std::string> motionPreview(const server::Server& s, std::stop_token stop,
                                        const engine::Timeline& t, const engine::Clip& clip,
                                        const std::string& path, const std::string& content,
                                        int64_t frame) {
  // An empty path means the page itself. The same normalising and test as in motionSource keep the
  // write below inside the scratch folder.
  const fs::path clean = fs::path(path.empty() ? "index.html" : path).lexically_normal();
  if (clean.is_absolute() || clean.string().starts_with(".."))
    return errs::Error("path is a file inside the composition");
  const engine::Motion& m = *clip.motion;
  if (!motion::CompositionName(m.name))
    return errs::Error(fmt::format(
        "the composition {} is not in the project's Motion folder (it needs an index.html)",
        m.name));
  // Held until the frame has been read back, because the renderer works from the scratch folder
  // and the next preview of this composition begins by deleting it.
  std::lock_guard lock(previewLock(m.name));
  const fs::path project = s.Dir();
  const fs::path scratch = project / "cache" / "motion" / "preview" / m.name;
  std::error_code ec;
  // Without this, a file since removed from the composition would live on in the copy.
  fs::remove_all(scratch, ec);
  if (auto st = safefile::MakeDirs(scratch.parent_path().string(), 0755); !st) return st.error();
  if (auto st = copyTree(project / "Motion" / m.name, scratch); !st) return st.error();
  // Comes after the copy, so that the edited text replaces the copied file and not the other way
  // round.
  if (auto st = safefile::Write((scratch / clean).string(), content, 0644); !st) return st.error();
  (void)motion::Vendor(scratch.string());
  // Made from the project's composition first, then turned to the scratch copy by changing its
  // folder, key and cache. All three must change before the inputs are drawn and the renderer is
  // started.
  auto spec = MotionSpec(s, t, engine::Motion(m), clip.id, clip.len, "");
  if (!spec) return spec.error();
  spec->Dir = scratch.string();
  auto hash = motion::Hash(spec->Dir);
  // Mixing in the hash of the scratch files gives each edited text a cache folder of its own, and
  // the "preview" part keeps its key apart from that of the clip's ordinary frames.
  spec->Key = motion::Key(nlohmann::json::array({"preview", hash ? *hash : "", spec->Key}));
  spec->Cache = (project / "cache" / "motion" / spec->Key).string();
  // Starts only now, so waiting for the lock and copying the files do not use up the 120 seconds;
  // drawing the inputs and rendering share them.
  Limit limit(stop, 120s);
  if (auto st = safefile::MakeDirs(spec->Cache, 0755); !st) return st.error();
  // The renderer reads the inputs from their folders, so they must be complete before it runs.
  if (auto st = motionInputs(s, limit.token(), *spec); !st) return st.error();
  const int64_t f = std::clamp<int64_t>(frame, 0, spec->Frames - 1);
  // The range is half-open, so f = 12 asks for {12, 13}, which is frame 12 alone.
  const nlohmann::json extras = {{"out", spec->Cache},
                                 {"ranges", nlohmann::json::array({{f, f + 1}})}};
  auto ran = motionrender::runMotion(rendererOf(*s.host), limit.token(), renderSpec(s, *spec),
                                     "render", extras);
  if (!ran) return ran.error();
  auto png = safefile::Read(motion::Frame(spec->Cache, f), std::size_t{1} << 30);
  if (!png) return png.error();
  return std::move(*png);
}

void MotionModule(const server::Server& s, server::Mux& mux) {
  // The handlers outlive this call, so each one that needs the server captures its own copy of s
  // and not the reference.
  mux.Handle("GET /api/motion/frame",
             server::need(s, [s](Response& res, Request& req) { motionFrame(s, res, req); }));
  mux.Handle("GET /api/motion/templates", server::appRoute([](Response& res, Request&) {
               server::WriteJSON(
                   res, catalogue{motion::Templates(), motion::Libraries(), motion::Faces()});
             }));
  mux.Handle("GET /api/motion/source",
             server::need(s, [s](Response& res, Request& req) { motionSourceRoute(s, res, req); }));
  mux.Handle("POST /api/motion/preview", server::need(s, [s](Response& res, Request& req) {
               motionPreviewRoute(s, res, req);
             }));
  mux.Handle("GET /api/motion/browser", server::appRoute([](Response& res, Request&) {
               server::WriteJSON(res, motionrender::BrowserProgress());
             }));
  mux.Handle("GET /api/motion/poster", server::appRoute([](Response& res, Request& req) {
               auto poster = motion::Poster(req.Query("template"));
               // An unknown template name gets a plain 404. The image headers are set only after
               // this, so the refusal is never marked as a JPEG or given the day of caching.
               if (!poster) return server::Plain(res, 404, "404 page not found");
               res.result(200);
               res.set(server::http::field::content_type, "image/jpeg");
               res.set(server::http::field::cache_control, "max-age=86400");
               res.body() = std::string(*poster);
             }));
}

}  // namespace tulvo::motiondraw
