#include "internal/server/agent/runs/harness_list.h"

#include <filesystem>

#include "internal/agent/look.h"
#include "internal/server/agent/runs/harness_spec.h"
#include "internal/server/agent/runs/signed_in.h"

namespace tulvo::runs {

namespace {

// Claude Code is ready only once it answers who is signed in, which means
// starting its adapter; until that is asked for here, a found one is
// listed as not started.
Harness claude(const server::Host& h) {
  Harness row{.id = "claude", .name = "Claude Code", .status = "missing", .note = "Not set up"};
  if (!BuiltinOf(h)) return row;
  row.note = agent::Look("claude").empty() ? "Not on this computer" : "Did not start";
  return row;
}

Harness vendor(const server::Host& h, std::string id, std::string name) {
  Harness row{.id = std::move(id), .name = std::move(name)};
  if (!AgentInstalled(h, row.id)) {
    row.status = "missing";
    row.note = "Not installed";
  } else if (AgentSignedIn(row.id)) {
    row.status = "ready";
    row.note = "Signed in";
  } else {
    row.status = "signin";
    row.note = "Not signed in";
  }
  return row;
}

bool commandFound(const std::string& command) {
  std::error_code ec;
  return !agent::Look(command).empty() || std::filesystem::exists(command, ec);
}

}  // namespace

std::vector<Harness> Harnesses(const server::Host& h) {
  std::vector<Harness> rows{claude(h), vendor(h, "codex", "Codex"),
                            vendor(h, "gemini", "Gemini CLI")};
  for (const auto& entry : ReadAgentsFile(h.App).agents) {
    if (entry.id.empty() || entry.command.empty() || Reserved(entry.id)) continue;
    Harness row{.id = entry.id,
                .name = entry.name.empty() ? entry.id : entry.name,
                .status = "ready",
                .note = "Your agent",
                .custom = true};
    if (!commandFound(entry.command)) {
      row.status = "missing";
      row.note = "Its command is not found";
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

HarnessList ListHarnesses(const server::Host& h) {
  HarnessList out{.harnesses = Harnesses(h)};
  const std::string named = ReadAgentsFile(h.App).defaultAgent;
  const std::string candidate = named.empty() || named == "builtin" ? "claude" : named;
  for (const auto& row : out.harnesses)
    if (row.id == candidate && (!named.empty() || row.status == "ready")) {
      out.defaultAgent = candidate;
      return out;
    }
  for (const auto& row : out.harnesses)
    if (row.status == "ready") {
      out.defaultAgent = row.id;
      return out;
    }
  return out;
}

}  // namespace tulvo::runs
