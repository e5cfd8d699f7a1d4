// The small decisions the delivery plan and the render run share: hardware
// encoders in place of software ones, how many compositors draw a render,
// where an image sequence goes, and what a pixel format's name tells.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/deliver/settings.h"

namespace tulvo::engine {
struct Timeline;
}  // namespace tulvo::engine

namespace tulvo::deliver {

// A hardware encoder chosen in place of a software one: the whole video
// encoder arguments from "-c:v" on, the pixel format it is fed and its
// name. Not ok: keep the software encoder.
struct HardwareChoice {
  std::vector<std::string> args;
  std::string pix, encoder;
  bool ok = false;
};

// The first working hardware encoder of the software encoder's family
// (libx264, libx265, libsvtav1) that the video arguments name after
// "-c:v", at 8- or 10-bit 4:2:0; bitrate (FFmpeg's notation, or empty)
// replaces the rate control. Other encoders and pixel formats are never
// probed.
HardwareChoice Hardware(const std::vector<std::string>& video, const std::string& pix,
                        const std::string& bitrate);

// The codec families ("h264", "hevc", "hevc 10-bit", "av1") that have a
// working hardware encoder, each with that encoder's name.
std::map<std::string, std::string> HardwareEncoders();

// Whether FFmpeg encodes a short test pattern with the encoder at the
// pixel format and extra arguments. Probes run one at a time across the
// process, and each encoder and pixel format is probed once: the answer is
// kept for the life of the process when FFmpeg started, so an FFmpeg put
// in place later is still asked.
bool hwWorks(const std::string& encoder, const std::string& pix,
             const std::vector<std::string>& extra);

// How many compositors draw a render's frames at once: 1 when a clip
// carries an echo or a trail from frame to frame, else the settings'
// workers when above 0, else a share of the processors this process had at
// start (at most 2 for frames over 4096 × 2304).
int RenderWorkers(const Deliver* deliver, const engine::Timeline& timeline, int w, int h);
// The same on a machine of procs processors.
int RenderWorkers(const Deliver* deliver, const engine::Timeline& timeline, int w, int h,
                  int procs);

// Where an image sequence written to a path goes: the path without its
// extension is the folder, its last element without the extension the
// frames' stem. Paths split at "/" only.
struct SeqPlace {
  std::string folder, stem;
};
SeqPlace SeqOut(const std::string& path);

// Whether a pixel format carries more than 8 bits a channel, by its name.
bool DeepPix(std::string_view pix);
// Whether a pixel format carries alpha, by its name.
bool AlphaPix(std::string_view pix);

}  // namespace tulvo::deliver
