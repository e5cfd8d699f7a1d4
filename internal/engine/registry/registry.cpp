/*
 * Builds the op catalogue, publishes it as a whole and reads arguments for the ops in it. The
 * first call to current runs the builders through registerOps, which completes each op and freezes
 * it behind a shared const pointer. Register, Unregister and Replace hold one mutex while they
 * derive a new table from the live one, then swap the atomic pointer; readers load that pointer
 * without the mutex and keep their table for as long as they hold it. The shared params and small
 * constructors are the material builders compose ops from, and the readers at the end turn JSON
 * arguments into plain values.
 */
#include "internal/engine/registry/registry.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "internal/engine/model/timeline.h"
#include "internal/engine/model/vocab.h"
#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/keywords.h"
#include "internal/engine/registry/lower.h"
#include "internal/engine/registry/schema.h"
#include "internal/jsonform/writer.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::registry {

using nlohmann::json;

// ---- Construction vocabulary ----

Param MakeParam(std::string name, std::string type, std::string doc) {
  Param p;
  p.Name = std::move(name);
  p.Type = std::move(type);
  p.Doc = std::move(doc);
  return p;
}

Param EnumParam(std::string name, std::string doc, std::vector<std::string> words) {
  Param p = MakeParam(std::move(name), "enum", std::move(doc));
  p.Enum = std::move(words);
  return p;
}

// To replaces a Dest the param already had: a param "size" sent to "old" ends up at "effect.size"
// under the path "effect".
std::vector<Param> prefix(std::string_view path, const std::vector<Param>& params) {
  std::vector<Param> out;
  out.reserve(params.size());
  for (const auto& p : params) out.push_back(p.To(std::string(path) + "." + p.Name));
  return out;
}

// The list comes in by value, so marking it leaves the caller's params, shared ones included, as
// they were.
std::vector<Param> kept(std::vector<Param> params) {
  for (auto& p : params) p.Kept = true;
  return params;
}

OpDef edit(std::string name, std::string summary, std::string engine, std::vector<Param> params) {
  OpDef o;
  o.Name = std::move(name);
  o.Summary = std::move(summary);
  o.Engine = std::move(engine);
  // An absent Params is published as null and an empty list would not be, so the distinction shows
  // in the catalogue.
  if (!params.empty()) o.Params = std::move(params);
  o.Permission = "draft";
  o.Undo = true;
  o.Reads = {"timeline"};
  return o;
}

// Unlike edit, this sets neither Undo nor Reads, and the permission has no default: the caller
// names it.
OpDef call(std::string name, std::string summary, std::string permission,
           std::vector<Param> params) {
  OpDef o;
  o.Name = std::move(name);
  o.Summary = std::move(summary);
  o.Permission = std::move(permission);
  if (!params.empty()) o.Params = std::move(params);
  o.Call = true;
  return o;
}

namespace {

// Takes the ease words from the engine, so the enum of pKeys cannot drift from them.
std::vector<std::string> easeWords() { return {engine::Eases.begin(), engine::Eases.end()}; }

}  // namespace

// These params are namespace-scope objects built before main starts. Ops copy them while the table
// is being filled, so the first call to current must come after that; from a static initialiser in
// another file it could find them not yet built.
const Param pClip =
    MakeParam("clip", "clip", "The clip's id, as inspect gives it after the clip's name")
        .Mandatory();
const Param pClips = MakeParam("clips", "clips", "Clip ids").Mandatory();
const Param pSrc =
    MakeParam("src", "src", "The source's id, as inspect what=sources gives it").Mandatory();
const Param pTrack =
    MakeParam("track", "track", "A track: V1, V2… for picture, A1, A2… for sound").Mandatory();
const Param pAt = MakeParam("at", "frames", "Record frame on the timeline, from 0 at its start")
                      .InUnit("frames")
                      .AtLeast(0);
// A position such as pAt or pIn may be 0, but a length starts at 1.
const Param pLen = MakeParam("len", "frames", "Length").InUnit("frames").AtLeast(1);
const Param pLinked = MakeParam("linked", "bool",
                                "Also the sound or picture linked to the clip, where it fits there "
                                "(false: this clip alone)")
                          .WithDefault(true);
const Param pIn =
    MakeParam("in", "frames", "First frame used from the source, counted in this timeline's frames")
        .InUnit("frames")
        .AtLeast(0);
const Param pOn = MakeParam("on", "bool", "true turns it on, false off").WithDefault(true);
const Param pPath =
    MakeParam("path", "list",
              "The path a reading gave (track.region, track.shake or track.subject)")
        .Of("object")
        .Mandatory();
// The ease words are written out by hand in the doc text and come from the engine in the enum, so
// a new ease has to be added to the text as well.
const Param pKeys =
    MakeParam("keys", "list",
              "Keyframes: f (frames from the clip's start), v (the value), ease (linear, in, out, "
              "inout, hold, back)")
        .Of("object")
        .WithFields({MakeParam("f", "int", "Frames from the clip's start").Mandatory().AtLeast(0),
                     MakeParam("v", "number", "The value").Mandatory(),
                     EnumParam("ease", "How it moves to the next key", easeWords())});
const Param pColor = MakeParam("color", "color", "A colour, #rrggbb");
// Typed "string" where pColor is "color", because a colour's name is accepted besides #rrggbb.
const Param pMarkerColor = MakeParam(
    "color", "string", "red, orange, yellow, green, cyan, blue, purple, pink, or #rrggbb");

// The position in this list is the sort rank of a domain's ops, from media at 0 to host at 21, and
// the catalogue publishes the domains in the same order. Moving an entry therefore reorders what
// All returns.
const std::vector<Domain>& Domains() {
  static const std::vector<Domain> list{
      {"media", "Sources: bring files in, find them, make pictures and sound"},
      {"timeline",
       "The cut as a whole: put sources on it, take ranges out, split, tracks, markers, its "
       "frame and rate"},
      {"clip",
       "One clip: trim, roll, slip, slide, move, replace, delete, fades and dissolves, keys"},
      {"retime", "Speed: constant, ramps, reverse, freeze, landing a frame on a beat"},
      {"transform",
       "Where a picture sits: scale, position, rotation, crop, 3D turn, corner pin, named moves"},
      {"composite",
       "How a picture mixes with what is under it: opacity, blend, mattes, masks, keys, solids, "
       "rounded corners"},
      {"grade", "Colour: primaries, wheels, curves, LUTs, secondaries"},
      {"effect", "Effects on a picture, named transitions, FFmpeg filter plug-ins"},
      {"text", "Titles: words, faces, looks, how they come and go"},
      {"motion",
       "Motion clips: HTML motion graphics drawn frame by frame, their params, source, checks "
       "and files"},
      {"photo",
       "Stills brought to life: layered parallax and 3D cards (Ken Burns is transform.motion "
       "ken_burns)"},
      {"template",
       "Templates: a section of a timeline saved with slots (media, words, colors, numbers) and "
       "laid down again with new material"},
      {"audio", "A clip's sound: level, effects, pan, channels"},
      {"mix", "Sound tracks: level, pan, effects, mute, solo"},
      {"track",
       "Motion tracking: follow a region, take out shake, follow a subject, and apply the paths"},
      {"analyse",
       "Measure without changing anything: music, motion, scopes, loudness, the cut played back"},
      {"check", "The engine's checks: what is wrong with the cut"},
      {"deliver", "Renders and the render cache"},
      {"interchange", "OTIO, FCPXML, EDL and AAF in and out"},
      {"project", "The project's settings, timelines and proposals; the projects open at once"},
      {"agent", "The agent's conversations in any open project: ask, follow, answer, stop"},
      {"host", "The host that holds the open projects: how it is, restarting it"},
  };
  return list;
}

// Zero is also the place of media, so this number alone does not tell an unknown domain from
// media; sortOps compares the domain's name as well.
std::size_t domainOrder(std::string_view domain) {
  const auto& list = Domains();
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].Name == domain) return i;
  return 0;
}

// Digits and underscores are allowed only after the first letter of the second part:
// "timeline.track_lock" matches, "nodot" and "Fixture.thing" do not.
const RE2& opNameRe() {
  static const RE2 re(R"(^[a-z]+\.[a-z][a-z0-9_]*$)");
  return re;
}

// Exactly six digits in either case: "#a1B2c3" matches, the short form "#fff" does not.
const RE2& hexRe() {
  static const RE2 re("^#[0-9a-fA-F]{6}$");
  return re;
}

// ---- The registry ----

void registerOps(Catalogue& into, std::vector<OpDef> ops) {
  for (auto& op : ops) {
    // Ops ahead of the clashing one are already in the table when this throws. startUp lets the
    // exception pass, so its half-filled table is dropped.
    if (into.index.contains(op.Name)) throw std::logic_error("op registered twice: " + op.Name);
    // Without a dot, find gives npos and the whole name becomes the domain: "timeline.insert"
    // gives "timeline", "nodot" gives "nodot".
    if (op.Domain.empty()) op.Domain = op.Name.substr(0, op.Name.find('.'));
    if (op.Interchange.empty()) op.Interchange = interchangeOf("none");
    // Keywords set by the builder win; the word table is consulted only when there are none.
    if (op.Keywords.empty()) {
      const auto& words = everydayWords();
      if (auto it = words.find(op.Name); it != words.end()) op.Keywords = it->second;
    }
    // Param keys go after those the builder listed, and only when missing. With rot listed and
    // params keyed scale, scale and rot, the result is rot, scale. Repeats the builder listed
    // itself stay.
    for (const auto& p : op.params()) {
      if (p.Key.empty()) continue;
      if (std::find(op.Keyframable.begin(), op.Keyframable.end(), p.Key) == op.Keyframable.end())
        op.Keyframable.push_back(p.Key);
    }
    // op is moved from here on, so its name must be read through ref. List and index share this
    // one const object, and later tables share it too.
    auto ref = std::make_shared<const OpDef>(std::move(op));
    into.list.push_back(ref);
    into.index.emplace(ref->Name, ref);
  }
}

// Ranks by domain place, then domain name, then op name. zeta.b, alpha.a and media.m all rank 0,
// so the domain name decides and gives alpha.a, media.m, zeta.b; ops of an unknown domain can thus
// stand before those of media.
std::vector<OpRef> sortOps(const std::vector<OpRef>& list) {
  std::vector<OpRef> out = list;
  // Domains outside the table count as the first one's place; their own
  // name then keeps the order strict.
  auto key = [](const OpRef& o) {
    return std::tuple(domainOrder(o->Domain), std::string_view(o->Domain),
                      std::string_view(o->Name));
  };
  std::stable_sort(out.begin(), out.end(),
                   [&](const OpRef& a, const OpRef& b) { return key(a) < key(b); });
  return out;
}

namespace {

// Runs while the static in live() is still being initialised. Neither this function nor a builder
// may call current, ByName or publish, since that would enter the same initialisation again; that
// is why the sorting is done here and not through publish.
std::shared_ptr<const Catalogue> startUp() {
  auto c = std::make_shared<Catalogue>();
  for (const auto& builder : builders()) registerOps(*c, builder());
  c->sorted = sortOps(c->list);
  return c;
}

std::atomic<std::shared_ptr<const Catalogue>>& live() {
  // Threads that arrive during the first call wait until start-up is done. If startUp throws, the
  // static stays uninitialised and the next call tries again.
  static std::atomic<std::shared_ptr<const Catalogue>> table{startUp()};
  return table;
}

// One change at a time; readers never wait for it.
std::mutex& changing() {
  // Not recursive: code that holds it must not call Register, Unregister or Replace.
  static std::mutex m;
  return m;
}

// The caller holds changing(). sorted is derived from list, so it is rebuilt here for whatever
// change was made; after the store, readers share the table and it must stay as it is.
void publish(std::shared_ptr<Catalogue> next) {
  next->sorted = sortOps(next->list);
  live().store(std::move(next));
}

}  // namespace

// Two calls may return different tables. Code whose lookups have to agree takes one pointer and
// works on that; the pointer also keeps the table's ops alive after a later change.
std::shared_ptr<const Catalogue> current() { return live().load(); }

namespace {

// Both checks come before registerOps, so a taken name gives an error here instead of the
// exception, and a refusal leaves the table untouched. Built-in ops go straight to registerOps and
// skip the name pattern.
errs::Status addTo(Catalogue& into, OpDef op) {
  if (!RE2::FullMatch(op.Name, opNameRe()))
    return errs::Error("an op's name is domain.verb in lower case: " + textfmt::Quote(op.Name));
  if (into.index.contains(op.Name)) return errs::Error("the op " + op.Name + " already exists");
  registerOps(into, {std::move(op)});
  return {};
}

// The table without the ops of the tags (empty tags match nothing).
std::shared_ptr<Catalogue> without(const Catalogue& now, const std::vector<std::string>& tags) {
  auto next = std::make_shared<Catalogue>();
  for (const auto& op : now.list) {
    if (!op->Plugin.empty() && std::find(tags.begin(), tags.end(), op->Plugin) != tags.end())
      continue;
    // Copies pointers, not ops, and keeps registration order. sorted stays empty until publish
    // fills it.
    next->list.push_back(op);
    next->index.emplace(op->Name, op);
  }
  return next;
}

}  // namespace

errs::Status Register(OpDef op) {
  std::lock_guard lock(changing());
  // Reading the live table under the lock keeps a concurrent change from being lost. A refused op
  // returns before publish, so readers still get the very same table pointer.
  auto next = std::make_shared<Catalogue>(*current());
  if (auto st = addTo(*next, std::move(op)); !st) return st;
  publish(std::move(next));
  return {};
}

void Unregister(std::string_view tag) {
  if (tag.empty()) return;
  std::lock_guard lock(changing());
  auto now = current();
  auto next = without(*now, {std::string(tag)});
  // without can only take ops out, so an equal size means nothing matched and there is no need to
  // publish a new table.
  if (next->list.size() == now->list.size()) return;
  publish(std::move(next));
}

std::vector<errs::Status> Replace(const std::vector<std::string>& tags, std::vector<OpDef> ops) {
  std::lock_guard lock(changing());
  auto next = without(*current(), tags);
  std::vector<errs::Status> out;
  out.reserve(ops.size());
  // Each op is judged against the table without the old tagged ops but with those added before it.
  // A plug-in can thus bring back its own names, and of two equal names in one call the second is
  // refused. A refusal does not stop the rest, and the table is published either way.
  for (auto& op : ops) out.push_back(addTo(*next, std::move(op)));
  publish(std::move(next));
  return out;
}

// The pointer returned shares ownership, so the op stays valid even when it is unregistered right
// after.
OpRef ByName(std::string_view name) {
  auto c = current();
  auto it = c->index.find(name);
  return it == c->index.end() ? nullptr : it->second;
}

std::vector<OpRef> All() { return current()->sorted; }

std::string CatalogueJSON() {
  // One snapshot serves the whole record. Domains come from the fixed table, so a plug-in op in a
  // domain of its own appears under ops without an entry under domains.
  auto c = current();
  std::string out;
  jsonform::Writer w(out);
  w.beginObject();
  w.key("domains");
  jsonform::write(w, Domains());
  w.key("ops");
  w.beginArray();
  for (const auto& op : c->sorted) jsonform::write(w, *op);
  w.endArray();
  w.endObject();
  return out;
}

// ---- Argument readers ----

const json& arg(const Args& args, std::string_view name) {
  // A static null gives absent names something lasting to refer to. A value that is found is a
  // reference into args and lives no longer than args does.
  static const json none;
  auto it = args.find(name);
  return it == args.end() ? none : it->second;
}

// The pointer leads into t, so it holds only while t and its clip list stay unchanged. A clip
// argument that is missing or not text is looked up as an empty id.
errs::Result<const engine::Clip*> clipOf(const engine::Timeline& t, const Args& args) {
  std::string id = str(arg(args, "clip"));
  const engine::Clip* c = engine::clip(t, id);
  if (!c) return errs::Error("no clip " + id);
  return c;
}

// Leaves args as it is and ignores keys that are not in it.
Args without(const Args& args, const std::vector<std::string>& keys) {
  Args out;
  for (const auto& [k, v] : args)
    if (std::find(keys.begin(), keys.end(), k) == keys.end()) out.emplace(k, v);
  return out;
}

// Does not convert text, and an absent argument read through arg is null and gives 0 too, so the
// caller cannot tell it from a real 0.
double numOf(const json& v) { return v.is_number() ? v.get<double>() : 0; }

std::string str(const json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

errs::Result<std::vector<engine::Key>> keysOf(const json& v) {
  std::vector<engine::Key> keys;
  // When decoding fails, the whole list is given up, including keys already read.
  if (auto st = decode(v, keys); !st) return st.error();
  return keys;
}

}  // namespace tulvo::registry
