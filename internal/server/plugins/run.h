// One run of a plug-in's Python code: the code behind a preamble in a
// folder of its own, started on the client's sandbox runner with a live
// script token of the caller's project and proposal, fed its input and read
// back from its standard output.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "internal/engine/model/records.h"
#include "internal/errs/error.h"
#include "internal/ops/plugin.h"
#include "internal/osproc/command.h"
#include "internal/server/host/opcall.h"
#include "internal/server/host/script_ctx.h"
#include "internal/server/scripts/editor_socket.h"

namespace tulvo::plugins {

// What a run that ended well gives: its standard output and the script
// context it ran as (with the media it made).
struct Ran {
  std::string output;
  std::shared_ptr<server::ScriptCtx> script;
};

// Runs the plug-in on the timeline for at most 130 s. On failure the media
// the run made are taken out of the project again.
errs::Result<Ran> RunPlugin(const server::Server& s, const ops::Plugin& p,
                            const std::string& timeline, const std::string& preamble,
                            const std::optional<std::string>& input, const server::ToolCtx& ctx,
                            std::optional<engine::Recipe> recipe = std::nullopt);

// The command of a run (not started): the sandbox runner on the file in the
// folder, with the time limit and the run's token, draft and timeline, and
// in the sandbox the socket it reaches the editor by, kept while the
// command runs; the error when the sandbox can't be made here.
struct PyCmd {
  osproc::Command cmd;
  std::unique_ptr<scripts::EditorSocket> editor;
};
errs::Result<PyCmd> pyCmd(const server::Server& s, const std::string& folder,
                          const std::string& script, int64_t seconds, const std::string& token,
                          const std::string& draft, const std::string& timeline);

// A Python expression that rebuilds the JSON value: json.loads("...").
std::string PyLiteral(const nlohmann::json& v);

// The prelude of a plug-in that works through a client session: the json
// module and the tulvo client loaded, session connected, and PARAMS bound
// to the parameters.
inline const std::string kConnect = "import json\nimport tulvo\nsession = tulvo.connect()\n";
std::string ParamsPrelude(const nlohmann::json& params);

// The live script whose token the caller carries; none for other callers.
std::shared_ptr<server::ScriptCtx> callerScript(const server::ToolCtx& ctx);

// The proposal the caller works in: its draft, else its agent run's
// proposal, else empty.
std::string callerProposal(const server::Server& s, const server::ToolCtx& ctx);

// The last line of the output, line breaks at its end left out.
std::string lastLine(const std::string& output);

}  // namespace tulvo::plugins
