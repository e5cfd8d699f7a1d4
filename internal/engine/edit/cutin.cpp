// The primitives of a cut-in: its tracks, its source range and its clips.
#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/primitives.h"
#include "internal/engine/model/frames.h"
#include "internal/engine/model/timeline.h"

namespace tulvo::engine {
namespace {

// Matches exactly four characters in either letter case: OR-ing 0x20 turns "N" into "n", so "NONE"
// and "None" both pass. The length test comes first and keeps the loop inside the view.
bool none(std::string_view v) {
  if (v.size() != 4) return false;
  for (size_t i = 0; i < 4; ++i)
    if ((v[i] | 0x20) != "none"[i]) return false;
  return true;
}

// "-" for a side left out, the default for an empty one.
std::string side(const std::string& v, const char* fallback) {
  if (none(v)) return "-";
  return v.empty() ? fallback : v;
}

}  // namespace

errs::Result<Dest> dest(const Timeline& t, const Source& s, const Op& op) {
  Dest d{side(op.v, "V1"), side(op.a, "A1")};
  // A side left out and a side the source cannot fill both end as an empty name. place() reads an
  // empty name as no clip on that side, so "-" must not leave this function.
  if (d.video == "-" || !HasVideo(s)) d.video.clear();
  if (d.audio == "-" || !HasAudio(s)) d.audio.clear();
  if (d.video.empty() && d.audio.empty()) return fail("nothing of {} to cut in", BinName(s));
  if (!d.video.empty())
    if (errs::Status st = writable(t, d.video); !st) return st.error();
  if (!d.audio.empty())
    if (errs::Status st = writable(t, d.audio); !st) return st.error();
  if (!d.video.empty() && track(t, d.video)->kind != "video")
    return fail("{} is not a video track", d.video);
  if (!d.audio.empty() && track(t, d.audio)->kind != "audio")
    return fail("{} is not an audio track", d.audio);
  return d;
}

errs::Result<Range> sourceRange(const Sources& sources, const Op& op) {
  const Source* s = sources.find(op.src);
  if (!s) return fail("no source {}", op.src);
  std::string key = op.media;
  // Without a named version the source's first one is used. A source with no media leaves the key
  // empty, which skips the lookup below.
  if (key.empty() && !s->media.empty()) key = s->media.front().key;
  if (!key.empty() && !media(*s, key)) return fail("{} has no {}", BinName(*s), key);
  if (op.len <= 0) return fail("len must be above 0");
  const int64_t end = plus(op.in, op.len);
  // The end is exclusive: in a source of 100 frames, in 90 with len 10 ends at 100 and fits, while
  // len 11 does not.
  if (op.in >= 0 && end <= s->frames) {
    if (op.at < 0) return fail("at must be 0 or later");
    return Range{s, key};
  }
  // The start is inside the source but the end is past it, so the error can tell what is left:
  // with 100 frames, in 90 and len 20, it has 10 from frame 90.
  if (op.in >= 0 && op.in < s->frames)
    return Hinted(fail("frames {}–{} are outside {} (0–{}): it has {} from frame {}", op.in, end,
                       BinName(*s), s->frames, s->frames - op.in, op.in),
                  "to hold a frame longer than that, cut in what there is and use retime.freeze "
                  "(frame, or last) then clip.trim its tail, or retime.hold with len inside a "
                  "clip");
  return fail("frames {}–{} are outside {} (0–{})", op.in, end, BinName(*s), s->frames);
}

// Appends the picture clip, then the sound clip, over the same range. It checks neither tracks nor
// range and makes no room, so callers settle those first.
void place(Timeline& t, const Source& s, std::string_view media, std::string_view video,
           std::string_view audio, int64_t in, int64_t len, int64_t at) {
  std::string link;
  // The link is made only when both sides are placed; a lone clip keeps an empty one.
  if (!video.empty() && !audio.empty()) link = newID(t, "l");
  auto add = [&](std::string_view track, std::string_view key) {
    Clip c;
    c.id = newID(t, "c");
    c.track = std::string(track);
    c.src = s.id;
    c.media = std::string(key);
    c.at = at;
    c.in = in;
    c.len = len;
    c.link = link;
    t.clips.push_back(std::move(c));
  };
  if (!video.empty()) add(video, media);
  // The sound clip gets an empty media key, whatever version the picture uses.
  if (!audio.empty()) add(audio, "");
}

}  // namespace tulvo::engine
