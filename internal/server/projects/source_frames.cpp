/*
 * Turns a frame request into JPEG bytes by running FFmpeg once and keeping the result in the open
 * project's frame cache. FrameJPEG resolves the media file, clamps the request, builds the filter
 * and the cache key, and starts FFmpeg when the cache has no entry. The filter and the key have to
 * change together: a setting that alters the picture but not the key would return another
 * request's frame.
 */
#include "internal/server/projects/source_frames.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "internal/engine/model/records.h"
#include "internal/osproc/run.h"
#include "internal/server/host/opcall.h"
#include "internal/server/picture/picture_cache.h"

namespace tulvo::projects {

// The negated test also catches a NaN rate. Frame 10 at 25 fps seeks to 9.75 / 25 = 0.39 s, just
// ahead of the frame's own 0.4 s, so rounding can't skip it.
std::string SeekTime(int64_t frame, double fps) {
  if (!(fps > 0)) return server::Secs(0);
  return server::Secs((double(frame) - 0.25) / fps);
}

std::string CropFilter(int64_t width, const server::Crop& crop) {
  const double x = std::clamp(crop.x, 0.0, 0.99), y = std::clamp(crop.y, 0.0, 0.99);
  // Since x stops at 0.99, 1 - x leaves at least a hundredth; x 0.9 with w 0.5 is cut to 0.1.
  const double cw = std::min(std::max(crop.w, 0.01), 1 - x);
  const double ch = std::min(std::max(crop.h, 0.01), 1 - y);
  return fmt::format("crop=iw*{:.4f}:ih*{:.4f}:iw*{:.4f}:ih*{:.4f},scale={}:-2:flags=lanczos", cw,
                     ch, x, y, width);
}

errs::Result<server::SourceJPEG> FrameJPEG(const server::Server& s, std::stop_token stop,
                                           const std::string& src, const std::string& key,
                                           int64_t frame, int64_t width,
                                           const std::optional<server::Crop>& crop) {
  auto file = server::MediaFile(s, src, key.empty() ? "plate" : key);
  if (!file) return file.error();
  const engine::Source& source = *file->source;
  width = std::clamp(width, kNarrowestFrame, kWidestFrame);
  frame = std::clamp<int64_t>(frame, 0, std::max<int64_t>(source.frames - 1, 0));
  std::string filter = fmt::format("scale={}:-2", width);
  // Built after clamping, so requests beyond the last frame share that frame's entry.
  std::string cacheKey = fmt::format("{}|{}|{}", file->path, frame, width);
  if (crop) {
    filter = CropFilter(width, *crop);
    cacheKey += fmt::format("|{}|{}|{}|{}", crop->x, crop->y, crop->w, crop->h);
  }
  cache::FrameCache& frames = picture::PictureCacheOf(*s.proj).Cache;
  if (cache::Bytes hit = frames.Load(cacheKey)) return server::SourceJPEG{*hit, file->source};

  std::vector<std::string> args{"-v", "error"};
  if (!source.still) args.insert(args.end(), {"-ss", SeekTime(frame, source.fps)});
  args.insert(args.end(), {"-i", file->path, "-frames:v", "1", "-vf", filter, "-q:v", "4", "-f",
                           "image2", "-c:v", "mjpeg", "-"});
  // A single frame is a short read: a run that hangs is stopped.
  osproc::Ran ran = osproc::Output(stop, osproc::ProbeTime, "ffmpeg", std::move(args));
  if (!ran.status || ran.output.empty()) {
    // A run that gave up keeps its own error; other failures and empty output become notFound.
    if (!ran.status && osproc::GaveUp(ran.status)) return ran.status.error();
    return errs::Error(errs::Kind::notFound, "no frame");
  }
  auto bytes = std::make_shared<const std::string>(std::move(ran.output));
  frames.Store(cacheKey, bytes);
  return server::SourceJPEG{*bytes, file->source};
}

}  // namespace tulvo::projects
