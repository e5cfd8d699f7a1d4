// How a media file's first video stream is stored, as ffprobe tells it:
// what decides whether its frames can go to the GPU helper as raw YUV.
#pragma once

#include <stop_token>
#include <string>

namespace tulvo::picture {

struct Probed {
  std::string codec;
  std::string pix;  // the pixel format's name; empty when the probe found none
  int w = 0, h = 0;
  bool full = false;  // full-range samples
  bool turn = false;  // the stream is rotated
};

// The file's first video stream. ffprobe runs once per file as it stands on
// the disk (path, size and modification time), so a file made again at the
// same path is probed again. Never fails: a file ffprobe can't read gives an
// empty record, kept like any other; a probe stopped or out of time is
// logged and not kept.
Probed probeFile(std::stop_token stop, const std::string& path);

}  // namespace tulvo::picture
