/*
 * Gives operations checked access to their arguments and to the project they work on, and holds
 * the tables where the operations are registered. The argument readers never fail: a missing or
 * wrongly typed value becomes a default or an empty result. Lookups of timelines, sources, clips
 * and files return an error worded for the caller. The timeline an operation sees is the live one,
 * or the draft's version when the call works in a draft, and the pointers handed out share
 * ownership of the data they point into.
 */
#include "internal/server/host/opcall.h"

#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "internal/engine/model/timeline.h"
#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::server {

namespace {

// Toward zero; values past the int64 range saturate and NaN gives 0.
int64_t truncated(double v) {
  // NaN fails every comparison below and would reach the cast, which is undefined for it.
  if (std::isnan(v)) return 0;
  // The largest int64 has no exact double, so the test is against 2^63 itself and includes it. The
  // lower bound, -2^63, does fit and is left to the cast.
  if (v >= 0x1p63) return std::numeric_limits<int64_t>::max();
  if (v < -0x1p63) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

size_t codePoints(std::string_view s) {
  size_t n = 0;
  // Steps by the length of each decoded character, so a two-byte é counts once. The loop ends only
  // if decode gives a length of at least one.
  for (size_t pos = 0; pos < s.size(); pos += textfmt::decode(s, pos).len) ++n;
  return n;
}

// The project's sources, empty without an engine.
engine::Sources sourcesOf(const Server& s) {
  auto e = s.Engine();
  return e ? e->Src() : engine::Sources();
}

// The source as a pointer that keeps its table alive.
std::shared_ptr<const engine::Source> held(const engine::Sources& sources, std::string_view id) {
  const engine::Source* found = sources.find(id);
  if (!found) return nullptr;
  // The result points at the source but owns a copy of the table object. This holds only as long
  // as copies of Sources share their entries; with deep copies, found would still point into the
  // caller's table.
  return std::shared_ptr<const engine::Source>(std::make_shared<const engine::Sources>(sources),
                                               found);
}

}  // namespace

// Goes through text so that both JSON forms come from the same field list.
nlohmann::json toJSON(const EditResult& r) { return nlohmann::json::parse(jsonform::toJSON(r)); }

std::string OpCall::Str(std::string_view key) const {
  auto it = Args.find(key);
  // A wrong type reads like a missing key, and both look like an empty string; Has tells whether
  // something was given.
  if (it == Args.end() || !it->second.is_string()) return {};
  return it->second.get<std::string>();
}

bool OpCall::Has(std::string_view key) const {
  auto it = Args.find(key);
  // An explicit null counts as not given.
  return it != Args.end() && !it->second.is_null();
}

double OpCall::Num(std::string_view key, double def) const {
  auto it = Args.find(key);
  if (it == Args.end() || !it->second.is_number()) return def;
  return it->second.get<double>();
}

int64_t OpCall::Int(std::string_view key, int64_t def) const {
  // Read as a number first, so a fraction is accepted and cut toward zero: 2.9 gives 2 and -2.9
  // gives -2.
  return truncated(Num(key, static_cast<double>(def)));
}

bool OpCall::Flag(std::string_view key) const {
  auto it = Args.find(key);
  return it != Args.end() && it->second.is_boolean() && it->second.get<bool>();
}

std::vector<std::string> OpCall::Strs(std::string_view key) const {
  std::vector<std::string> out;
  auto it = Args.find(key);
  if (it == Args.end() || !it->second.is_array()) return out;
  // Elements that aren't text are left out, so positions in the result may not match those in the
  // argument.
  for (const auto& v : it->second)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

std::vector<int64_t> OpCall::Ints(std::string_view key) const {
  std::vector<int64_t> out;
  auto it = Args.find(key);
  if (it == Args.end() || !it->second.is_array()) return out;
  for (const auto& v : it->second)
    if (v.is_number()) out.push_back(truncated(v.get<double>()));
  return out;
}

errs::Result<TimelineView> OpCall::View() const {
  auto e = Srv.Engine();
  std::optional<engine::Live> live;
  if (e) live = e->Get(Tl);
  // No open engine and an unknown timeline end in the same error.
  if (!live) return errs::Error("no timeline " + textfmt::Quote(Tl));

  TimelineView v{live->timeline, live->rev, nullptr};
  // Agent runs keep no proposal of their own yet; a caller works in its draft.
  const std::string& working = Ctx.Draft;
  if (working.empty()) return v;
  auto p = e->Proposal(working);
  // Falls back on the live timeline when the draft is gone, has no resulting timeline or belongs
  // to another one.
  if (!p || !p->after || p->timeline != Tl) return v;
  auto proposal = std::make_shared<const engine::Proposal>(std::move(*p));
  // The timeline sits inside the proposal, so this pointer shares the proposal's ownership and
  // stays valid without v.proposal. The revision in v remains that of the live timeline.
  v.timeline = std::shared_ptr<const engine::Timeline>(proposal, &*proposal->after);
  v.proposal = std::move(proposal);
  return v;
}

double OpCall::Fps(const engine::Source* src) const {
  // The timeline's rate comes first, then the source's; 24 is left when neither is above zero,
  // which also spares callers a division by zero.
  if (auto v = View(); v && v->timeline->fps > 0) return v->timeline->fps;
  if (src && src->fps > 0) return src->fps;
  return 24;
}

errs::Result<std::shared_ptr<const engine::Source>> OpCall::Source(bool needsPicture) const {
  const std::string id = Str("src");
  auto src = held(sourcesOf(Srv), id);
  if (!src) return errs::Hinted(errs::Error("no source " + id), "inspect what=sources lists them");
  if (needsPicture && src->media.empty()) return errs::Error(src->id + " has no picture");
  return src;
}

errs::Result<FrameSpan> OpCall::Span(const engine::Timeline& t) const {
  const int64_t length = engine::Length(t);
  int64_t from = Int("from", 0);
  if (from < 1) from = 0;
  int64_t to = length;
  // An end past the timeline is pulled back: with 100 frames, from -5 to 250 becomes 0 to 100. A
  // start of 100 or more, or an end at or before the start, fails the test below and gives the
  // error. The end itself is not part of the span.
  if (Has("to")) to = std::min(Int("to", length), length);
  if (from < to) return FrameSpan{from, to};
  return errs::Error(
      fmt::format("the range is empty: from {} to {} of a {}-frame timeline", from, to, length));
}

errs::Result<const engine::Clip*> OpCall::ClipNamed(const engine::Timeline& t,
                                                    std::string_view id) const {
  const engine::Clip* c = engine::clip(t, id);
  if (!c)
    return errs::Hinted(errs::Error(fmt::format("no clip {}", id)),
                        "inspect what=clips lists them");
  // Tested before the title check, since an adjustment layer with an empty src would otherwise be
  // reported as a title.
  if (c->adjustment)
    return errs::Error(
        fmt::format("{} is an adjustment layer, which has no picture of its own to read", id));
  if (c->title || c->src.empty())
    return errs::Error(fmt::format("{} is a title, which has no grade", id));
  // A plain pointer got from t, so the caller has to keep that timeline alive while using the
  // clip.
  return c;
}

// Negative times become 0.000000. NaN does too, because max keeps its first argument when the
// comparison fails.
std::string Secs(double seconds) { return fmt::format("{:.6f}", std::max(0.0, seconds)); }

errs::Result<SourceFile> MediaFile(const Server& s, std::string_view sourceID,
                                   std::string_view key) {
  auto src = held(sourcesOf(s), sourceID);
  if (!src) return errs::Error("no shot " + std::string(sourceID));
  for (const engine::Media& m : src->media) {
    // The first entry with the key decides: if its path is refused, a later one with the same key
    // isn't tried.
    if (m.key != key) continue;
    std::string path = s.File(m.url);
    // File refuses a relative URL that climbs out of the project folder.
    if (path.empty())
      return errs::Error(fmt::format("{} has no {} inside the project folder", src->id, key));
    // The source goes along with the path, so the caller can use both after the project's table
    // has changed.
    return SourceFile{std::move(path), src};
  }
  return errs::Error(fmt::format("{} has no {}", src->id, key));
}

std::vector<std::string> CleanWords(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  std::set<std::string, std::less<>> seen;
  for (const std::string& w : words) {
    std::string word = textfmt::TrimSpace(w);
    // Counted after trimming and in characters, so a single letter is dropped even when it takes
    // several bytes.
    if (codePoints(word) < 2) continue;
    std::string key = textfmt::Lower(word);
    if (key == "default" || key == "agent") continue;
    // Duplicates are found without regard to case and the first spelling is kept: " Cat ", "cat",
    // "x" and "Agent" leave just "Cat".
    if (!seen.insert(std::move(key)).second) continue;
    out.push_back(std::move(word));
  }
  return out;
}

std::map<std::string, OpRunner, std::less<>>& OpRunners() {
  // Built on the first call, so an initialiser in another source file can register an operation
  // whatever order the files are set up in.
  static std::map<std::string, OpRunner, std::less<>> table;
  return table;
}

std::map<std::string, OpCheck, std::less<>>& OpBeforeAsking() {
  static std::map<std::string, OpCheck, std::less<>> table;
  return table;
}

PluginRunners& Plugins() {
  static PluginRunners runners;
  return runners;
}

OpRunner RunnerOf(std::string_view op) {
  const auto& table = OpRunners();
  // The built-in table wins over a plugin with the same operation name.
  if (auto it = table.find(op); it != table.end()) return it->second;
  if (Plugins().Runner) return Plugins().Runner(op);
  // Nobody knows the operation: the runner is empty, and the caller must test it before calling.
  return {};
}

}  // namespace tulvo::server
