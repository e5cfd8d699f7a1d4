/*
 * Serves the listing of the agents and the adding of a custom one. A posted body is read into a
 * small form, its name and command are trimmed, and an id is derived from the name. The entry then
 * joins the list inside a change of the agents file, where its final id is settled, and the reply
 * carries that id. Both handlers are wrapped by server::appRoute and capture the server value by
 * copy.
 */
#include "internal/server/agent/runs/agents_route.h"

#include <algorithm>
#include <chrono>
#include <regex>

#include <fmt/format.h>

#include "internal/server/agent/runs/agents.h"
#include "internal/server/agent/runs/harness_list.h"
#include "internal/server/agent/runs/harness_spec.h"
#include "internal/server/host/callers.h"
#include "internal/server/http/reply.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::runs {

namespace {

struct addBody {
  std::string name;
  std::string command;
  std::vector<std::string> args;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("name", &addBody::name), field("command", &addBody::command),
                      field("args", &addBody::args)};
  }
};

struct added {
  std::string id;
  static constexpr auto fields() { return std::tuple{jsonform::field("id", &added::id)}; }
};

void add(const server::Server& s, server::Response& res, server::Request& req) {
  addBody body;
  auto read = server::ReadJSON(req, body);
  std::string name = textfmt::TrimSpace(body.name);
  std::string command = textfmt::TrimSpace(body.command);
  // A body that could not be read and one with a blank name or command get the same 400, so the
  // check waits until both fields are trimmed.
  if (!read || name.empty() || command.empty()) {
    server::Fail(res, 400, "an agent needs a name and a command");
    return;
  }
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  AgentSpec entry{.id = NewAgentID(name, now), .name = name, .command = command, .args = body.args};
  // A taken id would never run (lookups take the first entry of an id): the
  // next free one of "-2", "-3", … is the new agent's.
  if (auto st = ChangeAgentsFile(s.host->App,
                                 [&](AgentsFile& f) {
                                   // The free id is sought inside the change, against the very
                                   // list the entry then joins. It is written back to entry
                                   // because the reply below reads it from there.
                                   entry.id = FreeAgentID(entry.id, f.agents);
                                   f.agents.push_back(entry);
                                 });
      !st) {
    server::Fail(res, 500, st.error().message());
    return;
  }
  server::WriteJSON(res, added{entry.id});
}

}  // namespace

std::string NewAgentID(std::string_view name, int64_t now) {
  static const std::regex good("^[a-z0-9][a-z0-9-]{0,31}$");
  std::string id;
  for (char c : textfmt::Lower(name)) {
    // Other characters at the start add nothing, as id is still empty, and a run of them adds one
    // dash, as the last character is then a dash already. "  --Spaced   out--  " becomes
    // "spaced-out-" here and loses its last dash below.
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
      id += c;
    else if (!id.empty() && id.back() != '-')
      id += '-';
  }
  while (!id.empty() && id.back() == '-') id.pop_back();
  // The pattern allows at most 32 characters, so a longer name gets the numbered id, as does a
  // name that left nothing.
  if (!std::regex_match(id, good) || Reserved(id)) return fmt::format("agent-{}", now % 100000);
  return id;
}

std::string FreeAgentID(const std::string& id, const std::vector<AgentSpec>& agents) {
  auto taken = [&](const std::string& candidate) {
    return std::any_of(agents.begin(), agents.end(),
                       [&](const AgentSpec& a) { return a.id == candidate; });
  };
  std::string free = id;
  // Each try builds on the first id, not on the last try, so "my-agent" leads to "my-agent-2" and
  // then "my-agent-3".
  for (int n = 2; taken(free); ++n) free = fmt::format("{}-{}", id, n);
  return free;
}

void AgentsModule(const server::Server& s, server::Mux& mux) {
  mux.Handle("GET /api/agents", server::appRoute([s](server::Response& res, server::Request&) {
               server::WriteJSON(res, ListHarnesses(AgentsOf(s)));
             }));
}

void AddAgentModule(const server::Server& s, server::Mux& mux) {
  mux.Handle("POST /api/agents", server::appRoute([s](server::Response& res, server::Request& req) {
               add(s, res, req);
             }));
}

}  // namespace tulvo::runs
