#include "internal/engine/session/engine.h"
#include "internal/server/audiofx/hearings.h"

namespace tulvo::audiofx {

errs::Result<audio::Hearing> HearSource(const server::Server& s, const std::string& src,
                                        double from, double to, double fps) {
  auto e = s.Engine();
  if (!e) return errs::Error(errs::Kind::refused, "no project is open");
  const engine::Sources sources = e->Src();
  const engine::Source* source = sources.find(src);
  if (!source) return errs::Error(errs::Kind::notFound, "no source " + src);
  if (!(fps > 0)) fps = source->fps;
  if (to <= from) to = 0;  // to the end
  // Within a twentieth of a second of both ends counts as the whole.
  const bool whole = from <= 0.05 && source->fps > 0 &&
                     (to <= 0 || to >= double(source->frames) / source->fps - 0.05);
  if (!whole) return errs::Error("listening to a stretch of a source is not built here yet");
  if (auto kept = KeptHearing(s, *source)) return kept->At(fps);
  return errs::Error("listening to a source without a kept hearing is not built here yet");
}

}  // namespace tulvo::audiofx
