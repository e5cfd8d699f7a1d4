/*
 * Writes keyframed params and timeMaps as FCPXML text at a given indent. For a retimed clip,
 * FCPTimeMap chooses the clip frames that get a point, then writes each with its local time and
 * the media time shown there. Local time begins at FCPMappedStart, so the element itself needs
 * that same value as its start for the points to line up.
 */
#include "internal/interchange/fcpxml_keys.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "internal/engine/eval/speed.h"
#include "internal/interchange/fcpxml_text.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::interchange {

// Null lists are allowed and add nothing, so a caller can pass a parameter that has no keys.
std::vector<int64_t> MergedFrames(const std::vector<const std::vector<engine::Key>*>& lists) {
  std::vector<int64_t> frames;
  for (const auto* keys : lists)
    if (keys)
      for (const engine::Key& k : *keys) frames.push_back(k.f);
  std::sort(frames.begin(), frames.end());
  frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
  return frames;
}

std::string FCPKeys2(std::string_view name, const std::vector<int64_t>& frames,
                     const std::function<std::string(int64_t)>& valueOf,
                     const std::function<std::string(int64_t)>& timeOf, int indent) {
  const std::string in(static_cast<size_t>(indent), ' ');
  std::string out = fmt::format("{}<param name=\"{}\">\n{}  <keyframeAnimation>\n", in, name, in);
  for (int64_t f : frames)
    out += fmt::format("{}    <keyframe time=\"{}\" value=\"{}\"/>\n", in, timeOf(f), valueOf(f));
  out += fmt::format("{}  </keyframeAnimation>\n{}</param>\n", in, in);
  return out;
}

bool FCPRetimed(const engine::Clip& c) {
  const auto speed = c.anim.find("speed");
  return c.freeze || (speed != c.anim.end() && !speed->second.empty()) || engine::Rate(c) != 1;
}

namespace {

// The media frame seen at clip frame f, which may be negative inside the head; a frozen clip shows
// its in point throughout.
int64_t shown(const engine::Clip& c, int64_t f) {
  return c.freeze ? c.in : textfmt::Round(engine::SrcFrame(c, static_cast<double>(f)));
}

// The fewest frames over which the speed moves the media by whole frames,
// so that points that many frames apart keep the slope exact.
int64_t wholeStep(double rate) {
  // A rate of 1.5 gives 2, since 2 frames move the media by 3. When no step up to 1000 fits, 1 is
  // used and the slope is only close.
  for (int64_t q = 1; q <= 1000; ++q) {
    const double v = rate * static_cast<double>(q);
    if (std::fabs(v - std::round(v)) < 1e-9) return q;
  }
  return 1;
}

// For n of 0 or more: 13 in steps of 5 gives 15, and 0 stays 0.
int64_t roundUp(int64_t n, int64_t q) { return (n + q - 1) / q * q; }

}  // namespace

Seconds FCPMappedStart(const engine::Clip& c, const Seconds& media, int64_t head, double rate) {
  return media + SecondsOf(shown(c, -head), rate);
}

std::string FCPTimeMap(const engine::Clip& c, const Seconds& media, int64_t head, int64_t tail,
                       int64_t mediaLen, int indent, double rate) {
  if (!FCPRetimed(c)) return "";
  const Seconds start = FCPMappedStart(c, media, head, rate);
  const auto speed = c.anim.find("speed");
  const bool keyed = !c.freeze && speed != c.anim.end() && !speed->second.empty();
  const int64_t end = c.len + tail;
  std::vector<int64_t> points;
  if (c.freeze) {
    points = {-head, end};
  } else if (!keyed) {
    // A steady speed needs two points; they lie where the media time is a
    // whole frame, at or past the element's ends.
    const int64_t q = wholeStep(engine::Rate(c));
    // Past an end only while the point stays in the element's local time
    // and in the media; else the element's own end.
    const auto fits = [&](int64_t f) {
      const int64_t v = shown(c, f);
      return v >= 0 && v <= mediaLen && (start + SecondsOf(f + head, rate)).n >= 0;
    };
    // At speed 1.5 with a head of 5 the step is 2, so the first point goes to -6, one frame before
    // the element starts.
    int64_t first = -roundUp(head, q);
    if (!fits(first)) first = -head;
    int64_t last = std::max(q, roundUp(end, q));
    if (!fits(last)) last = end;
    points = {first, last};
  } else {
    if (head > 0) points.push_back(-head);
    // A ramp is drawn as straight pieces of at most 12 frames. Frames from c.len - 1 on are left
    // out, as the end point at c.len follows by itself; a length of 30 gives 0, 12, 24 and 30.
    for (int64_t f = 0; f < c.len - 1; f += 12) points.push_back(f);
    for (const engine::Key& k : speed->second)
      if (k.f > 0 && k.f < c.len - 1) points.push_back(k.f);
    std::sort(points.begin(), points.end());
    points.push_back(c.len);
    if (tail > 0) points.push_back(end);
  }
  const std::string in(static_cast<size_t>(indent), ' ');
  std::string out = in + "  <timeMap>\n";
  for (size_t i = 0; i < points.size(); ++i) {
    const int64_t f = points[i];
    // A speed key on a multiple of 12 is in the sorted list twice; a second point at the same time
    // is skipped.
    if (i > 0 && f == points[i - 1]) continue;
    out += fmt::format("{}    <timept time=\"{}\" value=\"{}\" interp=\"linear\"/>\n", in,
                       Rational(start + SecondsOf(f + head, rate)),
                       Rational(media + SecondsOf(shown(c, f), rate)));
  }
  out += in + "  </timeMap>\n";
  return out;
}

}  // namespace tulvo::interchange
