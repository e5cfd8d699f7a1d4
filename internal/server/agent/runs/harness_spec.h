// Which agent program a run starts: the built-in agent, the agent programs
// the runtime or the machine has, and the custom agents of agents.json in
// the data folder.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/errs/error.h"
#include "internal/jsonform/record.h"
#include "internal/server/agent/runs/records.h"
#include "internal/server/host/host.h"

namespace tulvo::runs {

// agents.json: the agent the page offers first and the custom agents.
struct AgentsFile {
  std::string defaultAgent;  // the key "default"
  std::vector<AgentSpec> agents;

  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("default", &AgentsFile::defaultAgent),
                      field("agents", &AgentsFile::agents)};
  }
};

// Ids a custom agent never takes; the agents file's entries of them are
// passed over.
bool Reserved(std::string_view id);

// The agents file of the data folder. A missing file is an empty one; one
// that does not read is set aside beside itself, logged, and what decoded
// of it is used.
AgentsFile ReadAgentsFile(const std::string& appFolder);
// Writes agents.json with two spaces of indent and no final line feed.
errs::Status WriteAgentsFile(const std::string& appFolder, const AgentsFile& f);
// Reads the agents file, changes it and writes it back, one change at a
// time in this process, so that no change overwrites another.
errs::Status ChangeAgentsFile(const std::string& appFolder,
                              const std::function<void(AgentsFile&)>& change);

// The host's built-in agent: its agent command with the built-in agent
// script as the argument; none without an agent command.
std::optional<AgentSpec> BuiltinOf(const server::Host& h);

// The house agent: the built-in agent running Claude Code with every model
// request sent to the host's model relay; an error while the house model
// can't run.
errs::Result<AgentSpec> ModelSpec(const server::Host& h);

// The program a run of the agent id starts; "" and "builtin" are "claude".
errs::Result<AgentSpec> Spec(const server::Host& h, std::string_view id);

// Whether Codex or Gemini CLI can be started: the runtime's program or one
// found on the machine. False for any other id.
bool AgentInstalled(const server::Host& h, std::string_view id);

// The name of "claude", "codex" or "gemini"; empty for any other id.
std::string_view AgentName(std::string_view id);

// The display name of the run's agent; empty for no run and for an agent
// no table or entry names.
std::string NameOf(const server::Host& h, const Run* run);

}  // namespace tulvo::runs
