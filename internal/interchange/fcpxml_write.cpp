/*
 * Builds a timeline's FCPXML document as text. FcpxmlBytes first measures the dissolves, then
 * writes the tracks that have them as storylines, hangs the remaining clips in their lanes and
 * puts the parts together. Doc carries the state of one call: writing a clip through clipXML can
 * add formats, assets and effects to resources, so the body is built before the resources are
 * placed ahead of it. Frames become rational seconds on the way, and layer and title placement
 * take the units each element wants. The tables of dissolve handles must be filled before the
 * first clip is written.
 */
#include "internal/interchange/fcpxml_write.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "internal/engine/eval/dissolve.h"
#include "internal/engine/eval/keys.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/sources.h"
#include "internal/interchange/fcp_blend.h"
#include "internal/interchange/fcpxml_keys.h"
#include "internal/interchange/fcpxml_text.h"
#include "internal/jsonform/record.h"
#include "internal/project/rates.h"
#include "internal/textfmt/base64.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::interchange {

namespace {

using engine::Clip;

// Base64 keeps the JSON's quotes, ampersands and angle brackets out of the XML attribute, so a
// record needs no escaping.
template <class T>
std::string meta(const T& v) {
  return textfmt::Base64(jsonform::toJSON(v));
}

// A channel that exists but has no keys counts as none, so callers can take null as "use the
// layer's fixed value" and anything else as a list with at least one key.
const std::vector<engine::Key>* keysOf(const Clip& c, const std::string& name) {
  const auto it = c.anim.find(name);
  return it == c.anim.end() || it->second.empty() ? nullptr : &it->second;
}

// One document being written; everything here lives for one call.
struct Doc {
  // The project and timeline are the caller's, and tracks and sorted point into the timeline, so
  // both must stay in place and unchanged while a Doc is in use.
  const ProjectFiles& project;
  const engine::Timeline& t;
  double rate;
  std::string resources;
  // The next free resource number. r1, the sequence's format, and r2, the title effect, are
  // written up front, so the first id handed out is r3. Formats, assets and effects share the
  // counter because an id may stand only once in a document.
  int next = 3;
  std::map<std::string, const engine::Track*, std::less<>> tracks;
  // Video tracks count up from 1 and all other kinds down from -1: V1, V2, A1, A2 get lanes 1, 2,
  // -1, -2.
  std::map<std::string, int64_t, std::less<>> lane;
  // Dissolve handles in frames, by clip id: head is how far an element begins before its clip's
  // cut, tail how far it plays past its clip's end, and dissolveLen the whole transition into the
  // clip.
  std::map<std::string, int64_t, std::less<>> head, tail, dissolveLen;
  // written holds the clips already in the document, whether in an element of their own or as the
  // sound of a picture's element; the lane pass skips them.
  std::set<std::string, std::less<>> dissolveTracks, written;
  // Keyed by width, height, rate and still or not; sources alike in all four share one format.
  std::map<std::tuple<int64_t, int64_t, double, bool>, std::string> formats;
  std::map<std::string, std::string, std::less<>> assets;
  std::vector<const Clip*> sorted;

  // A clip without an entry has no handle, so a missing id reads as 0.
  static int64_t of(const std::map<std::string, int64_t, std::less<>>& m, const std::string& id) {
    const auto it = m.find(id);
    return it == m.end() ? 0 : it->second;
  }
  std::string time(int64_t frames) const { return Rational(frames, rate); }
  Seconds mediaStart(const engine::Source& s, std::string_view key, bool sound) const;

  std::string formatRef(const engine::Source& s);
  std::string assetRef(const engine::Source& s);
  const Clip* linkedSound(const Clip& c) const;
  std::string clipXML(const std::string& laneText, int64_t offset, int64_t dur, int indent,
                      const Clip& c);
  std::string titleXML(const std::string& laneText, int64_t offset, int64_t dur, int indent,
                       const Clip& c, const std::string& metaLine) const;
  std::string layerXML(const Clip& c, const Seconds& cut, int indent) const;
  std::string motionXML(const std::string& laneText, int64_t offset, int64_t dur, int indent,
                        const Clip& c, const std::string& metaLine);
  // Id of the effect that all motion graphics share, empty until the first one declares it;
  // adjustmentEffect works the same way.
  std::string motionEffect;
  std::string adjustmentXML(const std::string& laneText, int64_t offset, int64_t dur, int indent,
                            const std::string& metaLine);
  std::string adjustmentEffect;
};

// An adjustment layer stands in its place as the title other editors
// make theirs of, its settings riding in its record.
std::string Doc::adjustmentXML(const std::string& laneText, int64_t offset, int64_t dur, int indent,
                               const std::string& metaLine) {
  if (adjustmentEffect.empty()) {
    adjustmentEffect = fmt::format("r{}", next++);
    resources += fmt::format(
        "    <effect id=\"{}\" name=\"Adjustment Layer\" uid=\"com.tulvo.adjustment\"/>\n",
        adjustmentEffect);
  }
  const std::string in(static_cast<size_t>(indent), ' ');
  return fmt::format(
             "{}<title ref=\"{}\"{} offset=\"{}\" start=\"0s\" duration=\"{}\" "
             "name=\"Adjustment layer\">\n",
             in, adjustmentEffect, laneText, time(offset), time(dur)) +
         metaLine + in + "</title>\n";
}

// A motion graphic has no FCPXML form: it stands in its place as a
// generator other editors show as missing, its record riding along.
std::string Doc::motionXML(const std::string& laneText, int64_t offset, int64_t dur, int indent,
                           const Clip& c, const std::string& metaLine) {
  if (motionEffect.empty()) {
    motionEffect = fmt::format("r{}", next++);
    resources += fmt::format(
        "    <effect id=\"{}\" name=\"Motion graphic\" uid=\"com.tulvo.motion\"/>\n", motionEffect);
  }
  const std::string in(static_cast<size_t>(indent), ' ');
  const std::string name = c.motion->name.empty() ? "Motion graphic" : c.motion->name;
  return fmt::format(
             "{}<video ref=\"{}\"{} offset=\"{}\" start=\"0s\" duration=\"{}\" name=\"{}\">\n", in,
             motionEffect, laneText, time(offset), time(dur), XMLEsc(name)) +
         metaLine + in + "</video>\n";
}

// The media time of a source's first frame: its own time code, counted on
// its own frames, as the timeline's frames would move it off its start.
Seconds Doc::mediaStart(const engine::Source& s, std::string_view key, bool sound) const {
  // When mediaOf gives 0 as its second value the media counts from zero, whatever tc says.
  if (mediaOf(project, s, key, sound, rate).second == 0) return {};
  const double own = s.fps > 0 && std::isfinite(s.fps) ? s.fps : rate;
  // tc is in seconds and is rounded to a whole frame of the source's own rate: 36000 at 25 fps is
  // frame 900000, so the start is exactly 36000 s even on a 23.976 timeline.
  return SecondsOf(textfmt::Round(project::ExactRate(own) * s.tc), own);
}

// Gives the id of the format a source needs, writing it on first use. Sound without a picture
// takes the sequence's r1. A source without a usable size takes the timeline's before the lookup,
// so it shares a format with sources that really have that size.
std::string Doc::formatRef(const engine::Source& s) {
  if (s.media.empty()) return "r1";
  int64_t w = s.w, h = s.h;
  if (w <= 0 || h <= 0) w = t.w, h = t.h;
  // A new entry starts as an empty string and must be given its id before anything returns it.
  auto [it, fresh] = formats.try_emplace({w, h, s.fps, s.still});
  if (!fresh) return it->second;
  it->second = fmt::format("r{}", next++);
  if (s.still) {
    resources += fmt::format(
        "    <format id=\"{}\" name=\"FFVideoFormatRateUndefined\" width=\"{}\" height=\"{}\"/>\n",
        it->second, w, h);
  } else {
    // A source without a rate of its own is written at the timeline's.
    const auto [n, d] = FrameDur(s.fps, rate);
    resources +=
        fmt::format("    <format id=\"{}\" frameDuration=\"{}/{}s\" width=\"{}\" height=\"{}\"/>\n",
                    it->second, n, d, w, h);
  }
  return it->second;
}

// Gives a source's asset id, writing the asset on first use, so a source is declared once however
// many clips play it. The format is asked for before the asset takes its number: the first source
// gets r3 for its format and r4 for itself.
std::string Doc::assetRef(const engine::Source& s) {
  if (const auto it = assets.find(s.id); it != assets.end()) return it->second;
  const std::string format = formatRef(s);
  const std::string id = fmt::format("r{}", next++);
  assets.emplace(s.id, id);
  const std::string url = mediaOf(project, s, "plate", s.media.empty(), rate).first;
  const std::string start = s.still ? "0s" : Rational(mediaStart(s, "plate", s.media.empty()));
  // The negated test also catches a rate that is not a number, which would give no length in
  // seconds.
  const std::string duration = s.still || !(s.fps > 0) ? "0s" : Rational(s.frames, s.fps);
  const int video = s.media.empty() ? 0 : 1;
  const int audio = s.audio.empty() ? 0 : 1;
  // Anything under three channels is declared as two, so mono and an unset count both come out as
  // stereo.
  resources += fmt::format(
      "    <asset id=\"{}\" name=\"{}\" start=\"{}\" duration=\"{}\" hasVideo=\"{}\" "
      "videoSources=\"{}\" hasAudio=\"{}\" format=\"{}\" audioSources=\"{}\" "
      "audioChannels=\"{}\" audioRate=\"48000\">\n"
      "      <media-rep kind=\"original-media\" src=\"{}\"/>\n"
      "    </asset>\n",
      id, XMLEsc(s.name), start, duration, video, video, audio, format, audio,
      s.channels >= 3 ? s.channels : 2, XMLEsc(url));
  return id;
}

// The sound clip that plays with a picture clip in one element: the same
// source and timing on A1, with no sound settings of its own.
const Clip* Doc::linkedSound(const Clip& c) const {
  if (c.link.empty()) return nullptr;
  // A sound with any setting that the shared element would lose fails the match and is written as
  // a clip of its own; a gain of 1 is enough. Both must also start on the same frame with the same
  // in point and length.
  for (const Clip* o : sorted)
    if (o->id != c.id && o->link == c.link && o->track == "A1" && o->src == c.src &&
        o->at == c.at && o->in == c.in && o->len == c.len && !o->off && o->gain == 0 &&
        o->fade_in == 0 && o->fade_out == 0 && o->pan == 0 && o->afx.empty() && o->route.empty() &&
        o->anim.empty())
      return o;
  return nullptr;
}

// Writes one clip as an element of dur frames from offset, both already counting any dissolve
// handles. Kinds without media are handed on first. A clip whose source the project lacks gives an
// empty string, and its time still counts for the caller. laneText is empty inside a storyline,
// where the spine carries the lane.
std::string Doc::clipXML(const std::string& laneText, int64_t offset, int64_t dur, int indent,
                         const Clip& c) {
  const std::string in(static_cast<size_t>(indent), ' ');
  const std::string metaLine = fmt::format(
      "{}  <metadata><md key=\"com.tulvo.clip\" value=\"{}\"/></metadata>\n", in, meta(c));
  if (engine::IsTitle(c)) return titleXML(laneText, offset, dur, indent, c, metaLine);
  if (c.motion && c.src.empty()) return motionXML(laneText, offset, dur, indent, c, metaLine);
  if (engine::IsAdjustment(c) && c.src.empty())
    return adjustmentXML(laneText, offset, dur, indent, metaLine);
  const engine::Source* s = project.sources.find(c.src);
  if (!s) return "";
  const auto tr = tracks.find(c.track);
  const engine::Track* track = tr == tracks.end() ? nullptr : tr->second;
  const bool audioTrack = track && track->kind == "audio";
  const bool videoTrack = track && track->kind == "video";
  const Seconds media = mediaStart(*s, c.media, audioTrack);

  std::string enable;
  if (audioTrack) {
    enable = " srcEnable=\"audio\"";
  } else {
    // A sound clip on a track of dissolves is written in that track's
    // storyline, so the picture must not play it a second time.
    const Clip* sound = linkedSound(c);
    // The sound is folded in only when that changes nothing: it must not stand in a storyline of
    // its own, the picture's track must have no gain, and the picture no handles, since they would
    // stretch the sound as well. Without srcEnable the element plays both, so the sound then
    // counts as written.
    if (!sound || dissolveTracks.contains(sound->track) || (track && track->gain != 0) ||
        of(head, c.id) > 0 || of(tail, c.id) > 0)
      enable = " srcEnable=\"video\"";
    else
      written.insert(sound->id);
  }
  const std::string name = s->still ? "video" : "asset-clip";
  // A retimed clip counts its start in its own local time, which its map
  // turns into media time; another plays its media's time as it stands.
  const int64_t head = c.at - offset, tail = dur - c.len - head;
  const bool mapped = FCPRetimed(c);
  // Without a map the start simply goes back by the head: in point 1000 with a head of 24 starts
  // at frame 976, which is 122/3 s at 24 fps.
  const Seconds local =
      mapped ? FCPMappedStart(c, media, head, rate) : media + SecondsOf(c.in - head, rate);
  const std::string start = s->still ? "0s" : Rational(local);
  std::string out = fmt::format(
      "{}<{} ref=\"{}\"{} offset=\"{}\" start=\"{}\" duration=\"{}\" "
      "name=\"{}\"{}",
      in, name, assetRef(*s), laneText, time(offset), start, time(dur), XMLEsc(s->name),
      s->still ? "" : enable);

  // The format's DTD fixes the order of child elements: time map, picture adjustments, sound
  // adjustments, metadata last. New children must go in at their place in it.
  std::string children = FCPTimeMap(c, media, head, tail, engine::Len(*s, rate), indent, rate);
  if (videoTrack && (c.layer || !c.anim.empty()))
    children += layerXML(c, local + SecondsOf(head, rate), indent);
  if (audioTrack) {
    // The element has no track above it to carry the track's gain, so both are added in decibels:
    // -3 on the track and 1 on the clip write -2.00dB.
    if (const double gain = track->gain + c.gain; gain != 0)
      children += fmt::format("{}  <adjust-volume amount=\"{:.2f}dB\"/>\n", in, gain);
    if (c.pan != 0)
      children +=
          fmt::format("{}  <adjust-panner mode=\"stereo\" amount=\"{:.1f}\"/>\n", in, 100 * c.pan);
  }
  children += metaLine;
  return out + ">\n" + children + in + "</" + name + ">\n";
}

std::string Doc::titleXML(const std::string& laneText, int64_t offset, int64_t dur, int indent,
                          const Clip& c, const std::string& metaLine) const {
  const engine::Title& ti = *c.title;
  const double W = static_cast<double>(t.w), H = static_cast<double>(t.h);
  // Stored positions are fractions of the frame from its top left; the title wants pixels from the
  // centre with y upwards. At 1920 by 1080, x 0.75 gives 480 and y 0.25 gives 270. An x of 0
  // stands for centred, not for the left edge, while a y of 0 is the top, 540.
  const double x = ti.x == 0 ? 0 : (ti.x - 0.5) * W;
  const double y = (0.5 - ti.y) * H;
  std::string extra;
  // These are fractions of the type size, itself a fraction of the frame height. Size 0.05 at 1080
  // is 54 pixels, so tracking 0.1 gives 5.40, stroke 0.02 gives 1.08, and leading 1.2 gives 10.80,
  // its part above 1.
  if (ti.tracking != 0) extra += fmt::format(" kerning=\"{:.2f}\"", ti.size * ti.tracking * H);
  if (ti.stroke > 0)
    extra += fmt::format(" strokeColor=\"{}\" strokeWidth=\"{:.2f}\"",
                         FCPColor(ti.stroke_color.empty() ? "#000000" : ti.stroke_color),
                         ti.size * ti.stroke * H);
  if (ti.shadow > 0)
    extra += fmt::format(" shadowColor=\"{}\" shadowOffset=\"{:.1f} 315\"",
                         FCPColor(ti.shadow_color.empty() ? "#000000" : ti.shadow_color),
                         ti.size * ti.shadow * H * 0.1);
  if (ti.leading > 0)
    extra += fmt::format(" lineSpacing=\"{:.2f}\"", (ti.leading - 1) * ti.size * H);
  const std::string in(static_cast<size_t>(indent), ' ');
  // Titles start an hour into their own time, rounded to a whole frame to stay on the frame grid:
  // 3600 times 23.976 is 86313.6, so frame 86314.
  const int64_t hour = static_cast<int64_t>(std::floor(3600 * rate + 0.5));
  std::string out =
      fmt::format("{}<title ref=\"r2\"{} offset=\"{}\" start=\"{}\" duration=\"{}\" name=\"{}\">\n",
                  in, laneText, time(offset), time(hour), time(dur), XMLEsc(Short(ti.text)));
  out += fmt::format(
      "{}  <param name=\"Position\" key=\"9999/999166631/999166633/1/100/101\" "
      "value=\"{:.1f} {:.1f}\"/>\n",
      in, x, y);
  // The id and alignment come from stored records too, so they are escaped
  // like every other text.
  const std::string ts = XMLEsc(c.id);
  out += fmt::format("{}  <text><text-style ref=\"ts{}\">{}</text-style></text>\n", in, ts,
                     XMLEsc(ti.text));
  // The style's id comes from the clip's, which sets it apart from other titles' styles, and must
  // match the reference written above. The font size is cut down to a whole number.
  out += fmt::format(
      "{}  <text-style-def id=\"ts{}\"><text-style font=\"{}\" fontFace=\"{}\" fontSize=\"{}\" "
      "fontColor=\"{}\" bold=\"{}\" alignment=\"{}\"{}/></text-style-def>\n",
      in, ts, XMLEsc(FontFamily(ti.font, ti.bold)), XMLEsc(FontStyle(ti.font, ti.bold)),
      static_cast<int64_t>(H * ti.size), FCPColor(ti.color), ti.bold ? 1 : 0,
      ti.align.empty() ? "center" : XMLEsc(ti.align), extra);
  return out + metaLine + in + "</title>\n";
}

// Keyframes count in the element's local time, cut being that of the
// clip's first frame after any dissolve head.
std::string Doc::layerXML(const Clip& c, const Seconds& cut, int indent) const {
  const engine::Layer L = engine::LayerOf(c);
  const double W = static_cast<double>(t.w), H = static_cast<double>(t.h);
  // Positions and side crops are percentages of the frame's height, even across it: x 0.5 at 1920
  // by 1080 is 88.8889. y and rotation run the opposite way in the document, so both change sign
  // below.
  const double xScale = W / H * 100;
  const std::string in(static_cast<size_t>(indent), ' ');
  std::string out;
  if (L.crop_l != 0 || L.crop_r != 0 || L.crop_t != 0 || L.crop_b != 0)
    out += fmt::format(
        "{}  <adjust-crop mode=\"trim\"><trim-rect left=\"{:.3f}\" right=\"{:.3f}\" "
        "top=\"{:.3f}\" bottom=\"{:.3f}\"/></adjust-crop>\n",
        in, W * L.crop_l / H * 100, W * L.crop_r / H * 100, L.crop_t * 100, L.crop_b * 100);

  const auto timeOf = [&](int64_t f) { return Rational(cut + SecondsOf(f, rate)); };
  // A channel without keys holds its layer value, so x keyed alone still writes the fixed y beside
  // each x.
  const auto at = [](const std::vector<engine::Key>* keys, int64_t f, double base) {
    return keys ? engine::Value(*keys, static_cast<double>(f), base) : base;
  };
  const auto *kx = keysOf(c, "x"), *ky = keysOf(c, "y"), *ks = keysOf(c, "scale"),
             *kr = keysOf(c, "rot"), *ko = keysOf(c, "opacity");
  std::string params;
  // Position is one parameter for x and y and gets a key wherever either has one: x at 0 and 10
  // with y at 5 gives keys at 0, 5 and 10, the values in between read off each channel's own
  // curve.
  if (kx || ky)
    params += FCPKeys2(
        "position", MergedFrames({kx, ky}),
        [&](int64_t f) {
          return fmt::format("{:.4f} {:.4f}", xScale * at(kx, f, L.x), -(100 * at(ky, f, L.y)));
        },
        timeOf, indent + 2);
  if (ks)
    params += FCPKeys2(
        "scale", MergedFrames({ks}),
        [&](int64_t f) {
          const double s = at(ks, f, L.scale);
          return fmt::format("{:.4f} {:.4f}", s, s);
        },
        timeOf, indent + 2);
  if (kr)
    params += FCPKeys2(
        "rotation", MergedFrames({kr}),
        [&](int64_t f) { return fmt::format("{:.4f}", -at(kr, f, L.rot)); }, timeOf, indent + 2);
  std::string attrs;
  // The attributes hold the fixed placement and params the keys. A layer left in its place and
  // without such keys writes no transform at all.
  if (L.scale != 1 || L.x != 0 || L.y != 0 || L.rot != 0)
    attrs = fmt::format(" position=\"{:.4f} {:.4f}\" scale=\"{:.4f} {:.4f}\" rotation=\"{:.4f}\"",
                        xScale * L.x, -(100 * L.y), L.scale, L.scale, -L.rot);
  if (!params.empty())
    out += in + "  <adjust-transform" + attrs + ">\n" + params + in + "  </adjust-transform>\n";
  else if (!attrs.empty())
    out += in + "  <adjust-transform" + attrs + "/>\n";

  std::string mode;
  // A blend name that is unknown or has number 0 leaves the mode out; the opacity is still written
  // if it is below 1 or keyed.
  if (const auto b = FCPBlend().find(L.blend); b != FCPBlend().end() && b->second != 0)
    mode = fmt::format(" mode=\"{}\"", b->second);
  if (ko)
    out += fmt::format("{}  <adjust-blend amount=\"{:.4f}\"{}>\n", in, L.opacity, mode) +
           FCPKeys2(
               "amount", MergedFrames({ko}),
               [&](int64_t f) { return fmt::format("{:.4f}", at(ko, f, L.opacity)); }, timeOf,
               indent + 2) +
           in + "  </adjust-blend>\n";
  else if (L.opacity < 1 || !mode.empty())
    out += fmt::format("{}  <adjust-blend amount=\"{:.4f}\"{}/>\n", in, L.opacity, mode);
  return out;
}

}  // namespace

std::string FcpxmlBytes(const ProjectFiles& project, std::string_view projectName,
                        const engine::Timeline& t) {
  const double rate = t.fps > 0 && std::isfinite(t.fps) ? t.fps : 24;
  Doc d{project, t, rate};
  const auto [fn, fd] = FrameDur(rate);
  d.resources = fmt::format(
      "    <format id=\"r1\" frameDuration=\"{}/{}s\" width=\"{}\" height=\"{}\"/>\n"
      "    <effect id=\"r2\" name=\"Basic Title\" "
      "uid=\".../Titles.localized/Bumper:Opener.localized/Basic Title.localized/Basic "
      "Title.moti\"/>\n",
      fn, fd, t.w, t.h);

  int64_t video = 0, other = 0;
  for (const engine::Track& tr : t.tracks) {
    d.tracks.emplace(tr.id, &tr);
    d.lane.emplace(tr.id, tr.kind == "video" ? ++video : -++other);
  }
  for (const Clip& c : t.clips) d.sorted.push_back(&c);
  std::stable_sort(d.sorted.begin(), d.sorted.end(),
                   [](const Clip* a, const Clip* b) { return a->at < b->at; });

  // This pass must be complete before any clip is written, since clipXML reads the handles and
  // dissolveTracks. A dissolve lengthens both its clips, the earlier at its end and the later at
  // its start. One next to a disabled clip, or with no overlapping frames, is passed over and does
  // not make its track a storyline.
  for (const Clip& c : t.clips) {
    if (c.dissolve <= 0 || c.off) continue;
    const Clip* p = engine::Before(t, c);
    if (!p || p->off) continue;
    const engine::Overlap o = engine::OverlapIn(t, project.sources, p, c);
    if (o.before + o.after <= 0) continue;
    d.head[c.id] = o.before;
    d.tail[p->id] = o.after;
    d.dissolveLen[c.id] = o.before + o.after;
    d.dissolveTracks.insert(c.track);
  }

  std::string body;
  for (const engine::Track& tr : t.tracks) {
    if (!d.dissolveTracks.contains(tr.id)) continue;
    body += fmt::format("            <spine lane=\"{}\" offset=\"0s\">\n", d.lane[tr.id]);
    // The frame where the last element of this storyline ends.
    int64_t position = 0;
    for (const Clip* c : d.sorted) {
      if (c->track != tr.id || c->off) continue;
      d.written.insert(c->id);
      const int64_t from = c->at - Doc::of(d.head, c->id);
      // A transition stands where a gap would: the clip before plays on through its tail, so its
      // end lies past from. For a cut at 216 with 24 frames each side, that clip ends at 240, and
      // the transition and the new clip both start at 192.
      if (const int64_t len = Doc::of(d.dissolveLen, c->id); len > 0)
        body += fmt::format(
            "              <transition name=\"Cross Dissolve\" offset=\"{}\" duration=\"{}\"/>\n",
            d.time(from), d.time(len));
      else if (position < from)
        body += fmt::format(
            "              <gap name=\"Gap\" offset=\"{}\" start=\"0s\" duration=\"{}\"/>\n",
            d.time(position), d.time(from - position));
      const int64_t dur = c->len + Doc::of(d.head, c->id) + Doc::of(d.tail, c->id);
      body += d.clipXML("", from, dur, 14, *c);
      // Moves on even when clipXML wrote nothing for want of a source, so the next gap begins
      // where the left-out clip ends and later clips keep their place.
      position = from + dur;
    }
    body += "            </spine>\n";
  }
  for (const Clip* c : d.sorted) {
    // The track test comes first: for an unknown track d.lane would make up an entry and put the
    // clip in lane 0.
    if (!d.tracks.contains(c->track) || c->off || d.written.contains(c->id)) continue;
    body += d.clipXML(fmt::format(" lane=\"{}\"", d.lane[c->track]), c->at, c->len, 12, *c);
  }

  std::string markers;
  for (const engine::Marker& m : t.markers)
    markers +=
        fmt::format("            <marker start=\"{}\" duration=\"{}\" value=\"{}\" note=\"{}\"/>\n",
                    d.time(m.at), d.time(m.len < 2 ? 1 : m.len), XMLEsc(m.name), XMLEsc(m.note));

  int64_t length = 0;
  // Every clip counts, disabled ones and those without a source included. An empty timeline comes
  // out one frame long, so the sequence and its gap have a duration above zero.
  for (const Clip& c : t.clips) length = std::max(length, engine::End(c));
  if (length < 2) length = 1;

  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE fcpxml>\n"
      "<fcpxml version=\"1.10\">\n  <resources>\n";
  // All clips are written by now, so resources is complete; added any earlier it would lack the
  // assets they declare.
  out += d.resources;
  out += fmt::format(
      "  </resources>\n  <library>\n    <event name=\"{}\">\n      <project name=\"{}\">\n"
      "        <sequence format=\"r1\" duration=\"{}\" tcStart=\"{}\" tcFormat=\"NDF\" "
      "audioLayout=\"stereo\" audioRate=\"48k\">\n"
      "          <spine>\n"
      "          <gap name=\"Gap\" offset=\"0s\" start=\"0s\" duration=\"{}\">\n",
      XMLEsc(projectName), XMLEsc(t.name), d.time(length), d.time(t.start), d.time(length));
  out += body;
  out += markers;
  out += fmt::format(
      "          </gap>\n          </spine>\n"
      "          <metadata><md key=\"com.tulvo.tracks\" value=\"{}\"/>"
      "<md key=\"com.tulvo.markers\" value=\"{}\"/></metadata>\n"
      "        </sequence>\n      </project>\n    </event>\n  </library>\n</fcpxml>\n",
      meta(t.tracks), meta(t.markers));
  return out;
}

}  // namespace tulvo::interchange
