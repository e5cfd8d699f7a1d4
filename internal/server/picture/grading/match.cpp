/*
 * Draws a clip and a reference each alone on a copy of the timeline, measures three percentiles
 * per channel on both frames, and solves for the lift, gamma and gain that carry one set to the
 * other. RunMatch ties the steps together and lands the result as one edit that appends a node
 * labelled "match". An earlier node of that label is dropped before measuring, so matching again
 * starts from the clip's own look and doesn't pile up.
 */
#include "internal/server/picture/grading/match.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/engine/model/clips.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/session/engine.h"
#include "internal/server/oprun/edit.h"
#include "internal/server/picture/comp.h"
#include "internal/server/picture/grading/stills.h"

namespace tulvo::grading {

using nlohmann::json;

namespace {

constexpr int64_t kLongestSide = 960;
// Both the label given to the new node and the mark by which an older one is found and removed, so
// any node with this label is replaced.
constexpr const char* kMatch = "match";

// Four decimals, halves away from zero, and never -0.
double rounded4(double v) { return std::round(v * 1e4) / 1e4 + 0.0; }

json measures(const std::array<Spread, 3>& s) {
  json out = json::object();
  const char* names[] = {"r", "g", "b"};
  for (int k = 0; k < 3; ++k) out[names[k]] = {s[k].lo, s[k].mid, s[k].hi};
  return out;
}

}  // namespace

// A size within the limit is returned as it is, odd or not. Above it, half the side is rounded and
// then doubled, which makes it even: 1999x1001 gives 480 and 240 as halves, so 960x480.
AloneSize aloneSize(int64_t w, int64_t h) {
  const int64_t longer = std::max(w, h);
  if (longer <= kLongestSide) return {int(w), int(h)};
  auto side = [&](int64_t v) {
    const double half = std::round(double(v) * double(kLongestSide / 2) / double(longer));
    // A very thin picture would round to 0: for 2000x1 the half is 0.24, so the side is raised to
    // 2.
    return std::max(2, 2 * int(half));
  };
  return {side(w), side(h)};
}

errs::Result<std::vector<float>> alone(const server::Server& s, std::stop_token stop,
                                       const engine::Timeline& t, int64_t frame,
                                       const engine::Clip& clip) {
  engine::Timeline copy = engine::Clone(t);
  engine::Clip only = clip;
  // A clip that is switched off is still drawn, so it can be matched or serve as the reference.
  only.off = false;
  copy.clips = jsonform::SharedList<engine::Clip>{std::move(only)};
  const AloneSize size = aloneSize(t.w, t.h);
  picture::CompOpts o;
  o.W = size.w;
  o.H = size.h;
  o.FPS = t.fps;
  o.Dir = s.Dir();
  o.Full = true;
  o.Deep = true;
  auto comp = picture::NewComp(
      s, s.Engine(), std::make_shared<const engine::Timeline>(std::move(copy)), std::move(o));
  auto drawn = comp->Frame(stop, frame);
  if (!drawn) return drawn.error();
  // The pixels are copied out before the compositor is closed.
  std::vector<float> rgb(drawn->begin(), drawn->end());
  comp->Close();
  return rgb;
}

Spread spread(const std::vector<float>& rgb, int channel) {
  std::vector<float> values;
  values.reserve(rgb.size() / 9 + 1);
  // Nine floats are three pixels of three channels, so this reads one channel of every third
  // pixel.
  for (std::size_t i = std::size_t(channel); i < rgb.size(); i += 9) values.push_back(rgb[i]);
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  // Picks the nearest value in the sorted list and doesn't interpolate: with 101 values, 0.02 ·
  // 100 + 0.5 is 2.5, so index 2.
  auto at = [&](double p) {
    return double(values[std::min(std::size_t(std::floor(p * double(n - 1) + 0.5)), n - 1)]);
  };
  return {at(0.02), at(0.5), at(0.98)};
}

// Each gamma from -0.6 to 2 in hundredths lands lo and hi exactly; the one
// whose middle lands nearest wins, the smallest among equals.
Wheels fitWheels(const Spread& clip, const Spread& ref) {
  bool found = false;
  double bestErr = 0;
  Wheels best;
  // Counting in whole steps keeps the hundredths from drifting; step 60 is gamma 0.
  for (int step = 0; step <= 260; ++step) {
    const double gamma = double(step - 60) / 100;
    const double e = 1 + gamma;
    const double a = std::pow(std::max(ref.lo, 0.0), e);
    const double b = std::pow(std::max(ref.hi, 0.0), e);
    // A flat channel has no range to stretch, and the division below would blow up. Every step is
    // skipped, so the result is all zeros.
    if (clip.hi - clip.lo < 0.0001) continue;
    const double slope = (b - a) / (clip.hi - clip.lo);
    const double lift = a - clip.lo * slope;
    // Keeps 1 - lift above 0.05, so the division below can't come near zero.
    if (lift <= -1 || lift >= 0.95) continue;
    // Inverts slope = (1 + gain) · (1 - lift). At gamma 0, taking 0.1 and 0.9 to 0.05 and 0.7
    // gives slope 0.65 / 0.8 = 0.8125, lift 0.05 - 0.08125 = -0.03125 and gain 0.8125 / 1.03125 -
    // 1, about -0.212.
    const double gain = slope / (1 - lift) - 1;
    if (gain < -1 || gain > 4) continue;
    const double err = std::abs(std::pow(std::max(clip.mid * slope + lift, 0.0), 1 / e) - ref.mid);
    if (found && err >= bestErr) continue;
    found = true;
    bestErr = err;
    best = {lift, gamma, gain};
  }
  if (!found) return {};
  return {rounded4(best.lift), rounded4(best.gamma), rounded4(best.gain)};
}

std::string matchLabel(const engine::Sources& sources, const engine::Clip& clip,
                       const engine::Clip& reference) {
  return "Match " + engine::ClipName(sources, clip) + " to " + engine::ClipName(sources, reference);
}

errs::Result<server::OpOut> RunMatch(server::OpCall& c) {
  auto view = c.View();
  if (!view) return view.error();
  const engine::Timeline& t = *view->timeline;
  auto clip = c.ClipNamed(t, c.Str("clip"));
  if (!clip) return clip.error();
  auto ref = c.ClipNamed(t, c.Str("to"));
  if (!ref) return ref.error();
  const engine::Clip& cl = **clip;
  const engine::Clip& reference = **ref;
  // Without the argument the middle frame is measured: a clip at 20 with length 20 gives frame 30.
  const int64_t at = c.Int("at", cl.at + cl.len / 2);
  const int64_t toAt = c.Int("to_at", reference.at + reference.len / 2);

  // Works on a copy, whose remaining nodes are both what gets measured and what is written back
  // below.
  engine::Clip measured = cl;
  auto& kept = measured.secondaries;
  kept.erase(std::remove_if(kept.begin(), kept.end(),
                            [](const engine::Secondary& n) { return n.label == kMatch; }),
             kept.end());
  auto was = alone(c.Srv, {}, t, at, measured);
  if (!was) return was.error();
  auto to = alone(c.Srv, {}, t, toAt, reference);
  if (!to) return to.error();

  engine::Secondary node;
  node.label = kMatch;
  std::array<Spread, 3> wasSpread, toSpread;
  for (int k = 0; k < 3; ++k) {
    wasSpread[k] = spread(*was, k);
    toSpread[k] = spread(*to, k);
    const Wheels w = fitWheels(wasSpread[k], toSpread[k]);
    node.grade.lift[k] = w.lift;
    node.grade.gamma[k] = w.gamma;
    node.grade.gain[k] = w.gain;
  }
  std::vector<engine::Secondary> nodes = measured.secondaries;
  nodes.push_back(node);
  // The primary grade is node 1, so the count of nodes plus one is the number of the last.
  const int64_t number = int64_t(nodes.size()) + 1;

  auto e = c.Srv.Engine();
  const engine::Sources sources = e ? e->Src() : engine::Sources();
  // The primary grade is passed back as it was, because the op sets the grade and the nodes
  // together.
  auto landed = oprun::RunEdit(c.Srv, c.Ctx, c.Tl, {gradeSet(cl.id, cl.grade.get(), nodes)},
                               matchLabel(sources, cl, reference), "", false, {}, 0);
  if (!landed) return landed.error();

  server::OpOut out;
  out.Result = {{"edit", server::toJSON(*landed)}, {"node", number},
                {"lift", node.grade.lift},         {"gamma", node.grade.gamma},
                {"gain", node.grade.gain},         {"was", measures(wasSpread)},
                {"reference", measures(toSpread)}};
  out.Note = fmt::format(
      "node {} (match) takes each channel's 2nd, 50th and 98th percentiles to the reference's",
      number);
  return out;
}

}  // namespace tulvo::grading
