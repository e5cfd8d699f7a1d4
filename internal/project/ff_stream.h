// FFmpeg and ffprobe runs whose output is read as it comes instead of
// held whole: raw frames and samples, and the lines of a long report.
#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "internal/errs/error.h"
#include "internal/osproc/run.h"

namespace tulvo::project {

// A path as FFmpeg's file protocol names it, "file:" and the absolute path,
// so no name is read as another protocol or an option.
std::string FileArg(const std::string& path);

// Runs program with exactly args, handing its standard output to onOut and
// its standard error to onErr (when set) as they come, for at most limit.
// A failure answers "<how it ended>: <the last 300 bytes of its standard
// error, trimmed>".
errs::Status Streamed(std::stop_token stop, std::chrono::nanoseconds limit, std::string program,
                      std::vector<std::string> args, const osproc::Sink& onOut,
                      const osproc::Sink& onErr);

// Keeps the end of what a run reports on its standard error in kept: once
// it passes 128 KiB, its last 64 KiB, enough for the tail Failure takes.
void KeepReport(std::string& kept, std::string_view block);

// "<how it ended>: <the last 300 bytes of report, trimmed, starting on a
// whole character>", keeping the ending's kind; the ending alone when the
// report is empty.
errs::Error Failure(const errs::Error& ended, std::string_view report);

// A path as one option value inside a filter graph, quoted for both of
// FFmpeg's unquotings.
std::string FilterValue(const std::string& path);

// Streamed for ffmpeg, within the longest time an import may take.
errs::Status FFStream(std::stop_token stop, std::vector<std::string> args,
                      const osproc::Sink& onOut, const osproc::Sink& onErr);

// Cuts blocks into lines (without their line ends) for each; a line longer
// than longest is passed over.
class Lines {
 public:
  Lines(size_t longest, std::function<void(std::string_view line)> each)
      : longest_(longest), each_(std::move(each)) {}
  // Not copied: a copy would keep the part line apart from the original.
  Lines(const Lines&) = delete;
  Lines& operator=(const Lines&) = delete;
  void operator()(std::string_view block);
  // Hands over a last line that has no line end.
  void Finish();

 private:
  size_t longest_;
  std::function<void(std::string_view)> each_;
  std::string part_;
  bool tooLong_ = false;
};

// Cuts blocks into whole frames of a fixed size for each; a last part
// frame is dropped.
class Frames {
 public:
  Frames(size_t bytes, std::function<void(std::string_view frame)> each)
      : bytes_(bytes), each_(std::move(each)) {}
  Frames(const Frames&) = delete;
  Frames& operator=(const Frames&) = delete;
  void operator()(std::string_view block);

 private:
  size_t bytes_;
  std::function<void(std::string_view)> each_;
  std::string part_;
};

}  // namespace tulvo::project
