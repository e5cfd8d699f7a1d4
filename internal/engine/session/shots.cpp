// The described shots of a source: each checked on its own before the
// lock, then checked against the source and stored under it.
#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <utility>

#include "internal/engine/session/engine.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {
namespace {

constexpr size_t kMostFaces = 12;
// Boxes may overshoot the picture by this much, as detectors round.
constexpr double kBoxSlack = 1.0001;

errs::Error refused(std::string msg) { return errs::Error(errs::Kind::invalid, std::move(msg)); }

// Written so that a NaN fails too.
bool boxFits(const Box& b) {
  return b.w > 0 && b.h > 0 && b.x >= 0 && b.y >= 0 && b.x + b.w <= kBoxSlack &&
         b.y + b.h <= kBoxSlack;
}

// The first failing shot's refusal; the texts of those that pass trimmed.
errs::Status checkShots(std::vector<Shot>& shots) {
  for (size_t i = 0; i < shots.size(); ++i) {
    Shot& s = shots[i];
    const size_t n = i + 1;
    std::string text = textfmt::TrimSpace(s.text);
    if (text.empty()) return refused(fmt::format("shot {} needs its words", n));
    if (s.to < s.from || s.from < 0) return refused(fmt::format("shot {}: to comes after from", n));
    if (s.faces.size() > kMostFaces)
      return refused(fmt::format("shot {}: at most {} faces", n, kMostFaces));
    for (size_t f = 0; f < s.faces.size(); ++f)
      if (!boxFits(s.faces[f]))
        return refused(fmt::format(
            "shot {} face {}: a box is x, y, w, h, each 0 to 1 of the picture", n, f + 1));
    s.text = std::move(text);
  }
  return {};
}

}  // namespace

errs::Result<Source> Engine::SetShots(const std::string& id, std::vector<Shot> shots, bool add) {
  if (auto st = checkShots(shots); !st) return st.error();
  std::lock_guard lock(mu_);
  return record_.setShots(id, std::move(shots), add);
}

errs::Result<Source> ProjectRecord::setShots(const std::string& id, std::vector<Shot> shots,
                                             bool add) {
  auto next = std::make_shared<engine::Project>(*project_);
  auto it = std::find_if(next->sources.begin(), next->sources.end(),
                         [&](const Source& s) { return s.id == id; });
  if (it == next->sources.end())
    return errs::Error(errs::Kind::notFound, fmt::format("no source {}", id));
  Source& src = *it;
  if (src.frames > 0 && !src.still)
    for (const Shot& s : shots)
      if (s.from >= src.frames)
        return refused(fmt::format("{} has {} frames: a shot from {} is past its end", id,
                                   src.frames, s.from));
  if (add) {
    // A new shot over exactly the stretch of a stored one takes its place.
    std::vector<Shot> merged;
    for (const Shot& old : src.shots)
      if (std::none_of(shots.begin(), shots.end(),
                       [&](const Shot& s) { return s.from == old.from && s.to == old.to; }))
        merged.push_back(old);
    std::move(shots.begin(), shots.end(), std::back_inserter(merged));
    shots = std::move(merged);
  }
  std::stable_sort(shots.begin(), shots.end(),
                   [](const Shot& a, const Shot& b) { return a.from < b.from; });
  src.shots = std::move(shots);
  Source stored = src;
  publish(std::move(next), withSources({&src}));
  return stored;
}

}  // namespace tulvo::engine
