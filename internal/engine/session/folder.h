// The project folder as the engine's pieces share it: where its files are,
// the files set aside at open and the saves that failed, which together
// are the project's problems.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "internal/engine/session/events.h"
#include "internal/errs/error.h"

namespace tulvo::engine {

// Sends an event to every subscriber.
using Emit = std::function<void(const Event&)>;

class Folder {
 public:
  Folder(std::string dir, Emit emit);
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder() { stopSweeping(); }

  const std::string& dir() const { return dir_; }
  std::string file(const std::string& rel) const { return dir_ + "/" + rel; }

  // Records how a save went under its key: a failure is logged, kept until
  // the next save of that key works, and sent as a warning about the
  // timeline (empty for the project).
  void saved(const std::string& key, const std::string& timeline, const std::string& subject,
             const errs::Status& st);
  // The kept failure of the key, or null.
  const std::string* unsaved(const std::string& key) const;
  // Forgets the key's failure, for a file that is gone.
  void forget(const std::string& key) { unsaved_.erase(key); }

  // Logs a file that was set aside at open and keeps it among the problems.
  void setAside(std::string msg);
  // Moves timelines/<name> out of the way, saying why.
  void putAside(const std::string& name, const std::string& reason);
  // Keeps among the problems a timeline's undo history whose index could
  // not be read. A missing one is none while the folder holds no state
  // file (states, the number it holds), as for a timeline never edited.
  void historyUnread(const std::string& id, const errs::Error& err, size_t states);

  // The set-aside files in the order they were met, then the failed saves.
  std::vector<std::string> problems() const;

  // Mends what a crash can leave behind, before anything is read: the
  // temporary files in the folders an open lists.
  void sweepTemporaries();
  // Sweeps the history and snapshot folders, one per timeline, on a thread
  // of its own, once the project is open.
  void sweepHistories();
  // Sees that the folder (history/<id> or snapshots/<id>) is swept before
  // anything is written into it, so that no file a write is making is
  // taken for a crash's: sweeps it now when the thread has not yet.
  void sweptBefore(const std::string& rel);
  // Stops the sweep after the folder it is in the middle of and waits for
  // its thread to end; what it did not reach waits for the next open.
  void stopSweeping();
  void mendStepLogs();

 private:
  std::string dir_;
  Emit emit_;
  std::vector<std::string> setAside_;
  std::map<std::string, std::string> unsaved_;  // key order is the order problems lists
  // The sweep after open, shared with its thread, which may end after the
  // folder has let go of it.
  struct sweep {
    std::string dir;
    std::mutex mu;
    std::condition_variable moved;
    bool running = false;           // the thread has folders left
    std::set<std::string> claimed;  // folders swept, or being swept
    std::string now;                // the thread's, while it sweeps one
    std::atomic<bool> stop{false};
  };
  std::shared_ptr<sweep> sweep_;
};

}  // namespace tulvo::engine
