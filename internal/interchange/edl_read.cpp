#include "internal/interchange/edl_read.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "internal/engine/model/frames.h"
#include "internal/project/timecode.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::interchange {

namespace {

// Byte by byte, so that a name in any encoding is kept as it stands.
RE2::Options latin1() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  return o;
}

#define TC_ R"((\d\d:\d\d:\d\d[:;]\d\d))"
const RE2 kEvent(
    R"(^(\d{3,6})\s+(\S+)\s+(V|A\d*|AA|B|A\d*V|AA/V|NONE)\s+(C|D|W\d+)\s*(\d+)?\s+)" TC_
    R"(\s+)" TC_ R"(\s+)" TC_ R"(\s+)" TC_,
    latin1());
const RE2 kAud(R"((?i)^AUD\s+(\d+)(?:\s+(\d+))?)", latin1());
const RE2 kSpeed(R"((?i)^M2\s+(\S+)\s+([+-]?\d+(?:\.\d+)?)(?:\s+)" TC_ R"()?)", latin1());
const RE2 kTitle(R"((?i)^TITLE:\s*(.*)$)", latin1());
const RE2 kFCM(R"((?i)^FCM:\s*(.*)$)", latin1());
const RE2 kFrom(R"((?i)^\*\s*FROM CLIP NAME:\s*(.*)$)", latin1());
const RE2 kTo(R"((?i)^\*\s*TO CLIP NAME:\s*(.*)$)", latin1());
const RE2 kLoc(R"((?i)^\*\s*LOC:\s*)" TC_ R"(\s+(\S+)\s*(.*)$)", latin1());
const RE2 kNote(R"((?i)^\*\s*NOTE:\s*(.*)$)", latin1());
#undef TC_

// A whole number of the text, 0 when it does not read.
int64_t number(std::string_view s) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size() && !s.empty() ? v : 0;
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

struct Reader {
  double rate;
  int64_t nominal;
  bool drop = false;
  std::vector<size_t> last;  // the clips of the last event that made clips
  std::optional<int64_t> firstIn;
  std::string outReel;  // the outgoing clip of the dissolve being read, and its cut
  int64_t outTc = 0;
  Xtimeline x;
  bool afterMarker = false;  // the line before was a marker's, which a note line may follow
  int64_t lineNo = 0;
  bool eventRefused = false;

  void refuse(std::string name, std::string why, Left kind = Left::other) {
    x.refused.push_back({std::move(name), std::move(why), kind});
  }
  std::string noTime(const std::string& tc) const {
    return fmt::format("its time code {} is no time at {} frames a second", tc, nominal);
  }

  int64_t frames(const std::string& tc) const {
    return project::TCFrames(tc, drop, rate).value_or(0);
  }
  // Whether HH:MM:SS:FF names a time at the list's rate: minutes and
  // seconds below 60, frames below the rate.
  bool possible(const std::string& tc) const {
    return number(tc.substr(3, 2)) < 60 && number(tc.substr(6, 2)) < 60 &&
           number(tc.substr(9, 2)) < nominal;
  }
  void line(const std::string& s);
  void event(const std::string& reel, const std::string& ch, const std::string& how,
             const std::string& length, int64_t srcIn, int64_t recIn, int64_t recOut);
};

void Reader::event(const std::string& reel, const std::string& ch, const std::string& how,
                   const std::string& length, int64_t srcIn, int64_t recIn, int64_t recOut) {
  if (!firstIn || recIn < *firstIn) firstIn = recIn;
  const std::string r = upper(reel);
  if (how != "D") outReel.clear();
  if (recOut <= recIn && r != "BL" && r != "BLACK") {
    outReel = r;
    outTc = srcIn;
  }
  if (r == "BL" || r == "BLACK" || recOut <= recIn) return;
  last.clear();
  Xclip c;
  c.Name = c.Reel = reel;
  c.tc = srcIn;
  c.tcNom = nominal;
  c.From = static_cast<double>(srcIn) / rate;
  c.At = recIn;
  c.Len = recOut - recIn;
  if (how == "D" && !length.empty()) c.Dissolve = number(length);
  if (how.starts_with('W')) refuse(reel, "its wipe " + how + " is read as a cut", Left::note);
  auto add = [&](bool video, int64_t track) {
    Xclip k = c;
    k.Video = video;
    k.Track = track;
    last.push_back(x.Clips.size());
    x.Clips.push_back(std::move(k));
  };
  if (ch.find('V') != ch.npos || ch == "B") add(true, 1);
  if (ch == "NONE") add(false, -1);
  if (ch.starts_with('A') || ch == "B") {
    std::string_view n = ch;
    if (n.starts_with('A')) n.remove_prefix(1);
    if (n.ends_with('V')) n.remove_suffix(1);
    const int64_t track = number(n);
    add(false, track > 0 ? track : 1);
  }
}

void Reader::line(const std::string& s) {
  std::string a, b, c, d, e, f, g, h, i;
  const bool note = afterMarker;
  afterMarker = false;
  if (note && RE2::PartialMatch(s, kNote, &a)) {
    x.markers.back().note = textfmt::TrimSpace(a);
  } else if (RE2::PartialMatch(s, kTitle, &a)) {
    x.Name = textfmt::TrimSpace(a);
  } else if (RE2::PartialMatch(s, kFCM, &a)) {
    drop = upper(a).find("NON") == std::string::npos;
  } else if (RE2::PartialMatch(s, kFrom, &a) || RE2::PartialMatch(s, kTo, &a)) {
    for (size_t k : last) x.Clips[k].Name = textfmt::TrimSpace(a);
  } else if (RE2::PartialMatch(s, kLoc, &a, &b, &c)) {
    if (!possible(a)) return refuse(textfmt::TrimSpace(c), noTime(a));
    engine::Marker m;
    m.at = frames(a);
    m.color = textfmt::Lower(b);
    m.name = textfmt::TrimSpace(c);
    x.markers.push_back(std::move(m));
    afterMarker = true;
  } else if (RE2::PartialMatch(s, kAud, &a, &b)) {
    if (last.empty())
      return refuse("", "its sound channels " + std::string(textfmt::TrimSpace(s.substr(3))) +
                            " follow no event");
    const Xclip first = x.Clips[last.front()];
    auto copy = [&](int64_t track) {
      Xclip k = first;
      k.Track = track;
      x.Clips.push_back(std::move(k));
    };
    if (first.Track == -1)
      x.Clips[last.front()].Track = number(a);
    else
      copy(number(a));
    if (!b.empty()) copy(number(b));
  } else if (RE2::PartialMatch(s, kSpeed, &a, &b, &c)) {
    std::string_view text = b;
    if (text.starts_with('+')) text.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // A speed past what a double holds says nothing usable.
    if (ec == std::errc::result_out_of_range)
      return refuse(a, "its speed " + b + " is no speed a clip can play at");
    if (ec != std::errc() || end != text.data() + text.size()) v = 0;
    // A dissolve's line for its outgoing clip, which its own event set.
    // Only the first such line is the outgoing clip's: the incoming clip's
    // own may match it too when both play one reel on from the cut.
    if (!outReel.empty() && upper(a) == outReel && (c.empty() || frames(c) == outTc)) {
      outReel.clear();
      return;
    }
    if (last.empty()) return refuse(a, "its speed " + b + " follows no event");
    for (size_t k : last) {
      if (v == 0) {
        x.Clips[k].freeze = true;
      } else if (const double speed = v / static_cast<double>(nominal);
                 std::fabs(speed - 1) > 1e-9) {
        x.Clips[k].speed = speed;
      }
    }
  } else if (RE2::PartialMatch(s, kEvent, &a, &b, &c, &d, &e, &f, &g, &h, &i)) {
    for (const std::string* tc : {&f, &g, &h, &i})
      if (!possible(*tc)) {
        last.clear();
        eventRefused = true;
        return refuse(b, noTime(*tc), Left::clip);
      }
    event(b, c, d, e, frames(f), frames(h), frames(i));
  } else if (!s.empty() && !s.starts_with('*')) {
    // A key, a split or a line of another kind: what it says is not read.
    refuse(fmt::format("line {}", lineNo), "it is not a line this reader knows: " + s);
  }
}

}  // namespace

errs::Result<Xtimeline> readEDL(std::string_view text, double rate) {
  if (!(rate > 0) || !std::isfinite(rate)) rate = 24;
  // A rate below a half would count no frames to the second.
  Reader r{rate, std::max<int64_t>(textfmt::Round(rate), 1)};
  r.x.Fps = rate;
  r.x.keepTracks = true;
  std::string all(text);
  std::erase(all, '\r');
  for (size_t pos = 0; pos <= all.size();) {
    size_t end = all.find('\n', pos);
    if (end == all.npos) end = all.size();
    ++r.lineNo;
    r.line(textfmt::TrimSpace(std::string_view(all).substr(pos, end - pos)));
    pos = end + 1;
  }
  // Events it refused are said by name, not as no events at all.
  if (r.x.Clips.empty() && !r.eventRefused) return errs::Error("there are no events in this EDL");
  std::erase_if(r.x.Clips, [&](const Xclip& c) {
    if (c.Video || c.Track > 0) return false;
    r.refuse(c.Name,
             c.Track < 0 ? "its sound channel NONE is given no track by an AUD line"
                         : "its sound channel 0 is no track",
             Left::clip);
    return true;
  });
  auto& clips = r.x.Clips;
  for (size_t i = 0; i < clips.size(); ++i) {
    if (clips[i].Dissolve <= 0) continue;
    bool from = false, before = false;  // a clip it dissolves from; any clip before it
    for (size_t k = 0; k < clips.size(); ++k) {
      if (k == i || clips[k].Video != clips[i].Video || clips[k].Track != clips[i].Track) continue;
      const int64_t end = engine::plus(clips[k].At, clips[k].Len);
      before = before || end <= clips[i].At;
      if (end == clips[i].At && !from) {
        clips[k].Len = engine::plus(clips[k].Len, clips[i].Dissolve);
        clips[k].under = clips[i].Dissolve;
        from = true;
      }
    }
    if (!from) {
      // From black or a gap: no clip to dissolve from, so the clip keeps
      // its head rather than giving half the dissolve to nothing.
      r.refuse(clips[i].Name, std::string(before ? kTransitionFromGap : kTransitionAtStart));
      clips[i].Dissolve = 0;
      continue;
    }
    clips[i].lead = clips[i].Dissolve / 2;
  }
  const int64_t first = r.firstIn.value_or(0);
  for (auto& c : clips) c.At -= first;
  for (auto& m : r.x.markers) m.at -= first;
  r.x.start = static_cast<double>(first) / rate;
  r.x.hasStart = true;
  return std::move(r.x);
}

}  // namespace tulvo::interchange
