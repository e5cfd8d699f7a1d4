// The runtime parts manager: finds the parts installed in the runtime
// folder, fetches those callers ask for (at most two at once, and one agent
// part beside them), keeps one state record per part, tells subscribers of
// every change and puts the installed parts first on the PATH.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "internal/errs/error.h"
#include "internal/runtime/faults.h"
#include "internal/runtime/file_sum.h"
#include "internal/runtime/lock.h"
#include "internal/runtime/state.h"
#include "internal/runtime/unpack.h"

namespace tulvo::runtime {

using namespace std::chrono_literals;

// The waits of a manager; tests shorten them.
struct Timing {
  std::chrono::milliseconds stallAfter = 30s;  // for headers, and between bytes
  std::vector<std::chrono::milliseconds> retries = {2s, 8s, 30s};
  std::chrono::milliseconds retryEvery = 30s;
  std::vector<std::chrono::milliseconds> retryGaps = {30s, 60s, 120s, 300s};
  std::vector<std::chrono::milliseconds> settleWaits = {200ms, 1s, 3s, 8s};
  std::chrono::milliseconds progressEvery = 250ms;
};

// A subscriber's queue of up to 64 records; a full one misses records and
// is marked in the lag set.
class Queue {
 public:
  ~Queue();
  bool TryNext(State& out);
  // Called at every record from now on.
  void OnSend(std::function<void()> ring);

 private:
  friend class Manager;
  bool offer(const State& s);
  std::mutex mu_;
  std::deque<State> items_;
  std::function<void()> ring_;
};

class Manager {
 public:
  // Reads current.json in dir, marks the intact installed parts ready and
  // tidies the rest; fetches nothing by itself.
  Manager(std::string dir, std::string base, std::string token, std::vector<Component> comps,
          Timing timing = {}, Caps caps = {});
  ~Manager();
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  bool Has(std::string_view name) const;
  // True for a name the lock lacks.
  bool Ready(std::string_view name);
  std::string Bin(std::string_view name, std::string_view program);
  std::vector<State> Status();
  // Forgets earlier failures of the parts and starts fetching those not
  // installed at the lock's version; returns at once.
  void Get(const std::vector<std::string>& names);
  // The task threads held: the retry task and the fetches not yet joined.
  size_t Tasks();
  // Get, then waits until the part is ready (its folder), has failed (its
  // words), or the stop or deadline comes.
  errs::Result<std::string> Ensure(std::stop_token stop, std::string_view name,
                                   std::chrono::steady_clock::time_point deadline);
  errs::Status Remove(std::string_view name);
  std::pair<std::shared_ptr<Queue>, std::function<void()>> Subscribe();
  // The PATH the backend's programs get: the installed parts' folders, then
  // the PATH at start, joined with ":".
  std::string Path();

 private:
  struct part {
    Component comp;
    State st;
    std::string cur;  // installed version
    bool busy = false, wanted = false;
    int fails = 0;
    std::chrono::steady_clock::time_point again{};  // zero: no automatic retry
  };

  part* find(std::string_view name);
  std::string versionDir(const Component& c, const std::string& v) const;
  bool intact(const Component& c, const std::string& v) const;
  void tidy(const part& p);
  // The start rule, under no lock.
  void start(const std::vector<std::string>& names, bool resetFails);
  void fetch(std::stop_token stop, Component c);
  std::optional<Failure> install(std::stop_token stop, const Component& c);
  std::optional<Failure> download(std::stop_token stop, const Component& c,
                                  const std::string& partial, int64_t& held,
                                  std::unique_ptr<FileSum>& sum);
  std::optional<Failure> settle(std::stop_token stop, const std::string& tmp,
                                const std::string& dest);
  void finish(const Component& c, const std::optional<Failure>& failed);
  std::string source(const Component& c) const;
  int64_t shortBy(const Component& c) const;
  // Applies change to the part's record and tells everyone.
  void set(const std::string& name, const std::function<void(State&)>& change);
  // Announces the part's record; mu_ must not be held.
  void emit(const std::string& name);
  void writeCurrent();  // under mu_
  void applyPath();     // under mu_
  void retryLoop(std::stop_token stop);
  bool wait(std::stop_token stop, std::chrono::milliseconds d);

  const std::string dir_, base_, token_;
  const Timing timing_;
  const Caps caps_;  // of each unpacking
  std::string origPath_;

  std::mutex mu_;
  std::condition_variable_any changed_;
  uint64_t generation_ = 0;
  std::vector<part> parts_;  // the lock's order
  std::set<std::shared_ptr<Queue>> subs_;
  std::string path_;

  // The download slots: two for runtime parts, one for agent parts.
  int freeSlots_ = 2, freeAgentSlots_ = 1;
  std::condition_variable_any slotFreed_;

  // A task's thread with the flag it sets as it ends, so a finished fetch is
  // joined when the next one starts rather than kept until exit.
  struct task {
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };
  void spawn(std::function<void(std::stop_token)> body);

  bool stopping_ = false;
  std::vector<task> tasks_;  // fetch tasks and the retry task
};

}  // namespace tulvo::runtime
