// What ffprobe says of a file: the few keys of its JSON answer that an
// import reads.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/errs/error.h"

namespace tulvo::project {

struct ProbeStream {
  std::string Type;  // "video", "audio", ...
  std::string Codec;
  std::string Profile;
  int64_t Width = 0, Height = 0;
  std::string PixFmt;
  std::string Rate;   // average rate, a ratio such as 30000/1001
  std::string RRate;  // base rate, a ratio
  std::string Frames;
  std::string Duration;
  std::string Space;
  std::string Transfer;
  int64_t Channels = 0;
  std::map<std::string, std::string> Tags;
  std::vector<double> Side;  // the rotation of each side data entry, 0 without one
  int64_t Pic = 0;           // attached picture (a cover), not the film
};

struct ProbeFormat {
  std::string Name;
  std::string Duration;
  std::map<std::string, std::string> Tags;
};

struct Probe {
  std::vector<ProbeStream> Streams;  // in stream index order
  ProbeFormat Format;
};

// Decodes ffprobe's JSON answer (-show_streams -show_format). Absent keys
// stay empty; a value of the wrong type is an error, but for tags, which
// keep any value that is not text as its JSON text.
errs::Result<Probe> ReadProbe(std::string_view json);

}  // namespace tulvo::project
