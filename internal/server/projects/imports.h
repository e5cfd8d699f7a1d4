// A project's import queue: files and folders the artist drops, an agent
// names or the page uploads become imports, which one worker task brings
// in one at a time. Every change is told to the subscribers, and the
// unfinished imports are journalled in cache/imports.json so that they
// carry on after a restart. The queue owns the project's background
// preparation, which works only while no import is queued or working.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "internal/engine/model/records.h"
#include "internal/errs/error.h"
#include "internal/server/host/host.h"
#include "internal/server/http/fanout.h"
#include "internal/server/http/pulse.h"
#include "internal/server/projects/import.h"
#include "internal/server/projects/prepare_slots.h"

namespace tulvo::projects {

// The imports waiting for the worker, first in first out. A send waits
// while the line is full; after Close sends are dropped and Take answers
// none.
class WaitingLine {
 public:
  static constexpr std::size_t kRoom = 4096;
  void Send(std::shared_ptr<Import> imp);
  std::shared_ptr<Import> Take();
  void Close();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::shared_ptr<Import>> items_;
  bool closed_ = false;
};

// The subscribers' queues: 64 copies each; a full one loses the change and
// is marked for a resync.
using ImportFeed = server::fanout<Import, 64>;

class Imports {
 public:
  // The queue of the project the server is bound to; starts its worker.
  explicit Imports(server::Server s);
  // Stops the import in hand and ends the worker.
  ~Imports();
  Imports(const Imports&) = delete;
  Imports& operator=(const Imports&) = delete;

  // Guards the list, every import in it, the subscribers, the running
  // import's cancel, the hung folders and the failed count. A part that
  // queues a file itself takes it around QueueFile, then calls Emit and
  // sends a queued import to Queue.
  std::mutex Mu;
  WaitingLine Queue;
  // Beats after every change; a waiter takes Moved.Next(), reads All and
  // waits on the signal.
  server::Pulse Moved;
  // What the preparation uses of its neighbours; set before Prepare is
  // first called.
  PrepareSlots Prep;

  // Queues the files and folders (full paths) and starts them; bin names
  // the bin of named files (Media when blank). Copies of the imports made,
  // skipped and failed ones included; a 400 refusal when the list is empty
  // or nothing came of it.
  errs::Result<std::vector<Import>> Add(const std::vector<std::string>& paths,
                                        const std::string& bin);
  // Caller holds Mu: one import of the file into the bin, appended to the
  // list, neither announced nor started.
  std::shared_ptr<Import> QueueFile(std::shared_ptr<engine::Engine> e, const std::string& path,
                                    const engine::Bin& bin);
  // Announces the imports made and sends the queued ones to the worker;
  // copies of all of them, or a 400 refusal when there are none.
  errs::Result<std::vector<Import>> Begin(const std::vector<std::shared_ptr<Import>>& made);
  // Announces a change of the import; called without Mu.
  void Emit(const std::shared_ptr<Import>& imp);
  // Records and announces a failed import of the path ("unreadable").
  void Failed(const std::string& path, const std::string& sentence);

  // A queue of copies of every change from now on, and the call that
  // takes it off (the queue stays readable).
  std::pair<std::shared_ptr<ImportFeed::Queue>, std::function<void()>> Subscribe();
  // Copies of every import of this run, in the order queued.
  std::vector<Import> All();
  // The names of the queued and working imports, in order.
  std::vector<std::string> Going();

  // Wakes the background preparation without waiting.
  void Prepare();
  // The ids of the sources still to prepare, in project order; none
  // without an engine.
  std::vector<std::string> Preparing();

  // Re-imports every source made from a file at the project's new proxy
  // size; how many it queued.
  int Remake(std::shared_ptr<engine::Engine> e);
  // On close and on the host's stop: waiting imports fail "The project was
  // closed", the one in hand ends "Stopped".
  void Stop();
  // The artist's stop: every waiting import and the one in hand end
  // "Stopped"; how many.
  int StopNow();

  // The journal: rewrites cache/imports.json from the unfinished imports,
  // or removes it when there are none.
  void Save();
  // Queues the journal's imports again (at start, when the project is
  // reopened).
  void Resume();
  // The journal's path; empty without a project folder.
  std::string Journal() const;

  // How long the first read of a file may take.
  void SetReadWait(std::chrono::nanoseconds wait);

 private:
  struct impl;
  std::unique_ptr<impl> in_;
};

// Whether the background preparation has still to do the source: it was
// imported, is not marked ready and is no compound.
bool Unprepared(const engine::Source& src);

// The project's queue, made with the project's services.
Imports& ImportsOf(const server::Server& s);

// The slug of ids and bin ids: every run of characters other than ASCII
// letters, digits and "_" becomes one "_", and "_" is trimmed from both
// ends.
std::string NotID(std::string_view s);

// Removes a source's cache folder (rel, as project::CacheDir gives it) with
// everything in it, only when it resolves inside the project's cache.
void DropCache(const std::string& projectDir, const std::string& rel);

}  // namespace tulvo::projects
