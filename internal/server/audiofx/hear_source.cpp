#include <algorithm>

#include "internal/audio/listen.h"
#include "internal/engine/session/engine.h"
#include "internal/server/audiofx/hearings.h"
#include "internal/server/picture/readback/sound_reads.h"

namespace tulvo::audiofx {

namespace {

// Under this, no tempo can be heard.
constexpr size_t kFewestSamples = 4096;

}  // namespace

errs::Result<audio::Hearing> HearSource(const server::Server& s, const std::string& src,
                                        double from, double to, double fps) {
  auto e = s.Engine();
  if (!e) return errs::Error(errs::Kind::refused, "no project is open");
  const engine::Sources sources = e->Src();
  const engine::Source* source = sources.find(src);
  if (!source) return errs::Error(errs::Kind::notFound, "no source " + src);
  if (!(fps > 0)) fps = source->fps;
  // A source without a rate of its own is counted as kept hearings are.
  if (!(fps > 0)) fps = audio::KeptFPS;
  from = std::max(from, 0.0);  // no sound before the source's start
  if (to <= from) to = 0;      // to the end
  // Within a twentieth of a second of both ends counts as the whole.
  const bool whole = from <= 0.05 && source->fps > 0 &&
                     (to <= 0 || to >= double(source->frames) / source->fps - 0.05);
  if (whole)
    if (auto kept = KeptHearing(s, *source)) return kept->At(fps);
  auto x = readback::Pcm(s, source->id, audio::HearRate, from, to);
  if (!x) return x.error();
  if (x->size() < kFewestSamples)
    return errs::Error(errs::Kind::invalid, "too little sound in that range");
  audio::Hearing h = audio::Listen(*x, from, fps);
  h.src = source->id;
  return h;
}

}  // namespace tulvo::audiofx
