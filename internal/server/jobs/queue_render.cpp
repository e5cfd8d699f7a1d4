#include "internal/server/jobs/queue_render.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "internal/engine/model/clips.h"
#include "internal/engine/session/engine.h"
#include "internal/server/jobs/jobs.h"
#include "internal/server/jobs/plan.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::jobs {

namespace {

// The HDR word and label of a project's colour space; empty for SDR.
struct hdrSpace {
  std::string_view word, label;
};

hdrSpace hdrOf(std::string_view colourSpace) {
  if (colourSpace == "rec2100_pq") return {"pq", "Rec.2100 PQ"};
  if (colourSpace == "rec2100_hlg") return {"hlg", "Rec.2100 HLG"};
  return {};
}

// Settings that choose no HDR, codec or sequence of their own.
bool plainSettings(const std::optional<deliver::Deliver>& d) {
  return !d || (d->hdr.empty() && d->codec.empty() && d->sequence.empty());
}

bool trails(const engine::Timeline& t) {
  return std::any_of(t.clips.begin(), t.clips.end(), [](const engine::Clip& c) {
    return std::any_of(c.fx.begin(), c.fx.end(),
                       [](const auto& fx) { return fx.kind == "echo" || fx.kind == "trail"; });
  });
}

errs::Error refuse(errs::Kind kind, std::string message) {
  return errs::Error(kind, std::move(message));
}

}  // namespace

int64_t EvenSize(double size) { return std::max<int64_t>(2, 2 * textfmt::Round(size / 2)); }

errs::Result<Job> Jobs::QueueRender(const RenderAsk& asked) {
  RenderAsk ask = asked;
  auto e = S.Engine();
  std::optional<engine::Live> live;
  if (e) live = e->Get(ask.timeline);
  if (!live) return refuse(errs::Kind::notFound, "no such timeline");
  const engine::Timeline& t = *live->timeline;

  const Preset* preset = PresetFor(ask.preset);
  if (!preset) return refuse(errs::Kind::invalid, "no preset " + ask.preset);

  const hdrSpace hdr = hdrOf(e->Project()->colour_space);
  const bool carries = ask.preset == "prores" || ask.preset == "hevc";
  std::string note;
  if (!hdr.word.empty() && plainSettings(ask.deliver)) {
    if (!carries) {
      note = "The project delivers " + std::string(hdr.label) +
             ", which this preset doesn't carry: this file is SDR Rec.709. The HEVC and ProRes "
             "presets carry it.";
    } else {
      if (!ask.deliver) ask.deliver.emplace();
      ask.deliver->hdr = hdr.word;
    }
  }

  auto plan = planOf(*preset, ask.deliver ? &*ask.deliver : nullptr);
  if (!plan) return refuse(errs::Kind::invalid, plan.error().message());

  if (ask.deliver && !ask.deliver->hdr.empty() && trails(t))
    return refuse(errs::Kind::invalid, "echo can't be delivered in HDR yet");

  // Writing where the request says waits for the checks that keep a render
  // off the sources and other renders' files.
  if (!ask.path.empty())
    return refuse(errs::Kind::invalid,
                  "a render can't name its path yet: leave path out, and the file goes in the "
                  "project's renders folder");

  int64_t end = 0;
  for (const auto& c : t.clips) end = std::max(end, engine::End(c));
  if (ask.to > 0 && ask.to <= end) end = ask.to;
  const int64_t first = ask.from < 1 ? 0 : ask.from;
  if (first >= end) return refuse(errs::Kind::invalid, "nothing to render");

  auto job = std::make_shared<Job>();
  if (ask.deliver && ask.deliver->w >= 1 && ask.deliver->h >= 1) {
    job->w = EvenSize(double(ask.deliver->w));
    job->h = EvenSize(double(ask.deliver->h));
  } else {
    job->w = EvenSize(double(t.w) * preset->scale);
    job->h = EvenSize(double(t.h) * preset->scale);
  }
  job->timeline = t.id;
  job->name = t.name;
  job->rev = live->rev;
  job->preset = preset->id;
  job->range = {first, end};
  if (ask.deliver) {
    auto settings = jsonform::parse(jsonform::toJSON(*ask.deliver));
    if (!settings) return settings.error();
    job->deliver = std::move(*settings);
  }
  job->thread = ask.thread;
  job->note = std::move(note);
  job->tl = live->timeline;
  job->eng = e;
  return enqueue(std::move(job));
}

}  // namespace tulvo::jobs
