// The save task of a run area: woken by a signal with room for one, it
// waits a moment so a burst of changes is written once, then saves.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace tulvo::runs {

// The saver's wait between a signal and its save; it ends early when the
// stop token is asked to stop.
using SaverPause = std::function<void(std::stop_token)>;

// Half a second.
void HalfSecond(std::stop_token stop);

class Saver {
 public:
  Saver(std::function<void()> save, SaverPause pause);
  // Ends the task; a change signalled but not yet saved is left to the
  // saves the host makes when it stops.
  ~Saver() = default;
  Saver(const Saver&) = delete;
  Saver& operator=(const Saver&) = delete;

  // Wakes the task without waiting; a signal already pending absorbs it.
  void Signal();

 private:
  void loop(std::stop_token stop);

  std::function<void()> save_;
  SaverPause pause_;
  std::mutex mu_;
  std::condition_variable_any wake_;
  bool dirty_ = false;
  std::jthread task_;  // last: started once the rest is made, ended first
};

}  // namespace tulvo::runs
