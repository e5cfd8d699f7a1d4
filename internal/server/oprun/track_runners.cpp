/*
 * Answers the ops that read motion out of a source, giving a path the caller can hand to a later
 * track op. Each runner finds the source, takes its frame rate, posts a progress line, runs the
 * reading and wraps the points as JSON with a note on how to read them. Nothing is landed on a
 * timeline here. A failed lookup or reading goes back as the op's error.
 */
#include "internal/server/oprun/track_runners.h"

#include <algorithm>
#include <stop_token>

#include <nlohmann/json.hpp>

#include "internal/jsonform/record.h"
#include "internal/server/oprun/progress.h"
#include "internal/server/oprun/stabiliser.h"
#include "internal/server/oprun/tracker.h"
#include "internal/server/picture/finish/subject_read.h"

namespace tulvo::oprun {

using nlohmann::json;
using server::OpCall;
using server::OpOut;

namespace {

// Every entry a number; one of another kind counts as 0.
std::vector<double> numbers(const OpCall& c, std::string_view key) {
  // Entries are replaced rather than dropped because trackRead takes corners only when there are
  // exactly eight. A missing key or a value that is not an array gives an empty list, and the
  // region then comes from x, y, w and h.
  std::vector<double> out;
  auto it = c.Args.find(key);
  if (it == c.Args.end() || !it->second.is_array()) return out;
  for (const json& v : it->second) out.push_back(v.is_number() ? v.get<double>() : 0);
  return out;
}

// The reads run to their end once started: the caller's turn ending does
// not stop them, their own time limits do.
errs::Result<OpOut> runTrackRegion(OpCall& c) {
  auto src = c.Source(true);
  if (!src) return src.error();
  TrackAsk ask;
  ask.Src = (*src)->id;
  ask.Mode = c.Str("mode");
  ask.From = c.Int("from", 0);
  ask.To = c.Int("to", 0);
  // Without at, the track starts at from and needs no backward pass.
  ask.At = c.Int("at", ask.From);
  ask.X = c.Num("x", 0);
  ask.Y = c.Num("y", 0);
  ask.W = c.Num("w", 0);
  ask.H = c.Num("h", 0);
  ask.Corners = numbers(c, "corners");
  ask.FPS = c.Fps(src->get());
  progressLine(c, "Tracking in " + ask.Src);
  // A default stop_token has no stop source behind it, so it can never ask for a stop.
  auto path = trackRead(c.Srv, std::stop_token(), ask);
  if (!path) return path.error();
  // The tracker sets the confidence to exactly 0 on a frame where no motion could be fitted, so
  // comparing with zero is exact here.
  const auto lost =
      std::count_if(path->begin(), path->end(), [](const auto& p) { return p.conf == 0; });
  OpOut out;
  out.Result = {
      {"src", ask.Src}, {"path", json::parse(jsonform::toJSON(*path))}, {"lost", int64_t(lost)}};
  out.Note =
      "x and y are the region's middle, -0.5 to 0.5 across the source picture; s and rot its "
      "size and turn against frame at; corners 0 to 1. Pass path to track.apply.";
  return out;
}

errs::Result<OpOut> runTrackShake(OpCall& c) {
  auto src = c.Source(true);
  if (!src) return src.error();
  const std::string id = (*src)->id;
  const double fps = c.Fps(src->get());
  progressLine(c, "Reading the shake in " + id);
  // Smooth falls back to 1 when the caller leaves it out.
  auto path = stabilizeRead(c.Srv, std::stop_token(), id, c.Int("from", 0), c.Int("to", 0), fps,
                            c.Num("smooth", 1));
  if (!path) return path.error();
  OpOut out;
  out.Result = {{"src", id}, {"path", json::parse(jsonform::toJSON(*path))}};
  out.Note = "Pass path to track.stabilize.";
  return out;
}

// The share of points seen, cut toward zero at two decimals.
double seenShare(const std::vector<render::SubjPoint>& points) {
  // The division is done in whole numbers before going back to double: 2 seen of 3 gives 200 / 3 =
  // 66, so 0.66 and not 0.67.
  const int64_t seen = std::count_if(points.begin(), points.end(),
                                     [](const render::SubjPoint& p) { return p.Seen > 0; });
  // An empty list divides by 1 and gives a share of 0 instead of dividing by zero.
  const int64_t of = points.size() < 2 ? 1 : int64_t(points.size());
  return double(100 * seen / of) / 100;
}

errs::Result<OpOut> runTrackSubject(OpCall& c) {
  auto src = c.Source(true);
  if (!src) return src.error();
  const std::string id = (*src)->id;
  const double fps = c.Fps(src->get());
  progressLine(c, "Finding the subject in " + id);
  auto points =
      finish::SubjectRead(c.Srv, id, c.Int("from", 0), c.Int("to", 0), c.Str("color"), fps);
  if (!points) return points.error();
  json path = json::array();
  for (const render::SubjPoint& p : *points)
    path.push_back(
        {{"in", p.In}, {"x", p.X}, {"y", p.Y}, {"w", p.W}, {"h", p.H}, {"seen", p.Seen}});
  OpOut out;
  // The share is counted from the points themselves, so moving the JSON path away in the same
  // expression does not affect it.
  out.Result = {{"src", id}, {"path", std::move(path)}, {"seen", seenShare(*points)}};
  out.Note =
      "x and y are the subject's middle, -0.5 to 0.5 across the source picture; seen is 0 where "
      "it was filled in. A reading, not a fact: check a few frames. Pass path to track.follow.";
  return out;
}

}  // namespace

std::map<std::string, server::OpRunner, std::less<>> trackRunners() {
  return {{"track.region", runTrackRegion},
          {"track.shake", runTrackShake},
          {"track.subject", runTrackSubject}};
}

}  // namespace tulvo::oprun
