/*
 * Builds the rows of agents to pick from and chooses the default among them. Harnesses puts the
 * house row first when it is offered, then Claude Code, Codex, Gemini CLI and the usable entries
 * of the agents file, and last fills in cached models. The Claude Code row may wait on its program
 * through info, while the other rows rest on lookups and cached state. ListHarnesses picks from
 * the finished rows, so the default follows the very statuses it returns.
 */
#include "internal/server/agent/runs/harness_list.h"

#include <array>
#include <filesystem>

#include "internal/agent/look.h"
#include "internal/server/agent/runs/harness_spec.h"
#include "internal/server/agent/runs/signed_in.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::runs {

namespace {

// Keys are lowercase, as planName lowers the plan before it compares.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kPlanNames{{
    {"max", "Max plan"},
    {"pro", "Pro plan"},
    {"team", "Team plan"},
    {"enterprise", "Enterprise"},
}};

// "Max" gives "Max plan"; a plan not in the table, or an empty one, gives the plain "Signed in".
std::string planName(std::string_view plan) {
  const std::string lower = textfmt::Lower(plan);
  for (const auto& [key, name] : kPlanNames)
    if (lower == key) return std::string(name);
  return "Signed in";
}

// Settles the row from the sign-in check on this computer alone, for when the program can't be
// asked or names no account.
void bySignIn(Harness& row, const std::string& path, std::string_view readyNote) {
  const bool in = SignedIn(path);
  row.status = in ? "ready" : "signin";
  row.note = in ? readyNote : "Not signed in";
}

// Claude Code as its program tells it: the built-in agent asks it.
Harness claude(Agents& a) {
  Harness row{.id = "claude", .name = "Claude Code", .status = "missing", .note = "Not set up"};
  if (!a.Builtin) return row;
  const std::string path = agent::Look("claude");
  if (path.empty()) {
    row.note = "Not on this computer";
    return row;
  }
  // Node is still downloading: the agent can't be asked yet.
  if (server::Manager* rt = a.S.host->Rt.get();
      a.Builtin->command == "node" && rt && !rt->Ready("node")) {
    bySignIn(row, path, "Getting ready");
    return row;
  }
  // May start the program and wait for its answer, so the cheaper reasons for a missing row are
  // settled first.
  std::optional<HarnessInfo> got = a.info("claude");
  if (!got) {
    row.note = "Did not start";
    return row;
  }
  row.models = got->models;
  row.model = got->current;
  if (got->source == "key") {
    row.status = "ready";
    row.note = "API key";
  } else if (got->source == "login") {
    row.status = "ready";
    row.note = planName(got->plan);
  } else {
    // The program named neither a key nor a login, so the local check decides.
    bySignIn(row, path, "Signed in");
  }
  return row;
}

// Installation is checked first, so an agent that is signed in but not installed shows as missing.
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

// The house agent's row, when the house model is offered.
std::optional<Harness> house(Agents& a) {
  const server::ModelSlots& model = a.S.host->Near.Model;
  // Ready is called further down without another check, so a host that lacks it gets no row here.
  if (!model.Offered || !model.Ready || !model.Offered()) return std::nullopt;
  Harness row{.id = "tulvox",
              .name = "Tulvo Edit",
              .status = "ready",
              .note = "With your tulvolabs account",
              .models = {ModelOpt{
                  .id = "tulvox", .name = "TulvoX", .efforts = {"low", "medium", "high", "max"}}},
              .model = "tulvox"};
  // Sign-in comes before setup: the user sees the reason from Ready even when Claude Code is also
  // absent.
  if (auto [ready, why] = model.Ready(); !ready) {
    row.status = "signin";
    row.note = why;
  } else if (agent::Look("claude").empty()) {
    // A status of its own: signed in, but the Claude Code program that ModelSpec needs is not
    // found yet.
    row.status = "adapter";
    row.note = "Sets itself up when you pick it";
    if (a.Slots.ClaudeProgress) {
      auto [installing, failed] = a.Slots.ClaudeProgress(*a.S.host);
      if (installing)
        row.note = "Getting ready\u2026";
      else if (failed)
        row.note = "Setup didn't finish. Pick it to try again.";
    }
  }
  return row;
}

// Accepts a name that Look can find or a path that exists. The error code keeps a failing file
// check from throwing; it counts as not found.
bool commandFound(const std::string& command) {
  std::error_code ec;
  return !agent::Look(command).empty() || std::filesystem::exists(command, ec);
}

}  // namespace

std::vector<Harness> Harnesses(Agents& a) {
  const server::Host& h = *a.S.host;
  std::vector<Harness> rows;
  if (auto row = house(a)) rows.push_back(std::move(*row));
  rows.push_back(claude(a));
  rows.push_back(vendor(h, "codex", "Codex"));
  rows.push_back(vendor(h, "gemini", "Gemini CLI"));
  for (const auto& entry : ReadAgentsFile(h.App).agents) {
    // An entry under a built-in id would give two rows with the same id, and Spec would never
    // reach it.
    if (entry.id.empty() || entry.command.empty() || Reserved(entry.id)) continue;
    Harness row{.id = entry.id,
                .name = entry.name.empty() ? entry.id : entry.name,
                .status = "ready",
                .note = "Your agent",
                .custom = true};
    if (!commandFound(entry.command)) {
      // Tested before the sign-out mark, since signing in would not help an agent whose command is
      // gone.
      row.status = "missing";
      row.note = "Its command is not found";
    } else if (Agents::SignedOut(entry.id)) {
      row.status = "signin";
      row.note = "Not signed in";
    }
    rows.push_back(std::move(row));
  }
  for (Harness& row : rows) {
    // These two rows already carry their own models.
    if (row.id == "claude" || row.id == "tulvox") continue;
    if (auto cached = Agents::Cached(row.id)) {
      // An empty cached list leaves the row's models alone, but the current model is taken over
      // either way.
      if (!cached->models.empty()) row.models = cached->models;
      row.model = cached->current;
    }
  }
  return rows;
}

HarnessList ListHarnesses(Agents& a) {
  HarnessList out{.harnesses = Harnesses(a)};
  const std::string named = ReadAgentsFile(a.S.host->App).defaultAgent;
  // Both no choice and "builtin" mean Claude Code, which has no row named "builtin".
  const std::string candidate = named.empty() || named == "builtin" ? "claude" : named;
  // An agent named in the file stays the default even when it is not ready, so a signed-out choice
  // is kept. With nothing named, Claude Code must be ready to be taken.
  for (const auto& row : out.harnesses)
    if (row.id == candidate && (!named.empty() || row.status == "ready")) {
      out.defaultAgent = candidate;
      return out;
    }
  // Otherwise the first ready row wins: with nothing named, Claude Code signed out and Codex
  // ready, it is Codex, unless the house row above is ready too. If none is ready the default
  // stays empty.
  for (const auto& row : out.harnesses)
    if (row.status == "ready") {
      out.defaultAgent = row.id;
      return out;
    }
  return out;
}

}  // namespace tulvo::runs
