/*
 * Writes a timeline out as event lines with source and record time codes. EdlText fixes the whole
 * frame rate and the reel of each source, then passes the chosen tracks one by one to List::track,
 * which picks and sorts the clips, works out how neighbours overlap in dissolves and calls
 * List::event for each. The events share one counter and one output string, so numbering runs on
 * across tracks. An event that cannot be timed returns before touching either, which leaves no
 * hole in the numbers.
 */
#include "internal/interchange/edl_write.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include <fmt/format.h>

#include "internal/engine/eval/dissolve.h"
#include "internal/engine/eval/speed.h"
#include "internal/engine/model/clips.h"
#include "internal/interchange/names.h"
#include "internal/interchange/timecode.h"
#include "internal/project/rates.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::interchange {

namespace {

using engine::Clip;

// Frame counts past this no longer hold whole frames as doubles.
constexpr double kMaxFrames = 9007199254740992.0;  // 2^53

// The checks come before the rounding because a value that is not finite, or too large, has no
// whole frame to round to.
std::optional<int64_t> whole(double v) {
  if (!std::isfinite(v) || std::fabs(v) > kMaxFrames) return std::nullopt;
  return textfmt::Round(v);
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// "A2" for the second sound track, "NONE" (with an AUD line) from the
// third on, "A" for the first or an id that is no number; "V" otherwise.
std::string channel(const engine::Track& tr, int64_t& number) {
  number = 0;
  if (tr.kind != "audio") return "V";
  std::string_view rest = tr.id;
  if (rest.starts_with('A')) rest.remove_prefix(1);
  int64_t n = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
  // The whole rest must be a number: "Amusic" or "A3x" falls back to "A" with number left at 0.
  if (ec != std::errc() || end != rest.data() + rest.size() || rest.empty()) return "A";
  number = n;
  if (n == 2) return "A2";
  if (n >= 3) return "NONE";
  return "A";
}

struct List {
  const engine::Sources& sources;
  const engine::Timeline& t;
  int64_t nominal;
  std::map<std::string, std::string> reels;
  int64_t counter = 0;
  std::string out;

  std::string name(const Clip& c) const;
  std::optional<int64_t> sourceTC(const Clip& c, double f) const;
  std::string tc(int64_t f) const { return TC(f, nominal); }
  void track(const engine::Track& tr);
  void event(const std::vector<const Clip*>& clips, const std::vector<engine::Overlap>& handles,
             size_t j, const std::string& ch, int64_t number, bool markers);
};

std::string List::name(const Clip& c) const {
  const engine::Source* s = sources.find(c.src);
  if (!s) return AsciiName(c.src);
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
  // string.
  if (s->imported && !s->original.empty())
    return AsciiName(s->original.substr(s->original.find_last_of('/') + 1));
  return AsciiName(s->name);
}

std::optional<int64_t> List::sourceTC(const Clip& c, double f) const {
  const engine::Source* s = sources.find(c.src);
  if (!s) return whole(f);
  // The source's own time code counts only for the plate of a source with a known original. Other
  // media, such as a proxy, count from 0.
  const bool plate = c.media.empty() || c.media == "plate";
  const double start = !s->original.empty() && plate ? s->tc : 0;
  return SourceTC(nominal, start, s->fps, t.fps, f);
}

bool joined(const engine::Overlap& o) { return o.before + o.after >= 1; }

// Writes clip j from lead frames before its cut to trim frames before its end, where the next
// clip's dissolve takes over. With 5 frames before a cut at 50, the outgoing event ends at record
// 45 and the incoming one starts there.
void List::event(const std::vector<const Clip*>& clips, const std::vector<engine::Overlap>& handles,
                 size_t j, const std::string& ch, int64_t number, bool markers) {
  const Clip& c = *clips[j];
  // Source times run forward even for a reversed clip; the direction shows only in the sign on the
  // M2 line.
  const double speed = std::fabs(engine::Rate(c));
  const int64_t lead = joined(handles[j]) ? handles[j].before : 0;
  const int64_t trim = j + 1 < clips.size() && joined(handles[j + 1]) ? handles[j + 1].before : 0;
  const double kept = static_cast<double>(c.len) - static_cast<double>(trim);
  // Gives the source frame that lies back timeline frames before the clip's in point, or run
  // frames after it, scaled by the speed: 50 frames at speed 2 from 1000 reach 1100. A freeze
  // advances at normal speed, so its event still has a source length equal to its record length.
  const auto src = [&](const Clip& k, double spd, double back,
                       double run) -> std::optional<int64_t> {
    if (k.freeze) return sourceTC(k, static_cast<double>(k.in) + run);
    const auto b = whole(back * spd), r = whole(run * spd);
    if (!b || !r) return std::nullopt;
    return sourceTC(k,
                    static_cast<double>(k.in) - static_cast<double>(*b) + static_cast<double>(*r));
  };
  const auto srcIn = src(c, speed, static_cast<double>(lead), 0);
  const auto srcOut = src(c, speed, 0, kept);
  const double start = static_cast<double>(t.start), at = static_cast<double>(c.at);
  const auto recIn = whole(start + at - static_cast<double>(lead));
  const auto recOut = whole(start + at + kept);
  if (!srcIn || !srcOut || !recIn || !recOut) return;
  const std::string& reel = reels[c.src];
  std::string lines;
  if (!joined(handles[j])) {
    lines += fmt::format("{:03d}  {:<8} {:<5} C        {} {} {} {}\n", counter + 1, reel, ch,
                         tc(*srcIn), tc(*srcOut), tc(*recIn), tc(*recOut));
    lines += "* FROM CLIP NAME: " + name(c) + "\n";
  } else {
    const Clip& p = *clips[j - 1];
    // The outgoing clip's source position where the dissolve starts. It serves as both in and out
    // of a zero-length cut, which shares its event number with the dissolve line.
    const auto cut = src(p, std::fabs(engine::Rate(p)), 0,
                         static_cast<double>(p.len) - static_cast<double>(lead));
    if (!cut) return;
    lines += fmt::format("{:03d}  {:<8} {:<5} C        {} {} {} {}\n", counter + 1, reels[p.src],
                         ch, tc(*cut), tc(*cut), tc(*recIn), tc(*recIn));
    lines += fmt::format("{:03d}  {:<8} {:<5} D {:03d}    {} {} {} {}\n", counter + 1, reel, ch,
                         handles[j].before + handles[j].after, tc(*srcIn), tc(*srcOut), tc(*recIn),
                         tc(*recOut));
    lines += "* FROM CLIP NAME: " + name(p) + "\n";
    lines += "* TO CLIP NAME: " + name(c) + "\n";
    // The outgoing clip plays on through the dissolve at its own speed.
    if (p.freeze)
      lines += fmt::format("M2   {:<8} {}                {}\n", reels[p.src], "000.0", tc(*cut));
    else if (engine::Rate(p) != 1)
      lines += fmt::format("M2   {:<8} {}               {}\n", reels[p.src],
                           M2Speed(static_cast<double>(nominal) * engine::Rate(p)), tc(*cut));
  }
  if (ch == "NONE") lines += fmt::format("AUD  {}\n", number);
  if (c.freeze)
    lines += fmt::format("M2   {:<8} {}                {}\n", reel, "000.0", tc(*srcIn));
  else if (engine::Rate(c) != 1)
    lines += fmt::format("M2   {:<8} {}               {}\n", reel,
                         M2Speed(static_cast<double>(nominal) * engine::Rate(c)), tc(*srcIn));
  if (!c.media.empty() && c.media != "plate") lines += "* VERSION: " + c.media + "\n";
  if (markers)
    for (const auto& m : t.markers) {
      // The end is exclusive, so a marker on a cut goes to the clip that starts there. A marker in
      // a gap is not written.
      if (m.at < c.at || m.at >= engine::End(c)) continue;
      const auto when = whole(start + static_cast<double>(m.at));
      if (!when) continue;
      // The note goes on a line of its own, so that it reads back as the
      // note rather than as the end of the name.
      lines += textfmt::TrimSpace(fmt::format("* LOC: {} {} {}", tc(*when),
                                              m.color.empty() ? "RED" : upper(m.color),
                                              AsciiName(textfmt::TrimSpace(m.name)))) +
               "\n";
      if (const std::string note = AsciiName(textfmt::TrimSpace(m.note)); !note.empty())
        lines += "* NOTE: " + note + "\n";
    }
  lines += "\n";
  ++counter;
  out += lines;
}

void List::track(const engine::Track& tr) {
  int64_t number = 0;
  const std::string ch = channel(tr, number);
  std::vector<const Clip*> clips;
  for (const Clip& c : t.clips)
    if (c.track == tr.id && !c.off && !engine::Made(c)) clips.push_back(&c);
  std::stable_sort(clips.begin(), clips.end(),
                   [](const Clip* a, const Clip* b) { return a->at < b->at; });
  std::vector<engine::Overlap> handles(clips.size());
  // Only clips that touch can dissolve. The first clip has no neighbour before it, so event()
  // reads clips[j - 1] from the second clip on.
  for (size_t j = 1; j < clips.size(); ++j)
    if (clips[j]->dissolve > 0 && engine::End(*clips[j - 1]) == clips[j]->at)
      handles[j] = engine::OverlapIn(t, sources, clips[j - 1], *clips[j]);
  for (size_t j = 0; j < clips.size(); ++j) event(clips, handles, j, ch, number, tr.id == "V1");
}

}  // namespace

// Converts f to the source's rate, adds the start in source frames, then rescales to the nominal
// rate. Frame 100 at 25 on a 50 fps source starting at 3600 seconds: 200 + 180000 = 180200, times
// 25 / 50 is 90100, or 01:00:04:00. A source rate that is zero, negative or not a number gives way
// to the timeline's.
std::optional<int64_t> SourceTC(int64_t nominal, double start, double srcFps, double timelineFps,
                                double f) {
  const double rate = srcFps > 0 ? srcFps : timelineFps;
  if (timelineFps > 0 && std::fabs(timelineFps - rate) >= 0.001)
    f = f * project::ExactRate(rate) / project::ExactRate(timelineFps);
  const auto first = whole(start * project::ExactRate(rate));
  if (!first) return std::nullopt;
  double sum = f + static_cast<double>(*first);
  const int64_t sn = std::isfinite(rate) ? textfmt::Round(rate) : 0;
  if (sn > 0 && sn != nominal) sum = sum * static_cast<double>(nominal) / static_cast<double>(sn);
  return whole(sum);
}

// The sign is written apart from the padding, because a width of 5 that included it would turn -24
// into "-24.0" instead of "-024.0".
std::string M2Speed(double fps) {
  if (fps < 0) return "-" + fmt::format("{:05.1f}", -fps);
  return fmt::format("{:05.1f}", fps);
}

std::map<std::string, std::string> Reels(std::vector<std::string> ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::map<std::string, std::string> out;
  std::set<std::string, std::less<>> taken;
  for (const std::string& id : ids) {
    std::string base = ReelOf(id);
    if (base.empty()) base = "AX";
    std::string reel = base;
    for (int64_t n = 2; taken.contains(reel); ++n) {
      const std::string digits = std::to_string(n);
      // The digits take the place of the last characters when the name is full: ABCDEFGH becomes
      // ABCDEFG2, and later ABCDEF10.
      reel = base.substr(0, std::min(base.size(), 8 - digits.size())) + digits;
    }
    taken.insert(reel);
    out[id] = reel;
  }
  return out;
}

std::string EdlText(const engine::Sources& sources, const engine::Timeline& t,
                    std::string_view track) {
  const int64_t nominal =
      std::isfinite(t.fps) && t.fps > 0 && t.fps < kMaxFrames ? textfmt::nominal(t.fps) : 0;
  std::vector<std::string> ids;
  // Every clip counts, also those on tracks not listed, so a source keeps its reel whichever track
  // is written.
  for (const Clip& c : t.clips) ids.push_back(c.src);
  List list{sources, t, nominal, Reels(std::move(ids))};
  list.out = "TITLE: " + upper(AsciiName(t.name));
  if (!track.empty()) list.out += " " + std::string(track);
  list.out += "\nFCM: NON-DROP FRAME\n\n";
  for (const auto& tr : t.tracks)
    if (track.empty() ? tr.id == "V1" || tr.kind == "audio" : tr.id == track) list.track(tr);
  // A member is not moved by a plain return, so the move is spelled out to avoid a copy.
  return std::move(list.out);
}

}  // namespace tulvo::interchange
