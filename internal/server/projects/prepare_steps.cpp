// The two steps of preparing a source: hearing its sound and laying out a
// contact sheet of its picture, each kept in the source's cache folder and
// reused once there.
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "internal/audio/listen.h"
#include "internal/jsonform/record.h"
#include "internal/safefile/write.h"
#include "internal/server/host/opcall.h"
#include "internal/server/projects/imports.h"
#include "internal/server/projects/prepare.h"

namespace tulvo::projects {

namespace fs = std::filesystem;

namespace {

// Fewer samples than this are too few to hear a tempo or a pause in.
constexpr size_t kLeastSamples = 4096;
constexpr int64_t kSheetWidth = 1200;

}  // namespace

// Gives the kept hearing if it reads back, else listens to the whole sound and keeps the result.
// An error here leaves the source without a brief, but it can still be marked ready.
errs::Result<audio::Hearing> prepare::hear(std::stop_token stop, const engine::Source& src,
                                           const fs::path& folder) {
  const PrepareSlots& use = im_.Prep;
  // Calling an empty std::function throws. Brief is checked too, although it is the caller that
  // uses it on the result.
  if (!use.ReadHearing || !use.Pcm || !use.Brief) return errs::Error("sound is not heard here");
  const std::string kept = (folder / kHeard).string();
  // A kept file that doesn't read back is no error: the sound is heard again and the file written
  // anew.
  if (auto h = use.ReadHearing(kept)) return *h;
  const std::string file = s_.File(src.audio);
  if (file.empty())
    return errs::Error(fmt::format("{} has no sound inside the project folder", src.id));
  auto samples = use.Pcm(stop, file, audio::HearRate);
  if (!samples) return samples.error();
  if (samples->size() < kLeastSamples) return errs::Error("too little sound");
  audio::Hearing h = audio::Listen(*samples, 0, audio::KeptFPS);
  h.src = src.id;
  // A hearing that can't be kept counts as failed.
  if (auto st = safefile::Write(kept, jsonform::toJSON(h), 0644); !st) return st.error();
  return h;
}

errs::Result<std::string> SheetOf(std::stop_token stop, const PrepareSlots& use,
                                  const engine::Source& src, const std::string& plate) {
  if (!use.FFmpeg || !use.Places || !use.Tile) return errs::Error("sheets are not made here");
  std::vector<SheetFrame> frames;
  for (int64_t place : use.Places(src.frames)) {
    // Aims a quarter frame early so that rounding can't skip the wanted frame: place 100 at 25 fps
    // seeks to 3.99 s, not 4 s. Without a frame rate each read starts at 0.
    const double at = src.fps > 0 ? (double(place) - 0.25) / src.fps : 0;
    auto jpeg =
        use.FFmpeg(stop, {"-ss", server::Secs(at), "-i", plate, "-frames:v", "1", "-vf",
                          "scale=640:-2", "-q:v", "4", "-f", "image2", "-c:v", "mjpeg", "-"});
    // One unreadable frame fails the whole sheet; the error keeps its kind and gains the frame's
    // place.
    if (!jpeg)
      return errs::Error(jpeg.error().kind(),
                         fmt::format("frame {}: {}", place, jpeg.error().message()));
    frames.emplace_back(place, std::move(*jpeg));
  }
  return use.Tile(src, frames, kSheetWidth);
}

errs::Status prepare::sheet(std::stop_token stop, const engine::Source& src,
                            const fs::path& folder) {
  const fs::path kept = folder / kSheet;
  std::error_code ec;
  // Presence alone counts; the kept sheet is not opened. With ec a failed lookup doesn't throw but
  // reads as missing, and the sheet is made.
  if (fs::exists(kept, ec)) return {};
  auto plate = server::MediaFile(s_, src.id, "plate");
  if (!plate) return plate.error();
  auto tiled = SheetOf(std::move(stop), im_.Prep, src, plate->path);
  if (!tiled) return tiled.error();
  return safefile::Write(kept.string(), *tiled, 0644);
}

}  // namespace tulvo::projects
