// A project's background preparation: while none of its imports is queued
// or working, each imported source in turn gets a hearing of its sound
// (heard.json) and a contact sheet of its picture (sheet.jpg) in its cache
// folder, and is then marked ready with a brief of its sound.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "internal/audio/hearing.h"
#include "internal/engine/model/records.h"
#include "internal/errs/error.h"
#include "internal/server/host/host.h"

namespace tulvo::projects {

class Imports;
struct PrepareSlots;

// The contact sheet of the source's picture in the file plate, laid out
// 1200 pixels wide: the kept sheet's frames, each read alone by FFmpeg.
errs::Result<std::string> SheetOf(std::stop_token stop, const PrepareSlots& use,
                                  const engine::Source& src, const std::string& plate);

class prepare {
 public:
  // Starts the preparer's task; it waits for its first wake-up.
  prepare(server::Server s, Imports& im);
  // Cancels and waits for the task.
  ~prepare();
  prepare(const prepare&) = delete;
  prepare& operator=(const prepare&) = delete;

  // A pass over the sources, without waiting; one already pending is
  // enough, since every pass looks at them all.
  void Wake();
  // Ends the preparer for good, stopping a running FFmpeg read.
  void Cancel();

  // Files kept in a source's cache folder.
  static constexpr std::string_view kHeard = "heard.json";
  static constexpr std::string_view kSheet = "sheet.jpg";

 private:
  void loop();
  // One source, a copy taken from e's record.
  void one(const std::shared_ptr<engine::Engine>& e, const engine::Source& src);
  errs::Result<audio::Hearing> hear(std::stop_token stop, const engine::Source& src,
                                    const std::filesystem::path& folder);
  errs::Status sheet(std::stop_token stop, const engine::Source& src,
                     const std::filesystem::path& folder);

  server::Server s_;
  Imports& im_;
  std::mutex mu_;
  std::condition_variable_any cv_;
  bool woken_ = false;    // the one pending wake-up
  std::stop_source ctx_;  // the preparer's whole life
  std::jthread task_;
};

}  // namespace tulvo::projects
