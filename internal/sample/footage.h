// The sample project's footage: eight short films, each a slow camera move
// over one of the carried photographs, and a piece of synthesised music,
// all made with FFmpeg.
#pragma once

#include <functional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "internal/errs/error.h"

namespace tulvo::sample {

// One sample film. Zoom, X and Y are zoompan expressions in which FRAMES
// stands for the film's frame count.
struct Shot {
  std::string Still;  // its photograph's file name
  std::string Name;   // the film's name and file name
  std::string Zoom, X, Y;

  // The film's picture filter.
  std::string drift() const;
};

// The eight films in order.
std::span<const Shot> Shots();

// The sample's files in the media folder, in the order they are made: the
// music, then the films.
std::vector<std::string> Files(const std::string& folder);

// Makes the footage into the folder, handing each file to placed the moment
// it lies at its final path. Works in a ".sample-*" folder inside it that is
// removed however it ends; a stop kills the running FFmpeg.
errs::Status Make(std::stop_token stop, const std::string& folder,
                  const std::function<void(const std::string& path)>& placed);

}  // namespace tulvo::sample
