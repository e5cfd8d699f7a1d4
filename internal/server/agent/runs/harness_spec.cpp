/*
 * Turns an agent id into the command, arguments and environment that start it, and keeps the
 * custom agents in agents.json. Spec is the way in: fixed ids go to their own builders, and other
 * ids are looked up in the file. Claude Code and the house agent both start from the spec
 * BuiltinOf makes and differ in the environment laid over it. AgentInstalled repeats the lookups
 * of the codex and gemini builders without building a spec, so the two must change together.
 */
#include "internal/server/agent/runs/harness_spec.h"

#include <array>
#include <cctype>
#include <filesystem>
#include <mutex>

#include <nlohmann/json.hpp>

#include "internal/agent/look.h"
#include "internal/logtail/log.h"
#include "internal/safefile/read.h"
#include "internal/safefile/write.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::runs {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kAgentNames{{
    {"claude", "Claude Code"},
    {"codex", "Codex"},
    {"gemini", "Gemini CLI"},
}};

// Serves as the agent's id and also as the model name ModelSpec puts into the environment.
constexpr std::string_view kHouse = "tulvox";

std::string agentsPath(const std::string& appFolder) {
  return (std::filesystem::path(appFolder) / "agents.json").string();
}

// A runtime part's program; empty without a manager or that program.
std::string runtimeBin(const server::Host& h, std::string_view part, std::string_view program) {
  return h.Rt ? h.Rt->Bin(part, program) : "";
}

// The built-in agent under Claude Code's id and name. If Claude Code is not found the spec is
// still returned, only without the path variable.
errs::Result<AgentSpec> claude(const server::Host& h) {
  auto builtin = BuiltinOf(h);
  if (!builtin) return errs::Error(errs::Kind::refused, "the built-in agent is not set up");
  AgentSpec spec = *builtin;
  spec.id = "claude";
  spec.name = "Claude Code";
  // The script finds Claude Code through this; its own variables still win.
  if (std::string found = agent::Look("claude"); !found.empty()) {
    spec.env = {{"EDITOR_CLAUDE_PATH", found}};
    // Copied over the path set above, so that the built-in agent's value replaces it where both
    // have the same name.
    for (const auto& [k, v] : builtin->env) spec.env[k] = v;
  }
  return spec;
}

errs::Result<AgentSpec> codex(const server::Host& h) {
  std::string command = runtimeBin(h, "codex", "codex-acp");
  // The runtime's own adapter comes first; one installed on the computer is the fallback.
  if (command.empty()) command = agent::Look("codex-acp");
  if (command.empty())
    return errs::Error(errs::Kind::refused, "Codex needs its ACP adapter, codex-acp");
  return AgentSpec{.id = "codex", .name = "Codex", .command = command};
}

errs::Result<AgentSpec> gemini(const server::Host& h) {
  // The runtime's copy is a script that Node has to run, while an installed gemini is a command by
  // itself; the two also take different flags for ACP.
  if (std::string script = runtimeBin(h, "gemini", "gemini"); !script.empty()) {
    std::string node = runtimeBin(h, "node", "node");
    // Without the runtime's Node the bare name is used, which leaves finding it to whatever starts
    // the command.
    return AgentSpec{.id = "gemini",
                     .name = "Gemini CLI",
                     .command = node.empty() ? "node" : node,
                     .args = {script, "--acp"}};
  }
  std::string found = agent::Look("gemini");
  if (found.empty()) return errs::Error(errs::Kind::refused, "Gemini CLI is not installed");
  return AgentSpec{
      .id = "gemini", .name = "Gemini CLI", .command = found, .args = {"--experimental-acp"}};
}

}  // namespace

// Ids that entries of the agents file may not use, because Spec settles them before it reads the
// file.
bool Reserved(std::string_view id) {
  return id == "builtin" || id == "claude" || id == "codex" || id == "gemini" || id == kHouse;
}

// A failed read is logged and not reported, so callers get whatever was read, at worst an empty
// list.
AgentsFile ReadAgentsFile(const std::string& appFolder) {
  AgentsFile f;
  if (auto st = safefile::ReadJSON(agentsPath(appFolder), f); !st)
    logtail::Logf("agents: the agents set up here: {}", st.error().message());
  return f;
}

errs::Status WriteAgentsFile(const std::string& appFolder, const AgentsFile& f) {
  // Parsed back as ordered JSON to keep the record's key order.
  const std::string text = nlohmann::ordered_json::parse(jsonform::toJSON(f)).dump(2);
  return safefile::Write(agentsPath(appFolder), text, 0644);
}

// One lock covers the read, the change and the write, so two changes at once can't lose one
// another. The change runs with the lock held and must not call this function again, as the mutex
// is not recursive.
errs::Status ChangeAgentsFile(const std::string& appFolder,
                              const std::function<void(AgentsFile&)>& change) {
  static std::mutex changing;
  std::lock_guard lock(changing);
  AgentsFile f = ReadAgentsFile(appFolder);
  change(f);
  return WriteAgentsFile(appFolder, f);
}

// Empty when the host has no Node, which callers report as the built-in agent not being set up.
// The script is optional.
std::optional<AgentSpec> BuiltinOf(const server::Host& h) {
  if (h.Node.empty()) return std::nullopt;
  AgentSpec spec{.id = "builtin", .name = "Built-in", .command = h.Node};
  if (!h.AgentScript.empty()) spec.args = {h.AgentScript};
  return spec;
}

// Checks in order for the model slots, readiness, Claude Code and the relay, so the first thing
// wanting is the one reported. Ensure comes after the checks for sign-in and Claude Code and is
// not called when either fails.
errs::Result<AgentSpec> ModelSpec(const server::Host& h) {
  const server::ModelSlots& model = h.Near.Model;
  if (!model.Ready || !model.Ensure)
    return errs::Error(errs::Kind::refused, "Tulvo Edit: this editor has no model relay");
  if (auto [ready, why] = model.Ready(); !ready) {
    // The reason follows "Tulvo Edit: " in one sentence, so "Sign in first" becomes "sign in
    // first". The cast is needed because tolower is undefined for negative char values.
    if (!why.empty()) why[0] = char(std::tolower(static_cast<unsigned char>(why[0])));
    return errs::Error(errs::Kind::refused, "Tulvo Edit: " + why);
  }
  const std::string found = agent::Look("claude");
  if (found.empty())
    return errs::Error(errs::Kind::refused,
                       "Tulvo Edit is still setting itself up on this computer. Try again in a "
                       "minute.");
  auto relay = model.Ensure();
  // The relay's own error is passed on unchanged.
  if (!relay) return relay.error();
  auto builtin = BuiltinOf(h);
  if (!builtin) return errs::Error(errs::Kind::refused, "the built-in agent is not set up");
  AgentSpec spec = *builtin;
  spec.id = std::string(kHouse);
  spec.name = "Tulvo Edit";
  // Over the built-in agent's own: every model Claude Code might pick is
  // the house model, reached through the relay under its secret alone.
  spec.env["TULVO_HOUSE_MODEL"] = "1";
  spec.env["ANTHROPIC_API_KEY"] = "";
  for (const char* name : {"ANTHROPIC_MODEL", "ANTHROPIC_DEFAULT_OPUS_MODEL",
                           "ANTHROPIC_DEFAULT_SONNET_MODEL", "ANTHROPIC_DEFAULT_HAIKU_MODEL",
                           "ANTHROPIC_SMALL_FAST_MODEL", "CLAUDE_CODE_SUBAGENT_MODEL"})
    spec.env[name] = std::string(kHouse);
  for (const char* name : {"CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "DISABLE_TELEMETRY",
                           "DISABLE_ERROR_REPORTING"})
    spec.env[name] = "1";
  spec.env["CLAUDE_CODE_MAX_OUTPUT_TOKENS"] = "32000";
  spec.env["EDITOR_CLAUDE_PATH"] = found;
  // The relay gives a pair: first the address to call, then the secret that goes with it.
  spec.env["ANTHROPIC_BASE_URL"] = relay->first;
  spec.env["ANTHROPIC_AUTH_TOKEN"] = relay->second;
  return spec;
}

errs::Result<AgentSpec> Spec(const server::Host& h, std::string_view id) {
  // Runs that name no agent, or the older-style "builtin", go to Claude Code; NameOf maps them the
  // same way.
  if (id.empty() || id == "builtin") id = "claude";
  if (id == "claude") return claude(h);
  if (id == "codex") return codex(h);
  if (id == "gemini") return gemini(h);
  if (id == kHouse) {
    // Asked ahead of ModelSpec so that no relay is requested for an agent that could not start.
    if (!BuiltinOf(h)) return errs::Error(errs::Kind::refused, "the built-in agent is not set up");
    return ModelSpec(h);
  }
  // The first entry with this id and a command wins; one without a command is passed over, as in
  // Harnesses.
  for (const auto& entry : ReadAgentsFile(h.App).agents)
    if (entry.id == id && !entry.command.empty()) return entry;
  return errs::Error(errs::Kind::notFound, "no agent " + textfmt::Quote(id));
}

bool AgentInstalled(const server::Host& h, std::string_view id) {
  if (id == "codex")
    return !runtimeBin(h, "codex", "codex-acp").empty() || !agent::Look("codex-acp").empty();
  if (id == "gemini")
    return !runtimeBin(h, "gemini", "gemini").empty() || !agent::Look("gemini").empty();
  // Other ids, Claude Code and custom agents among them, are not judged here and come back false.
  return false;
}

// The view points into the constant table and stays valid for the life of the process. Ids outside
// the table give an empty view.
std::string_view AgentName(std::string_view id) {
  for (const auto& [key, name] : kAgentNames)
    if (id == key) return name;
  return "";
}

// The name to show for a run's agent. It is empty for a null run, and for a custom agent whose
// entry is no longer in the file.
std::string NameOf(const server::Host& h, const Run* run) {
  if (!run) return "";
  std::string_view id = run->agent;
  if (id.empty() || id == "builtin") id = "claude";
  // The fixed names need no file, so agents.json is read only for custom ids.
  if (auto name = AgentName(id); !name.empty()) return std::string(name);
  if (id == kHouse) return "Tulvo Edit";
  for (const auto& entry : ReadAgentsFile(h.App).agents)
    if (entry.id == id) return entry.name.empty() ? entry.id : entry.name;
  return "";
}

}  // namespace tulvo::runs
