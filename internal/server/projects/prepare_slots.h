// What a project's background preparation uses of the packages beside this
// one: the kept hearings and the sound reads, FFmpeg's quiet runs and the
// contact sheet's layout. The project's services fill them before the
// preparer is first woken.
#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "internal/audio/hearing.h"
#include "internal/engine/model/records.h"
#include "internal/errs/error.h"

namespace tulvo::projects {

// One frame of a source read for its sheet: its place and its JPEG.
using SheetFrame = std::pair<int64_t, std::string>;

struct PrepareSlots {
  // The hearing kept in the file, when it reads back with a rate.
  std::function<errs::Result<audio::Hearing>(const std::string& path)> ReadHearing;
  // The hearing condensed for the source's record.
  std::function<engine::SoundBrief(const audio::Hearing&)> Brief;
  // A whole sound file as mono samples at the rate, read at a low priority.
  std::function<errs::Result<std::vector<double>>(std::stop_token, const std::string& file,
                                                  int rate)>
      Pcm;
  // What FFmpeg writes for the arguments, run on one thread at a low
  // priority.
  std::function<errs::Result<std::string>(std::stop_token, std::vector<std::string> args)> FFmpeg;
  // The places of the frames a kept sheet of a source of that many frames
  // shows.
  std::function<std::vector<int64_t>(int64_t frames)> Places;
  // The frames laid out as one JPEG about width wide at the source's
  // aspect; "frame <place>: <why>" for one that does not decode.
  std::function<errs::Result<std::string>(const engine::Source&, const std::vector<SheetFrame>&,
                                          int64_t width)>
      Tile;
};

}  // namespace tulvo::projects
