// How a script's process is made: the interpreter behind the python
// setting, the bubblewrap sandbox it runs in, the command line, the
// environment and the limits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "internal/errs/error.h"
#include "internal/osproc/command.h"

namespace tulvo::scripts {

// Whether a script's process runs in the bubblewrap sandbox: yes where a
// run of it round "true" makes it, probed once at the first call; no only
// where a test asked for bare runs. Where it can't be made, the error says
// why, and scripts are refused rather than run without it.
errs::Result<bool> Sandboxed();
// Tests run both ways: a value replaces the probe's answer, none probes
// again at the next call.
void UseSandbox(std::optional<bool> on);

// The interpreter a setting names and the folders it is installed in,
// asked of it once per program.
struct Python {
  std::string bin;                    // the interpreter itself, behind any shim
  std::vector<std::string> prefixes;  // its installation, which the sandbox binds back
};
Python PythonOf(const std::string& program);

// Where one script runs and what it is told.
struct ScriptSetup {
  Python python;
  std::string runner;   // tulvo/sandbox.py of the client folder
  std::string client;   // the client folder
  std::string folder;   // the script's own temporary folder
  std::string script;   // the file it runs; script.py in the folder when empty
  std::string project;  // the project folder
  std::string editor;   // the folder of the run's EditorSocket, bound in when sandboxed
  int64_t timeout = 0;  // seconds, clamped
  // TULVO_URL, TULVO_TOKEN (and TULVO_SCRIPT), TULVO_DRAFT, TULVO_TIMELINE
  // and TULVO_PROJECT_ID.
  std::string url, token, draft, timeline, projectId;
};

// The address space a script may use: TULVO_SCRIPT_MEMORY MiB, 4 GiB when
// unset or unreadable.
uint64_t ScriptMemory();

// The command of a run: the interpreter in isolated mode with the runner,
// the script and the timeout, inside bubblewrap when sandboxed (the system
// read-only, the project read-only, the script's folder writable, nothing
// else of the machine's files, no network but the editor's socket, which
// TULVO_SOCKET then names); exactly the fourteen variables, and that one;
// in the script's folder; under the memory limit and a processor limit of
// the timeout and 10 s.
osproc::Command ScriptCommand(const ScriptSetup& setup, bool sandboxed);

}  // namespace tulvo::scripts
