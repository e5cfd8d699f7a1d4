// A project's agent runs on disk: one file per conversation in the agent
// folder's threads, the prompts' pictures beside them in pictures. The run
// area keeps its runs here and calls these at its own moments.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "internal/errs/error.h"
#include "internal/server/agent/runs/records.h"
#include "internal/server/agent/runs/thread_saver.h"

namespace tulvo::runs {

class ThreadStore {
 public:
  // Starts the saver task, which waits pause after a signal before it saves.
  explicit ThreadStore(SaverPause pause = HalfSecond);
  ThreadStore(const ThreadStore&) = delete;
  ThreadStore& operator=(const ThreadStore&) = delete;

  // The area's lock; it guards every field below and every run held. The
  // save lock is always taken before it, never while it is held.
  std::mutex Mu;
  std::vector<Run> Runs;                       // in order of start, oldest first
  int64_t N = 0;                               // the run counter: the next run takes N+1
  std::string Folder;                          // the agent folder; empty: nothing is written
  std::map<std::string, std::string> Written;  // run id to its written signature

  // Marks the thread for the next save. The caller holds Mu.
  void Touch(const std::string& key);
  // Wakes the saver, which saves about half a second later.
  void Signal() { saver_.Signal(); }
  // Writes every marked thread; false when anything failed or there is no
  // folder. A thread that failed to write stays marked.
  bool SaveNow();
  // Marks every thread held, then SaveNow.
  bool SaveAll();
  // Reads the runs of the newest thread files, or those of an older
  // runs.json, which becomes thread files and then goes. Runs still running
  // on disk are marked paused. underLock runs under Mu as the runs are
  // replaced, for the area to forget what it held of the old ones.
  void Load(const std::function<void()>& underLock = {});
  // Lets whole threads go from memory while more than 200 runs are held:
  // oldest first, never keep's, a marked one, or one with a run still
  // running or paused. Their files stay. The caller holds Mu.
  void LetGo(const std::string& keep);
  // Brings a thread let go from memory back whole from its file, so a prompt
  // that continues it finds its runs; nothing when it is held or has no
  // file. A name that could leave the folder is refused. Takes the save
  // lock and Mu itself: call it holding neither, before looking the thread
  // up.
  errs::Status Recall(const std::string& thread);

 private:
  std::mutex wmu_;
  std::set<std::string> touched_;
  Saver saver_;  // last: ends before the fields it saves
};

}  // namespace tulvo::runs
