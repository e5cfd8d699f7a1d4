// The pieces of a render's FFmpeg run that the render itself (Jobs::render)
// puts together: the encoder's thread count, the command line, the frame
// files of a sequence and the time in a render's default name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "internal/server/jobs/plan.h"
#include "internal/server/picture/compounds.h"

namespace tulvo::jobs {

// The processors this backend may run on, counted once at start.
int Processors();

// The encoder's threads for a w × h picture on a machine of that many
// processors: fewer as the picture grows, within 2..16.
int RenderThreads(int w, int h, int processors);

struct RenderLine {
  const Plan* plan = nullptr;
  int w = 0, h = 0;
  double rate = 0;  // the timeline's frame rate
  double fps = 0;   // the output rate asked for; 0 keeps the timeline's
  // The sound's inputs and graph ending in "[aout]"; null: no sound.
  const picture::SoundInputs* sound = nullptr;
  std::string loudness;  // the loudness filter after "[aout]", or empty
  int threads = 2;
  int64_t first = 0, frames = 0;
  // The temporary file, or a sequence's frame pattern (already escaped).
  std::string out;
  std::string soundFile;  // a sequence's sound
};

// FFmpeg's arguments for the render: raw frames on standard input, the
// sound inputs, one filter graph, the plan's encoder and the output.
std::vector<std::string> RenderArgs(const RenderLine& l);

// The frame files of a sequence in folder: the stem, the frame number in
// six digits and the extension, as an image2 pattern (a "%" of the folder
// or stem doubled, so the name stays as it is).
std::string FramePattern(const std::string& folder, const std::string& stem,
                         const std::string& ext);

// An RFC 3339 time in local time as a render's name holds it:
// "2026-03-07 at 14.05.09"; empty when the text is no such time.
std::string NameTime(const std::string& rfc3339);

}  // namespace tulvo::jobs
