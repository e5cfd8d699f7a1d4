// The recording stage: a second backend on a free loopback port with a copy
// of the project open, so that screen looks and recordings never touch the
// real one. One at a time, reused while it is wanted.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "internal/errs/error.h"
#include "internal/server/host/host.h"

namespace tulvo::record {

struct StageAt {
  std::string url;    // http:// and the address it listens on
  std::string token;  // its own access token
};

struct stageProcess;

class Stage {
 public:
  Stage();
  ~Stage();
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  // A ready stage for the project folder (absolute, clean); fresh asks for
  // a new one even when one runs for it.
  errs::Result<StageAt> For(const server::Server& s, const std::string& project, bool fresh);

  // The program a stage runs; empty: this backend's own executable.
  std::string program;
  // How long a stage lives after its last use, and how long a start waits.
  std::chrono::milliseconds idleAfter = std::chrono::minutes(15);
  int attempts = 100;
  std::chrono::milliseconds attemptPause{100};

  // For tests: the running stage's folder and process id, empty and 0 when
  // none runs.
  std::string Dir();
  int Pid();

 private:
  void stopLocked();
  void restartIdleLocked();
  void idleLoop(std::stop_token stop);

  std::mutex mu_;
  std::condition_variable_any cv_;
  std::string project_, dir_, url_, token_;
  std::shared_ptr<stageProcess> cmd_;
  bool armed_ = false;
  std::chrono::steady_clock::time_point idleAt_;
  std::jthread idle_;  // last: it goes first
};

// The backend's one stage.
Stage& TheStage();

// The tail of a log for a message: trimmed, and cut to its last 400 bytes
// with "…" before them.
std::string Tail(std::string_view text);

}  // namespace tulvo::record
