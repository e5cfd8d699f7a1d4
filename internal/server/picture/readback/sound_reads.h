// A source's sound as plain mono samples for the analyses that work on
// them, read through FFmpeg: at once for work someone waits for, or
// quietly in the background for the import's analysis.
#pragma once

#include <chrono>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "internal/errs/error.h"
#include "internal/osproc/run.h"
#include "internal/server/host/host.h"

namespace tulvo::readback {

// The samples of FFmpeg's 32-bit little-endian float output; a trailing
// part of fewer than 4 bytes is dropped.
std::vector<double> SamplesOf(std::string_view bytes);

// The source's extracted sound from second `from` to `to` (to its end when
// to is not past from), mixed to mono at rate samples a second.
errs::Result<std::vector<double>> Pcm(const server::Server& s, std::string_view sourceID, int rate,
                                      double from, double to);

// Runs "ffmpeg -v error -nostdin -threads 1 <args>" at a lower priority
// until it ends, stop is asked for or limit passes, and gives what it wrote
// to its standard output. A run cut short answers "context canceled" or
// "context deadline exceeded" whatever FFmpeg said.
errs::Result<std::string> Quietly(std::stop_token stop, std::vector<std::string> args,
                                  std::chrono::nanoseconds limit = osproc::noLimit);

// A whole sound file, mixed to mono at rate samples a second, through
// Quietly.
errs::Result<std::vector<double>> PcmQuietly(std::stop_token stop, const std::string& file,
                                             int rate,
                                             std::chrono::nanoseconds limit = osproc::noLimit);

}  // namespace tulvo::readback
