#include "internal/interchange/fcpxml_keys.h"

#include <algorithm>

#include <fmt/format.h>

#include "internal/engine/eval/speed.h"
#include "internal/interchange/fcpxml_text.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::interchange {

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

std::string FCPTimeMap(const engine::Clip& c, const Seconds& media, int indent, double rate) {
  const auto speed = c.anim.find("speed");
  const bool keyed = speed != c.anim.end() && !speed->second.empty();
  if (!c.freeze && !keyed && engine::Rate(c) == 1) return "";
  std::vector<int64_t> points;
  if (c.freeze || !keyed) {
    points.push_back(0);
  } else {
    for (int64_t f = 0; f < c.len - 1; f += 12) points.push_back(f);
    for (const engine::Key& k : speed->second)
      if (k.f > 0 && k.f < c.len - 1) points.push_back(k.f);
    std::sort(points.begin(), points.end());
  }
  points.push_back(c.len);
  const std::string in(static_cast<size_t>(indent), ' ');
  std::string out = in + "  <timeMap>\n";
  for (size_t i = 0; i < points.size(); ++i) {
    const int64_t f = points[i];
    if (i > 0 && f == points[i - 1]) continue;
    const double src = c.freeze ? static_cast<double>(c.in) : engine::SrcFrame(c, f);
    out += fmt::format("{}    <timept time=\"{}\" value=\"{}\" interp=\"linear\"/>\n", in,
                       Rational(f, rate), Rational(media + SecondsOf(textfmt::Round(src), rate)));
  }
  out += in + "  </timeMap>\n";
  return out;
}

}  // namespace tulvo::interchange
