// One Python script run from start to answer: a draft of its own on the
// timeline, a token, a folder and a process; when it ends well, what it
// added to its draft lands as one batch on the caller's proposal or a new
// one, and the draft is always thrown away.
#pragma once

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/errs/error.h"
#include "internal/server/host/host.h"
#include "internal/server/host/opcall.h"
#include "internal/server/host/script_ctx.h"

namespace tulvo::scripts {

// The outcome of a run.
struct ToolOut {
  // The run's result record, or a plain message for a run that never
  // started its process.
  nlohmann::json Result;
  std::vector<std::string> Images;  // the pictures it asked to show
  nlohmann::json changes;           // of the landed batch; null without new edits
  bool IsErr = false;
};

// The failure text of a failed outcome: the record's error, or the message.
std::string FailureOf(const ToolOut& out);

// Runs the code on a draft of the timeline (a fork of the caller's run's
// proposal when it has a live one there) for at most timeout seconds (120
// for 0 or less, at most 1800), killed with everything it started 10 s
// past that or when stop fires. Blocks until the outcome is landed.
ToolOut RunScript(const server::Server& s, const server::ToolCtx& ctx, std::stop_token stop,
                  const std::string& timeline, const std::string& code, const std::string& label,
                  const std::string& why, int64_t timeout);

// A finished run as an op's answer: its record and pictures, or the failure
// with the output's last lines and what to do about it.
errs::Result<server::OpOut> RunAnswer(const ToolOut& out);

// A done "run" step on the caller's agent run; nothing without one.
void scriptStep(const server::Server& s, const server::ToolCtx& ctx, const std::string& text);
// Logs the failure and, with an agent run, adds it as a failed "run" step.
void scriptFailed(const server::Server& s, const std::string& job, const std::string& why,
                  const server::ToolCtx& ctx);

// What names a run in failure steps and log lines: the why, else the
// label, else "A script".
std::string JobOf(std::string_view label, std::string_view why);

// Writes the whole output to a new file of logs/scripts in the project
// folder, keeping the newest 100; the path relative to the project folder,
// or empty when it could not be written.
std::string keepLog(const server::Server& s, std::string_view output);

// Records the media the script made on the proposal, so that they go when
// it is thrown away.
void ownMade(const server::Server& s, const server::ScriptCtx& ctx, const std::string& proposal);

// A run time in step texts: 300ms, 4.2s, 1m3.5s, 1h2m0s; 0s for none.
std::string durationText(std::chrono::nanoseconds d);

}  // namespace tulvo::scripts
