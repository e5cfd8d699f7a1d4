/*
 * Turns a timeline into an OTIO document in two stages: toOTIO builds a JSON tree, and OtioBytes
 * writes that tree as indented text. toOTIO sorts the clips by track and start and hands each list
 * to Doc::track, which fills holes with gaps, puts transitions at the cuts and gets each clip's
 * object from Doc::clip. Engine records travel through the tree as binary values that put writes
 * out unchanged, so the tree has to be written by put: the JSON library's own dump would show them
 * as bytes.
 */
#include "internal/interchange/otio_write.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "internal/engine/eval/dissolve.h"
#include "internal/engine/eval/speed.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/frames.h"
#include "internal/jsonform/record.h"
#include "internal/jsonform/writer.h"
#include "internal/project/rates.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::interchange {

namespace {

using json = nlohmann::json;
using engine::Clip;

// A record in its own JSON form, written as it stands.
template <class T>
json record(const T& v) {
  // The JSON library sorts object keys, so parsing the text into the tree would lose the record's
  // own order. A binary value is left alone, and put knows that it holds JSON text.
  const std::string text = jsonform::toJSON(v);
  return json::binary(json::binary_t::container_type(text.begin(), text.end()));
}

json rational(double rate, int64_t frames) {
  // The NTSC rates as their exact ratio, so other readers count our frames.
  return {{"OTIO_SCHEMA", "RationalTime.1"}, {"rate", project::ExactRate(rate)}, {"value", frames}};
}

json range(double rate, int64_t start, int64_t duration) {
  return {{"OTIO_SCHEMA", "TimeRange.1"},
          {"start_time", rational(rate, start)},
          {"duration", rational(rate, duration)}};
}

json generator(std::string_view name, std::string_view kind, json parameters) {
  return {{"OTIO_SCHEMA", "GeneratorReference.1"},
          {"name", name},
          {"generator_kind", kind},
          {"parameters", std::move(parameters)},
          {"available_range", nullptr},
          {"metadata", json::object()}};
}

// ASCII letters only, whatever the locale: "blue" becomes "BLUE", and the bytes of other
// characters stay as they are.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

json markers(const engine::Timeline& t, double rate) {
  json out = json::array();
  for (const auto& m : t.markers)
    out.push_back({{"OTIO_SCHEMA", "Marker.2"},
                   {"name", m.name},
                   {"color", m.color.empty() ? "RED" : upper(m.color)},
                   {"comment", m.note},
                   {"marked_range", range(rate, m.at, std::max<int64_t>(m.len, 1))},
                   // OTIO has no marker without a colour: ours keeps it.
                   {"metadata", {{"tulvo", {{"by", m.by}, {"color", m.color}}}}}});
  return out;
}

// What a clip's kind gives it.
struct Kind {
  std::string name;
  int64_t start = 0;  // of its source range
  json ref;
  json rec;
  // An array from the start, because an empty json value would be written as null.
  json effects = json::array();
};

// The writer's view of one timeline.
struct Doc {
  // Held by reference: the project and the timeline must outlive the Doc.
  const ProjectFiles& project;
  const engine::Timeline& t;
  double rate;
  engine::Sources atRate;  // for the dissolves' room

  Kind media(const Clip& c, bool audio) const;
  json clip(const Clip& c, const engine::Track& track) const;
  json track(const engine::Track& tr, const std::vector<const Clip*>& clips) const;
};

Kind Doc::media(const Clip& c, bool audio) const {
  Kind k;
  std::string url, label = "Sound";
  int64_t length = 0;
  if (const engine::Source* s = project.sources.find(c.src)) {
    length = engine::Len(*s, rate);
    // Here k.start is the first frame of the media itself, which the available range below needs.
    // The clip's in may be added only after that range is built.
    std::tie(url, k.start) = mediaOf(project, *s, c.media, audio, rate);
    if (!audio)
      if (const engine::Media* m = engine::media(*s, c.media)) label = m->label;
    k.name = s->name;
    // The main picture goes by the source's name alone; another one adds its label, as in "Source
    // other · Proxy".
    if (!audio && !c.media.empty() && c.media != "plate") k.name += " · " + label;
  } else {
    // The source is not in the project. The clip is still written, with an empty URL and a range
    // that just reaches its out: in 7 and len 10 give 17.
    length = engine::plus(c.len, c.in);
    k.name = c.src;
    label = c.media;
  }
  k.ref = {{"OTIO_SCHEMA", "ExternalReference.1"},
           {"name", label},
           {"target_url", url},
           {"available_range", range(rate, k.start, length)},
           {"metadata", json::object()}};
  // With media starting at 250 and an in of 5, the clip's range starts at 255.
  k.start = engine::plus(k.start, c.in);
  // The record keeps the clip's own values beside what OTIO shows. Its dissolve stays 10 even
  // where the transition has room for only 3 and 3.
  k.rec = {{"src", c.src},         {"media", c.media},         {"clip", c.id},
           {"link", c.link},       {"grade", record(c.grade)}, {"layer", record(c.layer)},
           {"fade_in", c.fade_in}, {"fade_out", c.fade_out},   {"dissolve", c.dissolve},
           {"gain_db", c.gain},    {"anim", record(c.anim)},   {"fx", record(c.fx)},
           {"speed", c.speed},     {"freeze", c.freeze},       {"whole", record(c)}};
  // A freeze wins over the speed: a frozen clip at speed 2 gets the freeze frame and no time warp.
  if (c.freeze)
    k.effects.push_back({{"OTIO_SCHEMA", "FreezeFrame.1"},
                         {"name", "Freeze"},
                         {"effect_name", "FreezeFrame"},
                         {"time_scalar", 0},
                         {"metadata", json::object()}});
  else if (engine::Rate(c) != 1)
    k.effects.push_back({{"OTIO_SCHEMA", "LinearTimeWarp.1"},
                         {"name", "Speed"},
                         {"effect_name", "LinearTimeWarp"},
                         {"time_scalar", engine::Rate(c)},
                         {"metadata", json::object()}});
  // Gain goes into a plain effect with the amount in our metadata; on a picture track it stays in
  // the record alone.
  if (audio && c.gain != 0)
    k.effects.push_back({{"OTIO_SCHEMA", "Effect.1"},
                         {"name", "Gain"},
                         {"effect_name", "AudioGain"},
                         {"metadata", {{"tulvo", {{"gain_db", c.gain}}}}}});
  return k;
}

json Doc::clip(const Clip& c, const engine::Track& track) const {
  Kind k;
  // Every kind but a media clip records these alike.
  auto made = [&](std::string name, json ref, json more) {
    k.name = std::move(name);
    k.ref = std::move(ref);
    k.rec = {{"clip", c.id},           {"fade_in", c.fade_in},
             {"fade_out", c.fade_out}, {"layer", record(c.layer)},
             {"anim", record(c.anim)}, {"fx", record(c.fx)},
             {"whole", record(c)}};
    k.rec.update(more);
  };
  // The first match decides the kind. c.motion is read only once IsMotion holds, and c.title only
  // in the last branch, when IsTitle does.
  if (engine::IsMotion(c))
    made(c.motion->name, generator("Motion", "tulvo.motion", {{"composition", c.motion->name}}),
         json::object());
  else if (engine::IsAdjustment(c))
    made("Adjustment layer", generator("Adjustment layer", "tulvo.adjustment", json::object()),
         {{"adjustment", true}, {"grade", record(c.grade)}});
  else if (!engine::IsTitle(c))
    k = media(c, track.kind == "audio");
  else
    made(c.title->text, generator("Title", "Text", {{"text", c.title->text}}),
         {{"title", record(c.title)}});
  // The source range's duration is the clip's length on the timeline, not the material it uses: 50
  // frames at speed 2 are written as 50.
  return {{"OTIO_SCHEMA", "Clip.2"},
          {"name", std::move(k.name)},
          {"source_range", range(rate, k.start, c.len)},
          {"media_references", {{"DEFAULT_MEDIA", std::move(k.ref)}}},
          {"active_media_reference_key", "DEFAULT_MEDIA"},
          {"effects", std::move(k.effects)},
          {"markers", json::array()},
          {"enabled", !c.off},
          {"metadata", {{"tulvo", std::move(k.rec)}}}};
}

// clips must come sorted by at. OTIO items carry no position: an item starts where the ones before
// it end, so pos follows the end of the last clip and a hole needs a gap.
json Doc::track(const engine::Track& tr, const std::vector<const Clip*>& clips) const {
  json children = json::array();
  int64_t pos = 0;
  const Clip* prev = nullptr;
  for (const Clip* c : clips) {
    if (c->at > pos)
      children.push_back({{"OTIO_SCHEMA", "Gap.1"},
                          {"name", ""},
                          {"source_range", range(rate, 0, c->at - pos)},
                          {"effects", json::array()},
                          {"markers", json::array()},
                          {"metadata", json::object()}});
    // A transition needs two clips that touch and are both on. It takes no time on the track, so
    // pos does not move; its offsets tell how far it reaches to either side of the cut.
    if (prev && c->dissolve > 0 && !c->off && !prev->off && engine::End(*prev) == c->at) {
      const engine::Overlap o = engine::overlap(atRate, prev, *c);
      // One side may be 0, as in 0 and 10 for a clip with no material before its in; with both 0
      // there is nothing to write.
      if (o.before != 0 || o.after != 0)
        children.push_back({{"OTIO_SCHEMA", "Transition.1"},
                            {"name", "Cross Dissolve"},
                            {"transition_type", "SMPTE_Dissolve"},
                            {"in_offset", rational(rate, o.before)},
                            {"out_offset", rational(rate, o.after)},
                            {"metadata", json::object()}});
    }
    children.push_back(clip(*c, tr));
    pos = engine::End(*c);
    prev = c;
  }
  // Markers hang on the track with the id V1, so a timeline without one writes none. Off and mute
  // both end up as not enabled; the whole record tells them apart.
  return {{"OTIO_SCHEMA", "Track.1"},
          {"name", tr.name},
          {"kind", tr.kind == "audio" ? "Audio" : "Video"},
          {"children", std::move(children)},
          {"effects", json::array()},
          {"markers", tr.id == "V1" ? markers(t, rate) : json::array()},
          {"enabled", !(tr.off || tr.mute)},
          {"metadata", {{"tulvo", {{"lock", tr.lock}, {"whole", record(tr)}}}}},
          {"source_range", nullptr}};
}

// Writes the tree, each record's text as it stands.
void put(jsonform::Writer& w, const json& j) {
  switch (j.type()) {
    case json::value_t::binary: {
      // raw adds no quotes or escapes, so these bytes must already be valid JSON.
      const auto& b = j.get_binary();
      w.raw(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
      return;
    }
    case json::value_t::object:
      w.beginObject();
      for (const auto& [k, v] : j.items()) {
        w.key(k);
        put(w, v);
      }
      w.endObject();
      return;
    case json::value_t::array:
      w.beginArray();
      for (const auto& v : j) put(w, v);
      w.endArray();
      return;
    default:
      w.any(j);
  }
}

}  // namespace

std::pair<std::string, int64_t> mediaOf(const ProjectFiles& project, const engine::Source& s,
                                        std::string_view key, bool sound, double rate) {
  // Sound asked for with the main key also takes the imported file and its start. tc is in
  // seconds: 10 at rate 25 gives start frame 250. The other media start at 0.
  if (!s.original.empty() && (key.empty() || key == "plate"))
    return {absURL(project.file, s.original), textfmt::Round(project::ExactRate(rate) * s.tc)};
  if (sound) return {absURL(project.file, s.audio), 0};
  if (const engine::Media* m = engine::media(s, key)) return {absURL(project.file, m->url), 0};
  return {"", 0};
}

json toOTIO(const ProjectFiles& project, const engine::Timeline& t) {
  // A rate of 0, below 0, infinite or not a number becomes 24.
  const double rate = t.fps > 0 && std::isfinite(t.fps) ? t.fps : 24;
  const Doc doc{project, t, rate, engine::At(project.sources, rate)};
  // Each track's clips in timeline order, then by at, ties kept.
  std::map<std::string, std::vector<const Clip*>, std::less<>> byTrack;
  // Each track gets its entry first, even with no clips, so that the lookup below can drop clips
  // whose track is not in the timeline. The lists point into t.clips.
  for (const auto& tr : t.tracks) byTrack[tr.id];
  for (const Clip& c : t.clips)
    if (auto it = byTrack.find(c.track); it != byTrack.end()) it->second.push_back(&c);
  json children = json::array();
  for (const auto& tr : t.tracks) {
    auto& clips = byTrack[tr.id];
    std::stable_sort(clips.begin(), clips.end(),
                     [](const Clip* a, const Clip* b) { return a->at < b->at; });
    children.push_back(doc.track(tr, clips));
  }
  return {{"OTIO_SCHEMA", "Timeline.1"},
          {"name", t.name},
          {"global_start_time", rational(rate, t.start)},
          {"metadata",
           {{"tulvo",
             {{"project", t.project},
              {"timeline", t.id},
              {"updated", t.updated},
              {"width", t.w},
              {"height", t.h}}}}},
          {"tracks",
           {{"OTIO_SCHEMA", "Stack.1"},
            {"name", "tracks"},
            {"children", std::move(children)},
            {"effects", json::array()},
            {"markers", json::array()},
            {"metadata", json::object()},
            {"source_range", nullptr}}}};
}

std::string OtioBytes(const ProjectFiles& project, const engine::Timeline& t) {
  std::string compact;
  jsonform::Writer w(compact);
  put(w, toOTIO(project, t));
  // The layout runs over the finished text, so the raw records are indented too.
  std::string out = jsonform::layOut(compact, 2);
  out += '\n';
  return out;
}

}  // namespace tulvo::interchange
