/*
 * Draws the frames of a motion clip into a cache folder, then reports on them or writes them out
 * as a movie or a folder of PNGs. Both ops begin with pro4k's refusal and the clip's spec, and let
 * MotionAll fill spec.Cache under a deadline; the cache is read only after that has succeeded. A
 * movie goes through FFmpeg with the arguments of exportArgs, while PNGs are copied frame by frame
 * without it.
 */
#include "internal/server/oprun/motion_export.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include <fmt/format.h>

#include "internal/motion/hash.h"
#include "internal/motion/sums.h"
#include "internal/osproc/run.h"
#include "internal/safefile/read.h"
#include "internal/safefile/write.h"
#include "internal/server/motiondraw/motion_runs.h"
#include "internal/server/motiondraw/motion_spec.h"
#include "internal/server/oprun/motion_probe.h"
#include "internal/server/oprun/progress.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::oprun {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The file ending of an export format; none for one that is not known.
std::optional<std::string> extensionOf(const std::string& format) {
  if (format == "prores4444") return ".mov";
  if (format == "webm_alpha") return ".webm";
  // PNG is a known format that fills a folder, so it has a value with nothing to append. The
  // caller tells it from an unknown format by the optional, not by the text.
  if (format == "png") return "";
  return std::nullopt;
}

errs::Status makeFolder(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return errs::Error::System("mkdir", dir.string(), ec);
  fs::permissions(dir, fs::perms(0755), ec);
  return {};
}

// Each frame of the cache as <name>_<frame>.png in the folder.
errs::Status copyFrames(const motiondraw::Mspec& spec, const fs::path& dir) {
  if (auto st = makeFolder(dir); !st) return st;
  for (int64_t f = 0; f < spec.Frames; f++) {
    auto bytes = safefile::Read(motion::Frame(spec.Cache, f), std::size_t{1} << 30);
    if (!bytes) return bytes.error();
    // Six digits keep name order equal to frame order up to frame 999999: frame 7 of box is
    // box_000007.png. A failure part way leaves the files written so far.
    const fs::path file = dir / fmt::format("{}_{:06d}.png", spec.M.name, f);
    if (auto st = safefile::Write(file.string(), *bytes, 0644); !st) return st;
  }
  return {};
}

json sizeOf(const motiondraw::Mspec& spec) { return {spec.Pw(), spec.Ph()}; }

}  // namespace

std::vector<std::string> exportArgs(const std::string& cache, double fps, const std::string& format,
                                    const std::string& out) {
  // FFmpeg applies options to the next file named, so the rate must stand before -i to set how the
  // PNGs are read.
  std::vector<std::string> args = {"-nostdin",   "-v",
                                   "error",      "-y",
                                   "-framerate", textfmt::ShortNumber(fps),
                                   "-i",         (fs::path(cache) / "%06d.png").string()};
  // Every format but prores4444 gets VP9 here, so the caller has to check the format first. With
  // libvpx a bitrate of 0 makes -crf the quality target, and alternate reference frames are off
  // because they do not work with alpha.
  if (format == "prores4444")
    args.insert(args.end(), {"-c:v", "prores_ks", "-profile:v", "4444", "-pix_fmt", "yuva444p10le",
                             "-alpha_bits", "16", "-vendor", "apl0"});
  else
    args.insert(args.end(), {"-c:v", "libvpx-vp9", "-pix_fmt", "yuva420p", "-b:v", "0", "-crf",
                             "18", "-row-mt", "1", "-auto-alt-ref", "0"});
  // The scale filter converts RGB with the BT.709 matrix into limited range, and the flags label
  // the stream to match; if the two differed, players would show shifted colours.
  args.insert(args.end(),
              {"-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709",
               "-color_range", "tv", "-vf",
               "scale=out_color_matrix=bt709:out_range=tv,setparams=color_primaries=bt709:"
               "color_trc=bt709:colorspace=bt709",
               out});
  return args;
}

errs::Result<server::OpOut> runMotionRender(server::OpCall& c) {
  if (auto refused = pro4k(c)) return *refused;
  auto found = motionClipSpec(c, c.Str("size"));
  if (!found) return found.error();
  const auto& [view, clip, spec] = *found;
  Deadline limit(motionDrawLimit);
  progressLine(c, "Drawing " + clip.motion->name);
  const auto start = std::chrono::steady_clock::now();
  if (auto st = motiondraw::MotionAll(c.Srv, limit.token(), spec); !st) return st.error();

  // The frames that stand in runs of two or more identical ones.
  motion::Sums& sums = motion::SumsOf(spec.Cache);
  int64_t held = 0;
  for (int64_t f = 0; f < spec.Frames;) {
    // With 30 frames of which 10 to 19 are alike, f = 10 gives end = 20 and adds 10; a run of one
    // adds nothing.
    const int64_t end = sums.Steady(f, spec.Frames).second;
    if (end - f > 1) held += end - f;
    // Going on by at least one frame ends the loop even if Steady gives back f itself.
    f = std::max(f + 1, end);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  server::OpOut out;
  out.Result = {{"clip", clip.id},
                {"frames", spec.Frames},
                {"size", sizeOf(spec)},
                {"seconds", double(textfmt::Round(seconds * 10)) / 10},
                {"held_frames", held}};
  return out;
}

errs::Result<server::OpOut> runMotionExport(server::OpCall& c) {
  if (auto refused = pro4k(c)) return *refused;
  auto found = motionClipSpec(c, c.Str("size"));
  if (!found) return found.error();
  const auto& [view, clip, spec] = *found;
  // What cannot be written is refused before a drawing that may take long.
  const std::string format = c.Str("format").empty() ? "prores4444" : c.Str("format");
  const std::optional<std::string> ext = extensionOf(format);
  if (!ext) return errs::Error(errs::Kind::invalid, "format is prores4444, webm_alpha or png");
  fs::path path = c.Str("path");
  if (path.empty()) path = fs::path(c.Srv.Dir()) / "Renders" / (spec.M.name + *ext);
  if (!path.is_absolute()) return errs::Error(errs::Kind::invalid, "path is a full path");

  // The drawing and FFmpeg share this one limit, so a slow drawing leaves less time for the
  // writing.
  Deadline limit(motionExportLimit);
  progressLine(c, "Drawing " + clip.motion->name);
  if (auto st = motiondraw::MotionAll(c.Srv, limit.token(), spec); !st) return st.error();
  if (auto st = makeFolder(path.parent_path()); !st) return st.error();
  progressLine(c, "Writing " + path.filename().string());

  server::OpOut out;
  out.Result = {{"path", path.string()}, {"frames", spec.Frames}, {"size", sizeOf(spec)}};
  // Leaves before the format is added, so a PNG result has no format entry and its path is the
  // folder.
  if (format == "png") {
    if (auto st = copyFrames(spec, path); !st) return st.error();
    return out;
  }
  osproc::Ran ran = osproc::CombinedOutput(limit.token(), osproc::noLimit, "ffmpeg",
                                           exportArgs(spec.Cache, spec.Fps, format, path.string()));
  if (!ran.status)
    return errs::Error(fmt::format("writing {}: {} {}", path.filename().string(),
                                   ran.status.error().message(), textfmt::TrimSpace(ran.output)));
  out.Result["format"] = format;
  return out;
}

}  // namespace tulvo::oprun
