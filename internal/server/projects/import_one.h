// Importing one file: reaching it, probing it and making its cache files
// (still or proxy, poster, strip, sound copy, waveform, shot changes,
// brightness and caption), as the import queue's worker asks.
#pragma once

#include <chrono>
#include <functional>
#include <stop_token>
#include <string>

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
// wait: a silent drive gives DriveSilent, a failed read its ReadFault, a
// stop "context canceled". A read still blocked when this returns goes on
// and its outcome is dropped.
errs::Status FirstRead(std::stop_token stop, const std::string& path,
                       std::chrono::nanoseconds wait);

// FirstRead unless the file's folder is known to hang; a silent first read
// marks the folder.
errs::Status Reach(std::stop_token stop, const std::string& path, MakeHooks& hooks);

// Makes the source of one file: its cache folder inside the project's
// cache folder, removed again on any failure. The project's rate, proxy
// size and folders come from the server's engine.
errs::Result<engine::Source> MakeSource(std::stop_token stop, const Server& server,
                                        const ImportFile& file, MakeHooks& hooks);

}  // namespace tulvo::server
