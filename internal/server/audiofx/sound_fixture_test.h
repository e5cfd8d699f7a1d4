// Sound files made with FFmpeg's lavfi sources for the tests of the mix's
// measures, and a stand-in FFmpeg that never answers.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/engine/model/records.h"
#include "internal/engine/session/engine.h"
#include "internal/osproc/run.h"

namespace tulvo::audiofx::testing {

// A 48 kHz WAV file of seconds from one aevalsrc expression a channel
// ("0.1*sin(2*PI*1000*t)|0" is a 1 kHz tone at -20 dBFS on the left alone).
inline void MakeSound(const std::string& path, const std::string& exprs, double seconds) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  auto ran = osproc::CombinedOutput(
      {}, osproc::ProbeTime, "ffmpeg",
      {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
       fmt::format("aevalsrc={}:s=48000:d={}", exprs, seconds), "-c:a", "pcm_s16le", path});
  ASSERT_TRUE(ran.status) << ran.output;
}

inline constexpr const char* kTone = "0.1*sin(2*PI*1000*t)|0.1*sin(2*PI*1000*t)";  // -20 dBFS
inline constexpr const char* kLoud = "0.99*sin(2*PI*1000*t)|0.99*sin(2*PI*1000*t)";
inline constexpr const char* kLeft = "0.1*sin(2*PI*1000*t)|0";
inline constexpr const char* kHush = "0|0";

// A 25 fps sound source of the engine over a file made in its cache folder.
inline engine::Source SoundSource(const std::shared_ptr<engine::Engine>& e, const std::string& id,
                                  const std::string& exprs, double seconds) {
  const std::string rel = "cache/" + id + ".wav";
  MakeSound(e->Dir() + "/" + rel, exprs, seconds);
  return {.id = id, .name = id, .frames = int64_t(seconds * 25), .fps = 25, .audio = rel};
}

// A clip of the source on the track, playing it from its start.
inline engine::Clip SoundClip(const std::string& id, const std::string& track,
                              const std::string& src, int64_t at, int64_t len) {
  return {.id = id, .track = track, .src = src, .at = at, .len = len};
}

// An FFmpeg first on PATH that sleeps instead of answering, until the
// object goes.
class StuckFFmpeg {
 public:
  explicit StuckFFmpeg(const std::string& folder) : old_(std::getenv("PATH")) {
    const std::string bin = folder + "/bin";
    std::filesystem::create_directories(bin);
    std::ofstream(bin + "/ffmpeg") << "#!/bin/sh\nexec sleep 30\n";
    std::filesystem::permissions(bin + "/ffmpeg", std::filesystem::perms::owner_all);
    ::setenv("PATH", (bin + ":" + old_).c_str(), 1);
  }
  ~StuckFFmpeg() { ::setenv("PATH", old_.c_str(), 1); }
  StuckFFmpeg(const StuckFFmpeg&) = delete;
  StuckFFmpeg& operator=(const StuckFFmpeg&) = delete;

 private:
  std::string old_;
};

}  // namespace tulvo::audiofx::testing
