// Importing one file: reaching it, probing it and making its cache files
// (still or proxy, poster, strip, sound copy, waveform, shot changes,
// brightness and caption), as the import queue's worker asks.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "internal/engine/model/records.h"
#include "internal/errs/error.h"
#include "internal/server/host/host.h"

namespace tulvo::server {

// One queued file as the pipeline needs it.
struct ImportFile {
  std::string id, name, path;
  bool again = false;       // a re-import: its cache folder is "<id>.<unix secs>"
  std::string recipe_json;  // the generated file's recipe, if any
};

// How the pipeline reaches back into the queue.
struct MakeHooks {
  // A new step text and progress (0 to 1) of the import.
  std::function<void(std::string step, double progress)> set;
  // Whether the folder's drive is known to hang.
  std::function<bool(const std::string& folder)> hung;
  // Notes that the folder's drive did not answer.
  std::function<void(const std::string& folder)> markHung;
  // How long the first read of the file may take.
  std::chrono::nanoseconds readWait{std::chrono::seconds(20)};
};

// Reads the first block of the file on a thread of its own, waiting up to
// hooks.readWait, unless the file's folder is known to hang: a silent drive
// gives DriveSilent and marks the folder, a failed read its ReadFault, a
// stop "context canceled". A read still blocked when this returns goes on
// and its outcome is dropped.
errs::Status Reach(std::stop_token stop, const std::string& path, MakeHooks& hooks);

// Makes the source of one file: its cache folder inside the project's
// cache folder, removed again on any failure. The project's rate, proxy
// size and folders come from the server's engine.
errs::Result<engine::Source> MakeSource(std::stop_token stop, const Server& server,
                                        const ImportFile& file, MakeHooks& hooks);

// The proxy's long side when the project names none.
inline constexpr int64_t DefaultProxy = 1280;

// The scale filter that fits a picture within side on its long side,
// never enlarging it.
std::string ScaleTo(int64_t side);

// The proxy pass's filter chain after filter (the scale, behind an fps
// filter for a picture that holds frames): the tone map when given, else
// the colour matrix to BT.709, with the alpha stacked below the picture
// (which sets src.stacked) for a picture with alpha.
std::string ProxyChain(const std::string& filter, bool alpha, const std::string& toneMap,
                       engine::Source& src);

// FFmpeg's arguments of the proxy alone, encoded as the import encodes it:
// the stream of the file at path through chain at the rate (RateArg's
// text) with a keyframe every gop frames, to out. (The import's own run
// makes the poster, the strip and the look beside it.)
std::vector<std::string> ProxyArgs(const std::string& path, int stream, const std::string& chain,
                                   const std::string& rate, int64_t gop, const std::string& out);

}  // namespace tulvo::server
