/*
 * Renders a stretch of a video with motion-interpolated frames at four times the given rate, and
 * keeps the result in the source's cache folder. The file's name comes from the inputs, so the
 * same request finds the same file. A lock for each path and a rename at the end keep callers in
 * this process from seeing a half-written one.
 */
#include "internal/server/picture/finish/smooth_stretch.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "internal/osproc/run.h"
#include "internal/project/cache_dir.h"
#include "internal/project/rates.h"
#include "internal/server/host/opcall.h"
#include "internal/textfmt/sha1.h"

namespace tulvo::finish {

namespace {

namespace fs = std::filesystem;

// One mutex per stretch file, made on first use and kept.
std::mutex& smoothLock(const std::string& path) {
  // Guards the map only. Entries are never erased and the mutexes sit behind pointers, so the
  // reference given out stays good after guard is released.
  static std::mutex guard;
  static auto* smoothLocks = new std::map<std::string, std::unique_ptr<std::mutex>>();
  std::lock_guard held(guard);
  auto& m = (*smoothLocks)[path];
  if (!m) m = std::make_unique<std::mutex>();
  return *m;
}

}  // namespace

errs::Result<std::string> SmoothStretch(const server::Server& s, std::stop_token stop,
                                        std::string_view sourceID, const std::string& media,
                                        double from, double duration, double fps) {
  auto folder = project::InsideCache(s.Dir(), "cache/" + std::string(sourceID));
  if (!folder) return folder.error();
  // Times and rate count to four decimals, so 1.00001 and 1.00002 share a file.
  const std::string name =
      "smooth_" +
      textfmt::Sha1Hex(fmt::format("{}|{:.4f}|{:.4f}|{:.4f}", media, from, duration, fps))
          .substr(0, 16) +
      ".mp4";
  const std::string path = (fs::path(*folder) / name).string();
  // Held through the encode: a second caller for the same stretch waits, then finds the file made.
  std::lock_guard held(smoothLock(path));

  std::error_code ec;
  if (fs::exists(path, ec)) return path;
  fs::create_directories(*folder, ec);
  if (ec) return errs::Error::System("make", *folder, ec);

  // Keeps the .mp4 ending, by which FFmpeg picks the container.
  const std::string part = path + ".part.mp4";
  // Clears the partial file on each way out; after the rename there is nothing left to remove.
  struct Remove {
    const std::string& file;
    ~Remove() {
      std::error_code ignored;
      fs::remove(file, ignored);
    }
  } removePart{part};

  const std::string rate = project::RateArg(fps), fast = project::RateArg(4 * fps);
  // An absolute path: FFmpeg never reads the media's name as a protocol.
  const std::string input = fs::absolute(media, ec).string();
  // The first fps filter evens out the rate before minterpolate fills in between: at 25, that
  // gives 100 frames a second. With scd=none, in-between frames are made across scene changes too.
  osproc::Ran ran = osproc::CombinedOutput(
      std::move(stop), osproc::EncodeTime, "ffmpeg",
      {"-v",
       "error",
       "-nostdin",
       "-y",
       "-ss",
       server::Secs(from),
       "-t",
       server::Secs(duration),
       "-i",
       input,
       "-map",
       "0:v:0",
       "-an",
       "-vf",
       fmt::format("fps={},minterpolate=fps={}:mi_mode=mci:mc_mode=aobmc:me_mode=bidir:"
                   "vsbmc=1:scd=none",
                   rate, fast),
       "-c:v",
       "libx264",
       "-preset",
       "veryfast",
       "-crf",
       "14",
       "-pix_fmt",
       "yuv420p",
       part});
  if (!ran.status)
    return errs::Error(fmt::format("in-between frames for {}: {}: {}", sourceID,
                                   ran.status.error().message(), ran.output));
  // Only a finished encode gets the final name, which is why finding the file above is enough to
  // reuse it.
  fs::rename(part, path, ec);
  if (ec) return errs::Error::System("rename", part, ec);
  return path;
}

}  // namespace tulvo::finish
