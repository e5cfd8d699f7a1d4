/*
 * Parses the JSON into a tree of OTIOItem and walks it with one Reader, whose Xtimeline gathers
 * clips, markers, tracks and what was refused. ReadOTIO takes start, rate and size from the root,
 * then hands its tracks to Reader::track, which keeps a running position in seconds, descends into
 * nested stacks and passes clips to Reader::clip. Times stay in seconds until frames() rounds them
 * at the timeline's rate, so that rate has to be found before the first clip is placed. An
 * unreadable item is named and passed over; bad JSON, a missing timeline or too deep a nesting
 * ends the read with an error.
 */
#include "internal/interchange/otio_read.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "internal/engine/model/timeline.h"
#include "internal/interchange/file_url.h"
#include "internal/project/rates.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::interchange {

namespace {

using json = nlohmann::json;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Our clip record under "tulvo", as far as the reader takes it.
struct ClipRecord {
  jsonform::Indirect<engine::Grade> grade;
  jsonform::Indirect<engine::Layer> layer;
  jsonform::Indirect<engine::Title> title;
  int64_t fade_in = 0;
  int64_t fade_out = 0;
  int64_t dissolve = 0;
  double gain_db = 0;
  engine::Anim anim;
  std::vector<engine::Effect> fx;
  // 0 stands for no speed change, not for a standstill, which has its own flag below.
  double speed = 0;
  bool freeze = false;
  jsonform::Indirect<engine::Clip> whole;
  static constexpr auto fields() {
    using namespace jsonform;
    using R = ClipRecord;
    return std::tuple{
        field("grade", &R::grade),
        field("layer", &R::layer),
        field("title", &R::title),
        field("fade_in", &R::fade_in),
        field("fade_out", &R::fade_out),
        field("dissolve", &R::dissolve),
        field("gain_db", &R::gain_db),
        field("anim", &R::anim),
        field("fx", &R::fx),
        field("speed", &R::speed),
        field("freeze", &R::freeze),
        field("whole", &R::whole),
    };
  }
};

// Compares the start alone, so "Clip.1" and "Clip.2" are the same kind whatever version follows
// the dot.
bool is(const std::string& schema, std::string_view kind) { return schema.starts_with(kind); }

// Our own record under "tulvo" of an item's metadata; null when none.
const json* ours(const json& metadata) {
  // The result points into the metadata passed in, so it must not outlive that item. A "tulvo"
  // that is not an object counts as none.
  if (!metadata.is_object()) return nullptr;
  auto it = metadata.find("tulvo");
  return it != metadata.end() && it->is_object() ? &*it : nullptr;
}

// Frames of a time at a rate, halves away from zero; false for a time that
// is not finite or lies beyond what frame fields hold.
bool frames(double seconds, double rate, int64_t& out) {
  // The exact ratio matters far into a timeline: 36036 s at 24000/1001 is frame 864000, while
  // 23.976 would give 863999.
  const double f = std::round(seconds * project::ExactRate(rate));
  // Checked before the cast, because converting a double beyond the integer's range is undefined.
  // On false, out keeps the value it had.
  if (!std::isfinite(f) || std::fabs(f) > static_cast<double>(jsonform::kMaxInt)) return false;
  out = static_cast<int64_t>(f);
  return true;
}

// Changes A to Z alone, so the result does not depend on the locale.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

struct Reader {
  Xtimeline x;

  // 24 serves until a rate is found, and for a document that gives none.
  double rate() const { return x.Fps > 0 ? x.Fps : 24; }

  // The first usable rate wins and later ones change nothing. An item whose duration has a rate no
  // timeline runs at is passed over, and the next item gets its turn.
  void rateFrom(const OTIOItem& it) {
    if (x.Fps > 0 || !it.source_range || !it.source_range->duration) return;
    if (double r = it.source_range->duration->rate; TimelineRate(r)) x.Fps = project::SnapRate(r);
  }

  void marker(const otioMarker& m, double seconds, double rate) {
    engine::Marker out;
    // A marker whose time fits no frame is dropped without an entry in refused.
    if (!frames(seconds, rate, out.at)) return;
    out.name = m.name;
    out.note = m.comment;
    out.color = lower(m.color);
    // Our own colour replaces the file's even when it is empty, so a marker written as "RED" for
    // want of a colour comes back with none. contains() has to come first: operator[] on a const
    // object is undefined for a missing key.
    if (const json* own = ours(m.metadata);
        own && own->contains("color") && (*own)["color"].is_string())
      out.color = lower((*own)["color"].get<std::string>());
    // Our markers of one frame are written one frame long.
    if (m.marked_range && frames(Secs(m.marked_range->duration), rate, out.len) && out.len < 2)
      out.len = 0;
    x.markers.push_back(std::move(out));
  }

  errs::Status track(const OTIOItem& tr, bool video, int64_t number, double origin, double lo,
                     double hi, int stacks);
  // An item of a kind this reader does not know, named so.
  void unread(const OTIOItem& it) {
    // "Widget.3" gives "Widget"; without a dot, find() returns npos and the whole text is taken.
    const std::string kind = it.OTIO_SCHEMA.substr(0, it.OTIO_SCHEMA.find('.'));
    x.refused.push_back({it.name.empty() ? kind : it.name,
                         "it is an item of kind " + (kind.empty() ? "none" : kind) +
                             ", which this reader does not know"});
  }
  // A transition no clip of the track takes, named with why.
  void strayTransition(const OTIOItem* t, std::string_view why) {
    // Null is accepted and does nothing, so callers can pass pending without checking it.
    if (t) x.refused.push_back({t->name.empty() ? "a transition" : t->name, std::string(why)});
  }
  void clip(const OTIOItem& c, bool video, int64_t number, double origin, double lo, double hi,
            double& pos, const OTIOItem* pending);
};

// Positions, lo and hi are in the track's own seconds, and origin is what turns them into timeline
// seconds. lo and hi are the window of the enclosing stack; stacks is the depth reached so far,
// with the timeline's own stack as 1.
errs::Status Reader::track(const OTIOItem& tr, bool video, int64_t number, double origin, double lo,
                           double hi, int stacks) {
  double pos = 0;
  // The transition waiting for the clip right after it. It is either handed to that clip or named
  // in refused, so none is lost unsaid.
  const OTIOItem* pending = nullptr;
  bool clipBefore = false;  // the item before is a clip a transition can leave
  for (const OTIOItem& it : tr.children) {
    rateFrom(it);
    if (is(it.OTIO_SCHEMA, "Transition")) {
      // Of two transitions in a row the earlier is named and the later takes its place. clipBefore
      // is left as it was, so the later one can still leave the clip before them both.
      strayTransition(pending, kTransitionAfterTransition);
      pending = &it;
      if (!clipBefore) {
        // With no clip before, a position of 0 tells a transition at the head of the track from
        // one after a gap.
        strayTransition(pending, pos == 0 ? kTransitionAtStart : kTransitionFromGap);
        pending = nullptr;
      }
      continue;
    }
    if (!is(it.OTIO_SCHEMA, "Clip")) {
      strayTransition(pending, kTransitionIntoGap);
      pending = nullptr;
    }
    // A nested stack lays its first picture track on this one, so a
    // transition after it still has a clip to leave.
    clipBefore = is(it.OTIO_SCHEMA, "Clip") || is(it.OTIO_SCHEMA, "Stack");
    if (is(it.OTIO_SCHEMA, "Gap")) {
      if (it.source_range) pos += Secs(it.source_range->duration);
      pending = nullptr;
    } else if (is(it.OTIO_SCHEMA, "Stack")) {
      // Checked before going down, so the recursion is bounded however deep the document nests.
      if (stacks >= kMaxStacks)
        return errs::Error("this OTIO file nests its stacks deeper than " +
                           std::to_string(kMaxStacks) + " levels");
      const double first = it.source_range ? Secs(it.source_range->start_time) : 0;
      double span = it.source_range ? Secs(it.source_range->duration) : 0;
      // A stack without a length of its own lasts as long as its longest track.
      if (span == 0) span = OTIOSpan(it);
      // The first picture track and the first sound track inside both take the number of the track
      // holding the stack, and further ones count up from it: on track 1, two picture tracks
      // become 1 and 2.
      int64_t nv = number, na = number;
      for (const OTIOItem& child : it.children) {
        if (!is(child.OTIO_SCHEMA, "Track")) continue;
        const bool v = child.kind != "Audio";
        // Shifts the stack so that its window opens at pos: a window from 5 s in a stack at 2 s
        // gives an origin of -3 s, and material at 5 s lands at 2 s.
        if (auto st = track(child, v, v ? nv++ : na++, origin + pos - first, first, first + span,
                            stacks + 1);
            !st)
          return st;
      }
      // The window sets the time taken, whatever the tracks inside add up to.
      pos += span;
      pending = nullptr;
    } else if (is(it.OTIO_SCHEMA, "Clip")) {
      // pos goes by reference; the clip moves it on past itself even when it is refused or lies
      // outside the window.
      clip(it, video, number, origin, lo, hi, pos, pending);
      pending = nullptr;
    } else {
      unread(it);
      // It still takes its time, so what follows keeps its place.
      if (it.source_range) pos += Secs(it.source_range->duration);
    }
  }
  strayTransition(pending, kTransitionAtEnd);
  // Read after the items, so that a rate found among them applies here.
  for (const otioMarker& m : tr.markers)
    if (m.marked_range) marker(m, origin + Secs(m.marked_range->start_time), rate());
  return {};
}

void Reader::clip(const OTIOItem& c, bool video, int64_t number, double origin, double lo,
                  double hi, double& pos, const OTIOItem* pending) {
  const otioRef* ref = c.media_reference ? &*c.media_reference : nullptr;
  // Looked up by key rather than trusted to exist; when it has no entry, the single reference
  // stands.
  if (auto it = c.media_references.find(c.active_media_reference_key);
      it != c.media_references.end())
    ref = &it->second;
  const otioTR* range = c.source_range ? &*c.source_range : nullptr;
  // A clip without a range of its own plays the whole of its media.
  if (!range && ref && ref->available_range) range = &*ref->available_range;
  if (!range || !range->duration) return;  // takes no time
  const double rate = this->rate();
  const double length = Secs(range->duration);
  double from = Secs(range->start_time);
  const double end = pos + length;
  const double at = pos;
  // Moved on before the returns below, so a clip that is refused or out of the window still takes
  // its time and what follows keeps its place.
  pos = end;
  // Touching is not overlapping: a clip that ends just where the window opens, or starts where it
  // closes, is left out.
  if (lo >= end || hi <= at) return;
  double start = at;
  // Cutting the head moves the in point by the same amount. A clip over 4 to 6 s from source 0, in
  // a window of 5 to 8 s, starts at 5 with from at 1, and its length below becomes 6 - 5 = 1 s.
  if (lo > at) {
    from += lo - at;
    start = lo;
  }
  Xclip x;
  auto refuse = [&](std::string_view why) {
    this->x.refused.push_back({c.name, std::string(why), Left::clip});
  };
  int64_t dissolve = 0, before = 0, after = 0;
  // The sum is rounded as one time, not added from the two rounded parts: offsets of 12.5 frames
  // each make 25, where 13 + 13 would make 26.
  if (pending && (!frames(Secs(pending->in_offset), rate, before) ||
                  !frames(Secs(pending->out_offset), rate, after) ||
                  !frames(Secs(pending->in_offset) + Secs(pending->out_offset), rate, dissolve)))
    return refuse(kNoDissolve);
  int64_t fromFrames = 0;  // only checked: From stays in seconds
  if (!frames(origin + start, rate, x.At)) return refuse(kNoPlace);
  if (!frames(std::min(end, hi) - start, rate, x.Len)) return refuse(kNoLength);
  if (!frames(from, rate, fromFrames)) return refuse(kNoIn);
  // Tested after rounding, so a clip of 0.4 frames is refused while one of 0.5 counts as a frame.
  if (x.Len < 1) return refuse(kUnderAFrame);
  if (x.At < 0) return refuse(kBeforeStart);
  x.Dissolve = dissolve;
  x.Video = video;
  x.Track = number;
  x.Name = c.name;
  x.From = from;
  std::vector<std::string> unknownEffects;
  for (const otioEffect& e : c.effects) {
    if (is(e.OTIO_SCHEMA, "FreezeFrame")) {
      x.freeze = true;
    } else if (is(e.OTIO_SCHEMA, "LinearTimeWarp") && e.time_scalar) {
      // 0 freezes, 1 leaves the speed unset, and anything else is the speed, negative for reverse.
      // A time warp without a scalar falls to the unknown effects.
      if (*e.time_scalar == 0)
        x.freeze = true;
      else if (*e.time_scalar != 1)
        x.speed = *e.time_scalar;
    } else {
      unknownEffects.push_back(e.effect_name.empty() ? e.OTIO_SCHEMA : e.effect_name);
    }
  }
  bool zero = false;  // From counts from the file's first frame
  // On a sound track a generator is no title and goes through the file branch below.
  if (ref && video && is(ref->OTIO_SCHEMA, "Generator")) {
    x.title = c.name;
    if (auto t = ref->parameters.find("text"); ref->parameters.is_object() &&
                                               t != ref->parameters.end() && t->is_string() &&
                                               !t->get_ref<const std::string&>().empty())
      x.title = t->get<std::string>();
  } else if (ref) {
    x.Path = FileOfOS(ref->target_url, "linux");
    if (ref->available_range && ref->available_range->start_time) {
      // Source time becomes time from the file's first frame: an in point of 110 s in media that
      // starts at 100 s gives 10 s. The subtraction can push it out of range, so it is checked
      // again.
      x.From -= Secs(ref->available_range->start_time);
      zero = true;
      if (!frames(x.From, rate, fromFrames)) return refuse(kNoIn);
    }
  }
  bool own = false;
  if (const json* rec = ours(c.metadata)) {
    ClipRecord r;
    // Parsed into a separate record, so one that does not parse leaves what the standard fields
    // gave, and the clip then counts as another editor's.
    if (jsonform::fromValue(*rec, r)) {
      own = true;
      x.grade = std::move(r.grade);
      x.layer = std::move(r.layer);
      x.fadeIn = r.fade_in;
      x.fadeOut = r.fade_out;
      x.gain = r.gain_db;
      x.anim = std::move(r.anim);
      x.fx = std::move(r.fx);
      // Speed and freeze replace what the effects gave even at their defaults, while a dissolve of
      // 0 leaves the transition's length standing.
      x.speed = r.speed;
      x.freeze = r.freeze;
      if (r.dissolve > 0) x.Dissolve = r.dissolve;
      // The text is copied before the title is moved from.
      if (r.title) x.title = r.title->text;
      x.look = std::move(r.title);
      if (r.whole) {
        x.adjustment = r.whole->adjustment;
        if (r.whole->motion) {
          x.motion = engine::CloneMotion(r.whole->motion);
          // Cleared on what CloneMotion returned, not on the motion inside whole, which is handed
          // on below.
          x.motion->inputs.clear();
        }
      }
      x.whole = std::move(r.whole);
    }
  }
  // The cut stays where the file has it; the engine centres a dissolve on
  // its cut as far as the media allows, so another editor's lopsided one
  // is said. Ours split only where the media ran out, as the engine will.
  if (!own && dissolve > 0 && before != dissolve / 2)
    this->x.refused.push_back(
        {c.name,
         fmt::format("its dissolve of {} frames before the cut and {} after is centred "
                     "on the cut",
                     before, after),
         Left::note});
  // Our own gain rides in our record.
  for (const std::string& e : unknownEffects)
    if (!own || e != "AudioGain")
      this->x.refused.push_back({c.name, "its effect " + e + " is not read"});
  // Set this late so that a refused clip does not raise the flag for the whole timeline.
  if (zero) this->x.fromZero = true;
  // Clips with our record give their markers on picture track 1 alone, other clips on whichever
  // picture track they lie. Marked ranges are in source time, hence from and not x.From: a clip at
  // 1 s with in point 10 s puts a marker of 10.5 s at 1.5 s.
  if (video && (number == 1 || !own))
    for (const otioMarker& m : c.markers)
      if (m.marked_range) marker(m, origin + start + Secs(m.marked_range->start_time) - from, rate);
  // A disabled clip is left out here, after its time, markers and notes have been taken.
  if (!c.enabled || *c.enabled) this->x.Clips.push_back(std::move(x));
}

}  // namespace

double Secs(const std::optional<otioRT>& t) { return t && t->rate != 0 ? t->value / t->rate : 0; }

double OTIOSpan(const OTIOItem& stack) {
  double span = 0;
  for (const OTIOItem& child : stack.children) {
    double sum = 0;
    for (const OTIOItem& it : child.children) {
      // An item's own duration comes first; a stack without one is measured by its tracks, and
      // anything else without one adds nothing.
      if (it.source_range && it.source_range->duration)
        sum += Secs(it.source_range->duration);
      else if (is(it.OTIO_SCHEMA, "Stack"))
        sum += OTIOSpan(it);
    }
    span = std::max(span, sum);
  }
  return span;
}

errs::Result<Xtimeline> ReadOTIO(std::string_view bytes) {
  OTIOItem root;
  if (auto st = jsonform::fromJSON(bytes, root); !st)
    return errs::Error("this is not an OTIO file: " + st.error().message());
  if (!is(root.OTIO_SCHEMA, "Timeline") || !root.tracks)
    return errs::Error("there is no timeline in this OTIO file");
  Reader r;
  r.x.Name = root.name;
  if (root.global_start_time && root.global_start_time->rate > 0) {
    // A rate no timeline runs at leaves the rate to the clips.
    if (TimelineRate(root.global_start_time->rate))
      r.x.Fps = project::SnapRate(root.global_start_time->rate);
    r.x.start = Secs(root.global_start_time);
    // Tells a start of 0 from no start given.
    r.x.hasStart = true;
  }
  if (const json* meta = ours(root.metadata)) {
    // A size is cut towards zero, so 1920.9 gives 1920. One that is missing, not a number or too
    // large leaves the field as it was.
    auto whole = [&](const char* key, int64_t& out) {
      auto it = meta->find(key);
      if (it == meta->end() || !it->is_number()) return;
      const double v = std::trunc(it->get<double>());
      if (std::fabs(v) <= static_cast<double>(jsonform::kMaxInt)) out = static_cast<int64_t>(v);
    };
    whole("width", r.x.w);
    whole("height", r.x.h);
  }
  // Picture and sound are numbered apart, both from 1, and the counts run on through stacks beside
  // the tracks.
  int64_t video = 1, audio = 1;
  for (const OTIOItem& tr : root.tracks->children) {
    if (is(tr.OTIO_SCHEMA, "Stack")) {
      // A stack beside the tracks lays its own tracks over them from the
      // start, within its window.
      const double first = tr.source_range ? Secs(tr.source_range->start_time) : 0;
      double span = tr.source_range ? Secs(tr.source_range->duration) : 0;
      if (span == 0) span = OTIOSpan(tr);
      for (const OTIOItem& child : tr.children) {
        if (!is(child.OTIO_SCHEMA, "Track")) {
          r.unread(child);
          continue;
        }
        const bool v = child.kind != "Audio";
        // An origin of -first makes the window open at the timeline's start. The depth is 2
        // because the root's stack is the first level.
        if (auto st = r.track(child, v, v ? video++ : audio++, -first, first, first + span, 2); !st)
          return st.error();
      }
      continue;
    }
    if (!is(tr.OTIO_SCHEMA, "Track")) {
      r.unread(tr);
      continue;
    }
    const bool v = tr.kind != "Audio";
    // The infinite window cuts nothing at the top level.
    if (auto st = r.track(tr, v, v ? video++ : audio++, 0, -kInf, kInf, 1); !st) return st.error();
    const json* meta = ours(tr.metadata);
    if (!meta) continue;
    auto it = meta->find("whole");
    engine::Track t;
    // A track record is restored when it parses and has an id; without one the track's clips are
    // still read.
    if (it != meta->end() && jsonform::fromValue(*it, t) && !t.id.empty())
      r.x.tracks.push_back(std::move(t));
  }
  // The timeline's own markers sit on its stack; read last, at the rate
  // the clips gave.
  for (const otioMarker& m : root.tracks->markers)
    if (m.marked_range) r.marker(m, Secs(m.marked_range->start_time), r.rate());
  // A member of a local is not moved on return by itself; without std::move the timeline would be
  // copied.
  return std::move(r.x);
}

}  // namespace tulvo::interchange
