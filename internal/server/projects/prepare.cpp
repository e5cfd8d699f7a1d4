#include "internal/server/projects/prepare.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "internal/engine/session/engine.h"
#include "internal/logtail/log.h"
#include "internal/osproc/deadline.h"
#include "internal/project/cache_dir.h"
#include "internal/server/projects/imports.h"

namespace tulvo::projects {

namespace {

constexpr std::chrono::seconds kStepLimit{300};
// Longer sounds are not heard in the background.
constexpr double kLongestHeard = 600;

}  // namespace

bool Unprepared(const engine::Source& src) {
  return src.imported && !src.index.ready && src.compound.empty();
}

prepare::prepare(server::Server s, Imports& im) : s_(s), im_(im) {
  task_ = std::jthread([this] { loop(); });
}

prepare::~prepare() {
  Cancel();
  if (task_.joinable()) task_.join();
}

void prepare::Wake() {
  {
    std::lock_guard lock(mu_);
    woken_ = true;
  }
  cv_.notify_one();
}

void prepare::Cancel() { ctx_.request_stop(); }

void prepare::loop() {
  const std::stop_token life = ctx_.get_token();
  for (;;) {
    {
      std::unique_lock lock(mu_);
      if (!cv_.wait(lock, life, [this] { return woken_; })) return;
      woken_ = false;
    }
    // Imports come first: a pass stops as soon as one is queued, and the
    // queue wakes the preparer again once it has run. A source is tried once
    // a pass, so one that can't be marked (its project can't be saved) is
    // not worked on again and again.
    std::set<std::string> tried;
    while (!life.stop_requested() && im_.Going().empty()) {
      auto e = s_.Engine();
      if (!e) break;
      const auto record = e->Project();
      auto next = std::find_if(record->sources.begin(), record->sources.end(),
                               [&tried](const engine::Source& src) {
                                 return Unprepared(src) && !tried.contains(src.id);
                               });
      if (next == record->sources.end()) break;
      tried.insert(next->id);
      one(e, *next);
    }
  }
}

void prepare::one(const std::shared_ptr<engine::Engine>& e, const engine::Source& src) {
  std::stop_source step;
  std::stop_callback onEnd(ctx_.get_token(), [&step] { step.request_stop(); });
  osproc::Deadline limit(kStepLimit);
  std::stop_callback onLimit(limit.token(), [&step] { step.request_stop(); });
  const std::stop_token stop = step.get_token();

  const std::string rel = project::CacheDir(src);
  std::optional<engine::SoundBrief> brief;
  if (!rel.empty()) {
    // The folder is written to, so a stored path must not lead out of the
    // project's cache.
    auto folder = project::InsideCache(e->Dir(), rel);
    if (!folder) logtail::Logf("prepare {}: {}", src.id, folder.error().message());
    const double length = src.fps > 0 ? double(src.frames) / src.fps : 0;
    if (folder && !src.audio.empty() && length <= kLongestHeard) {
      auto heard = hear(stop, src, *folder);
      if (heard)
        brief = im_.Prep.Brief(*heard);
      else if (!stop.stop_requested())
        logtail::Logf("prepare {}: the sound: {}", src.id, heard.error().message());
    }
    if (folder && !src.media.empty() && !src.still) {
      if (auto st = sheet(stop, src, *folder); !st && !stop.stop_requested())
        logtail::Logf("prepare {}: the sheet: {}", src.id, st.error().message());
    }
  }
  // A step that failed or ran out of time still marks the source, so one
  // bad file never holds up the rest.
  if (ctx_.stop_requested() || s_.Engine() != e) return;
  auto marked = e->MarkPrepared(
      src.id,
      [&rel](const engine::Source& stored) {
        return project::CacheDir(stored) == rel && !stored.index.ready;
      },
      brief);
  if (!marked) logtail::Logf("prepare {}: {}", src.id, marked.error().message());
}

}  // namespace tulvo::projects
