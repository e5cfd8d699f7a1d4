/*
 * Swaps a software video encoder for a hardware one that has been seen to work. Hardware finds the
 * family of the encoder after "-c:v", builds its candidates, takes the first that hwWorks accepts
 * and rebuilds the arguments around it. hwWorks runs FFmpeg on a test pattern and keeps the answer
 * in hwHave, which the process shares under hwMu. HardwareEncoders goes through the same path, so
 * its probes also answer later Hardware calls.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <mutex>
#include <stop_token>
#include <string_view>

#include "internal/deliver/args.h"
#include "internal/deliver/encoders.h"
#include "internal/osproc/command.h"
#include "internal/osproc/run.h"

namespace tulvo::deliver {
namespace {

constexpr std::chrono::seconds probeLimit{20};

struct Family {
  std::string_view software, name;
  int quality;  // the rate factor when the arguments give none
};
constexpr std::array<Family, 4> families = {{
    {"libx264", "h264", 18},
    {"libx265", "hevc", 20},
    {"libsvtav1", "av1", 28},
    {"prores_ks", "prores", 20},
}};

// The software encoder's flags that the hardware one replaces, each
// dropped with its value.
constexpr std::array<std::string_view, 7> replaced = {
    "-c:v", "-crf", "-b:v", "-preset", "-vendor", "-profile:v", "-x265-params"};

std::mutex hwMu;
std::map<std::string, bool> hwHave;  // "<encoder>/<pix>": whether it worked

struct Candidate {
  std::string name;
  std::vector<std::string> args;
};

std::vector<Candidate> candidates(std::string_view family, int q, const std::string& bitrate) {
  const std::string qs = std::to_string(q);
  std::vector<Candidate> out = {
      {std::string(family) + "_nvenc", {"-preset", "p5", "-tune", "hq"}},
      {std::string(family) + "_qsv", {"-preset", "slower"}},
      {std::string(family) + "_amf", {"-quality", "quality"}},
  };
  // Matched to out by index, so the two lists must keep the same order. A given bitrate displaces
  // the whole entry: 8M leaves just -b:v 8M.
  const std::array<std::vector<std::string>, 3> rates = {{
      {"-rc", "vbr", "-cq", qs, "-b:v", "0"},
      {"-global_quality", qs},
      {"-rc", "cqp", "-qp_i", qs, "-qp_p", qs},
  }};
  for (size_t i = 0; i < out.size(); ++i) {
    const std::vector<std::string> rate =
        bitrate.empty() ? rates[i] : std::vector<std::string>{"-b:v", bitrate};
    out[i].args.insert(out[i].args.end(), rate.begin(), rate.end());
  }
  return out;
}

// The value after the first "-crf" when it is a whole number.
std::optional<int> crfOf(const std::vector<std::string>& video) {
  const std::string crf = ArgAfter(video, "-crf");
  int q = 0;
  const char* end = crf.data() + crf.size();
  auto [stop, ec] = std::from_chars(crf.data(), end, q);
  // Leftover text counts as failure: 18.5 parses as 18 but stops at the point, and a missing -crf
  // fails on the empty string. Either way the caller falls back to the family's quality.
  if (ec != std::errc() || stop != end) return std::nullopt;
  return q;
}

}  // namespace

bool hwWorks(const std::string& encoder, const std::string& pix,
             const std::vector<std::string>& extra) {
  // Held while FFmpeg runs, so a second caller with the same question waits and then finds the
  // answer instead of probing too.
  std::lock_guard hold(hwMu);
  // extra is not part of the key, so the first answer for an encoder and format stands for later
  // calls with another rate factor or bitrate.
  const std::string key = encoder + "/" + pix;
  if (auto known = hwHave.find(key); known != hwHave.end()) return known->second;
  osproc::Command cmd;
  cmd.program = "ffmpeg";
  cmd.args = {
      "-v",       "error", "-nostdin", "-f",   "lavfi", "-i", "testsrc2=s=1280x720:r=24:d=0.25",
      "-pix_fmt", pix,     "-c:v",     encoder};
  cmd.args.insert(cmd.args.end(), extra.begin(), extra.end());
  cmd.args.insert(cmd.args.end(), {"-f", "null", "-"});
  osproc::KillTree(cmd);
  const errs::Status ran = osproc::Stream(
      std::stop_token(), probeLimit, cmd, [](std::string_view) {}, nullptr);
  // An FFmpeg that never started says nothing of the encoder: the next
  // question probes again.
  if (cmd.pid == 0) return false;
  // A failed run is kept as well, so that encoder and format are not tried again in this process.
  hwHave[key] = ran.ok();
  return ran.ok();
}

HardwareChoice Hardware(const std::vector<std::string>& video, const std::string& pix,
                        const std::string& bitrate) {
  const std::string software = ArgAfter(video, "-c:v");
  if (software.empty()) return {};
  auto family = std::find_if(families.begin(), families.end(),
                             [&](const Family& f) { return f.software == software; });
  if (family == families.end() || family->name == "prores") return {};
  if (pix != "yuv420p" && pix != "yuv420p10le") return {};
  const int q = crfOf(video).value_or(family->quality);
  // Both are 4:2:0 like the input, nv12 at 8 bits and p010le at 10.
  const std::string hwPix = pix.find("10") != std::string::npos ? "p010le" : "nv12";
  for (const Candidate& c : candidates(family->name, q, bitrate)) {
    if (!hwWorks(c.name, hwPix, c.args)) continue;
    HardwareChoice out{{"-c:v", c.name}, hwPix, c.name, true};
    out.args.insert(out.args.end(), c.args.begin(), c.args.end());
    for (size_t i = 0; i < video.size(); ++i) {
      if (std::find(replaced.begin(), replaced.end(), video[i]) != replaced.end()) {
        // Steps over the flag's value; the loop's own ++i then moves to the next flag. Of -crf 18
        // -movflags +faststart, only the last two remain.
        ++i;
        continue;
      }
      out.args.push_back(video[i]);
    }
    return out;
  }
  return {};
}

std::map<std::string, std::string> HardwareEncoders() {
  struct Probe {
    std::string family;
    std::vector<std::string> video;
    std::string pix;
  };
  const std::vector<Probe> probes = {
      {"h264", {"-c:v", "libx264"}, "yuv420p"},
      {"hevc", {"-c:v", "libx265"}, "yuv420p"},
      {"hevc 10-bit", {"-c:v", "libx265"}, "yuv420p10le"},
      {"av1", {"-c:v", "libsvtav1"}, "yuv420p"},
      {"prores", {"-c:v", "prores_ks", "-profile:v", "3"}, "yuv422p10le"},
  };
  std::map<std::string, std::string> out;
  // The probe arguments carry no -crf, so each family's own quality is used.
  for (const Probe& p : probes)
    if (HardwareChoice hw = Hardware(p.video, p.pix, ""); hw.ok) out[p.family] = hw.encoder;
  return out;
}

}  // namespace tulvo::deliver
