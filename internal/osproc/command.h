// Outside programs as commands: what to run and how, started as a child of
// the backend in a process group of its own, so that the child and
// everything it starts can be stopped together.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "internal/errs/error.h"
#include "internal/osproc/fd.h"

namespace tulvo::osproc {

// How the child is made, beyond its program and arguments.
struct Settings {
  bool low = false;       // at a lower priority (StartLow)
  bool detached = false;  // outside the backend's session, not its child (Detach)
  // A child still, waited for by its parent, but not killed when the thread
  // that started it ends: a service that may outlive the program.
  bool outlive = false;
  std::string log;  // for a detached child: the file its output is appended to
  // Limits set in the child before the program runs, kept by everything it
  // starts; 0 leaves the backend's own.
  uint64_t memory = 0;      // address space in bytes (RLIMIT_AS)
  uint64_t cpuSeconds = 0;  // processor time (RLIMIT_CPU)
};

struct Command;

// Run when the context of a running command ends (see Run in run.h).
using CancelFunc = std::function<errs::Status(Command&)>;

struct Command {
  // A program name, looked up in the backend's PATH, or a path.
  std::string program;
  std::vector<std::string> args;
  // "NAME=value" entries; none: the backend's own environment.
  std::optional<std::vector<std::string>> env;
  // The child's working folder; empty: the backend's.
  std::string dir;
  // The child's standard input, output and error; -1 is /dev/null. The
  // command does not close them.
  int in = -1, out = -1, err = -1;
  Settings settings;
  // Empty: the child alone is killed.
  CancelFunc cancel;

  // Set by Start: the child's process id (which is also its process group's)
  // and a handle on it. A detached child is no child of the backend: pid
  // stays 0.
  pid_t pid = 0;
  Fd pidfd;
};

// Starts the command. The child leads a new process group and is killed
// when the thread that started it ends, so start long-lived children from a
// thread that lives as long as they should.
errs::Status Start(Command& cmd);

// Waits for a started child to end: no error for exit status 0, else
// "exit status N" or "signal: killed".
errs::Status Wait(Command& cmd);

// The exit code of a run that Wait saw end with one other than 0; none for
// any other error.
std::optional<int> ExitCodeOf(const errs::Error& err);

// Makes the command's cancel action kill the child's whole process group,
// so that its own children end with it; the action returns the kill's error.
void KillTree(Command& cmd);

// Starts the child at a priority 10 steps below the backend's.
void StartLow(Command& cmd);

// Fresh settings that let the child outlive the backend: a session of its
// own, reparented away from the backend, standard output and error appended
// to log (created 0600 when missing).
void Detach(Command& cmd, std::string log);

}  // namespace tulvo::osproc
