// A started child together with everything it starts, stopped as one.
#pragma once

#include <sys/types.h>

#include <mutex>

#include "internal/osproc/command.h"

namespace tulvo::osproc {

class Tree {
 public:
  explicit Tree(Command& cmd) : cmd_(&cmd) {}

  // Call right after the command has started: keeps the child's process
  // group, which every process it starts joins unless it leaves on its own.
  void Started();
  // Stops the group and the child, once; nothing for a command that never
  // started a process. Safe from several threads at once.
  void Kill();

 private:
  Command* cmd_;
  std::mutex mu_;
  pid_t group_ = 0;  // none until Started finds it
  bool killed_ = false;
};

// A Tree for the command, with no group kept yet.
inline Tree NewTree(Command& cmd) { return Tree(cmd); }

}  // namespace tulvo::osproc
