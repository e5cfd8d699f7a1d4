// A started helper program and the exchange of lines with it: its standard
// input and output are pipes, its standard error is the backend's own.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "internal/errs/error.h"
#include "internal/osproc/command.h"
#include "internal/osproc/fd.h"

namespace tulvo::plughost {

// How long a helper may take to answer one request before it counts as
// hung and is killed: a GPU frame, and a plug-in host's scan or render.
inline constexpr std::chrono::seconds FrameLimit{30};
inline constexpr std::chrono::minutes PlugInLimit{10};

// One exchange's end in time, and the limit it came from for messages.
struct Deadline {
  std::chrono::steady_clock::time_point at;
  std::chrono::nanoseconds limit;
  static Deadline After(std::chrono::nanoseconds limit) {
    return {std::chrono::steady_clock::now() + limit, limit};
  }
};

class Process {
 public:
  // Starts the program with no arguments. The start is made on a thread
  // that lasts as long as the backend, since a child is killed when the
  // thread that started it ends.
  static errs::Result<std::unique_ptr<Process>> Start(std::string program);

  // Closes the process (Close).
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Writes line and a line feed. Failures are returned as they are; a
  // deadline that passes kills the process and fails with the kind
  // deadline.
  errs::Status WriteLine(std::string_view line, const Deadline& deadline);
  // Reads up to the next line feed and returns the line without it, as
  // WriteLine for failures; an output closed before one fails.
  errs::Result<std::string> ReadLine(const Deadline& deadline);
  // As ReadLine, but a stop asked for on stop gives up the wait with the
  // kind cancelled, the process left running and the line still to come.
  errs::Result<std::string> ReadLine(const Deadline& deadline, std::stop_token stop);

  // Whether a whole line can be read at once: what was read holds one, or
  // the bytes waiting in the pipe bring one. Nothing is waited for.
  bool LineReady();

  // Closes the helper's standard input, kills it with its process group
  // and waits for it.
  void Close();

  // Whether the process has ended (or was never started): an answer it
  // gave before a crash does not make it live.
  bool Ended() const;

  pid_t Pid() const { return cmd_.pid; }
  const std::string& Program() const { return cmd_.program; }

 private:
  Process() = default;
  // Kills the process and waits for it to end, once.
  void stop();
  errs::Error hung(const Deadline& deadline);

  osproc::Command cmd_;
  osproc::Fd in_, out_;
  std::string read_;  // bytes read past the last line taken
  bool ended_ = false;
};

}  // namespace tulvo::plughost
