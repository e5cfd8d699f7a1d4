// A running script as the host knows it: the project, run and draft it works
// in and the media it made (ScriptCtx), and the process-wide table of live
// script tokens (Scripts) that admission and the scripts' routes read.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/engine/model/records.h"
#include "internal/server/host/host.h"

namespace tulvo::server {

struct ScriptCtx {
  Server Proj;           // the project the script runs in
  std::string Run;       // the agent run that started it; empty for none
  std::string Draft;     // the proposal its edits go into
  std::string Timeline;  // the timeline it works on
  int64_t Base = 0;      // the edit commands the draft held when it was opened
  std::string Code;
  // What made the media it sends, when a generator runs: their recipe.
  std::optional<engine::Recipe> Recipe;

  // Notes a source the script brought in, with its file.
  void Remember(const std::string& id, const std::string& file);
  // Calls f for each made source in order, under the lock: f must not call
  // back into this context.
  void EachMade(const std::function<void(const std::string& id, const std::string& file)>& f) const;
  std::vector<std::string> MadeIDs() const;
  std::vector<MadeMedia> Made() const;
  // Appends a copy of the other's made sources; never holds both locks.
  void TakeMade(const ScriptCtx& other);

 private:
  mutable std::mutex mu_;
  std::vector<MadeMedia> made_;
};

// The live script tokens; safe for any number of tasks at once.
class scriptTable {
 public:
  void Enter(const std::string& token, std::shared_ptr<ScriptCtx> ctx);
  void Remove(const std::string& token);
  // None for a token no live script holds.
  std::shared_ptr<ScriptCtx> Find(std::string_view token) const;
  // How many live scripts run in the project.
  int Of(const Proj* p) const;

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::shared_ptr<ScriptCtx>, std::less<>> live_;
};

scriptTable& Scripts();

}  // namespace tulvo::server
