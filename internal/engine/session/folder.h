// The project folder as the engine's pieces share it: where its files are,
// the files set aside at open and the saves that failed, which together
// are the project's problems.
#pragma once

#include <functional>
#include <map>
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
  // not be read; one that is only missing is none.
  void historyUnread(const std::string& id, const errs::Error& err);

  // The set-aside files in the order they were met, then the failed saves.
  std::vector<std::string> problems() const;

  // Mends what a crash can leave behind, before anything is read.
  void sweepTemporaries();
  void mendStepLogs();

 private:
  std::string dir_;
  Emit emit_;
  std::vector<std::string> setAside_;
  std::map<std::string, std::string> unsaved_;  // key order is the order problems lists
};

}  // namespace tulvo::engine
