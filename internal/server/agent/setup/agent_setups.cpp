/*
 * Builds the set-up cards of three agents and runs the installs and sign-ins of Codex and Gemini
 * CLI. A card is put together on each request from the program lookup, the runtime's list of parts
 * and the agent's login entry; Claude's card is made from its own state instead. SignInAgent marks
 * the login entry busy and starts a background task, which runs the ACP sign-in, stores the first
 * page address and at the end clears busy and records a failure. The login entries are shared
 * under area.agents.mu.
 */
#include "internal/server/agent/setup/agent_setups.h"

#include <condition_variable>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "internal/agent/look.h"
#include "internal/logtail/log.h"
#include "internal/server/agent/runs/harness_spec.h"
#include "internal/server/agent/runs/signed_in.h"
#include "internal/server/agent/setup/acp_signin.h"
#include "internal/server/agent/setup/claude_setup.h"
#include "internal/server/agent/setup/program_version.h"

namespace tulvo::setup {

namespace {

constexpr std::chrono::minutes kSignInTime{15};
// The text the card shows; the actual reason goes to the log.
constexpr const char* kSignInFailed = "The sign-in didn't finish. Try again.";

// The ACP authentication method each agent is asked for.
std::string signInMethod(std::string_view id) {
  return id == "codex" ? "chatgpt" : id == "gemini" ? "oauth-personal" : "";
}

// A two-way choice: an id other than codex gives gemini, so the id must already be one of the two.
std::string programOf(std::string_view id) { return id == "codex" ? "codex-acp" : "gemini"; }

std::string runtimeBin(const server::Host& h, std::string_view part, std::string_view program) {
  // Empty without a runtime, which callers read as the program not coming from there.
  return h.Rt ? h.Rt->Bin(part, program) : "";
}

// The runtime's state of the part; none when the runtime does not list it.
std::optional<nlohmann::json> partState(const server::Host& h, std::string_view part) {
  if (!h.Rt) return std::nullopt;
  for (auto& st : h.Rt->Status())
    if (st.is_object() && st.value("name", "") == part) return st;
  return std::nullopt;
}

// Gets the runtime part and waits until it is ready, it fails or the limit
// passes.
errs::Status ensure(server::Host& h, std::string_view part, const Within& limit) {
  // Without a runtime there is nothing to fetch, and that counts as success.
  if (!h.Rt) return {};
  h.Rt->Get({std::string(part)});
  for (;;) {
    // Asked before the first pause, so a part that is already there returns at once. A part the
    // runtime doesn't list is neither ready nor failed, and the loop goes on until the limit.
    if (h.Rt->Ready(part)) return {};
    if (auto st = partState(h, part); st && st->value("state", "") == "failed")
      return errs::Error(st->value("error", std::string(part) + " did not download"));
    std::mutex mu;
    std::condition_variable_any cv;
    std::unique_lock lock(mu);
    // Nobody notifies this condition variable; it serves as a 250 ms pause that a stop of the
    // limit's token cuts short.
    if (cv.wait_for(lock, limit.token(), std::chrono::milliseconds(250), [] { return false; });
        limit.token().stop_requested())
      return errs::Error(errs::Kind::deadline, limit.why());
  }
}

AgentSetup claudeCard(ProgramSetup& area) {
  ClaudeState s = ClaudeStateOf(area);
  return {.id = "claude",
          .name = "Claude Code",
          .installed = s.installed,
          .signed_in = s.signed_in,
          .version = ProgramVersion(s.path),
          .installing = s.installing,
          .signing_in = s.signing_in,
          .login_url = s.login_url,
          .error = s.error};
}

// Runs on the thread area.Start makes. spec is a copy because it may be replaced below.
// SignInAgent has set busy, and it must be cleared here, or later sign-ins would never start.
void signInTask(ProgramSetup& area, const std::string& id, runs::AgentSpec spec) {
  server::Host& h = area.host;
  errs::Status st;
  {
    Within limit(kSignInTime);
    // Gemini CLI from the runtime runs on the runtime's node.
    if (partState(h, "gemini") && !runtimeBin(h, "gemini", "gemini").empty() &&
        ensure(h, "node", limit))
      if (auto again = runs::Spec(h, id)) spec = *again;
    st = AcpSignIn(limit, spec, signInMethod(id), [&](const std::string& url) {
      bool first = false;
      {
        std::lock_guard lock(area.agents.mu);
        signIn& entry = area.agents.login[id];
        // Only the first address is kept: if the program prints A and then B, the entry stays at A
        // and listeners are told once.
        if (entry.url.empty()) {
          entry.url = url;
          first = true;
        }
      }
      // Sent after the lock is released, because CardOf takes the same mutex.
      if (first) SetupChanged(h);
    });
  }
  // Credentials that arrived anyway make it no failure.
  const bool failed = !st && !runs::AgentSignedIn(id);
  {
    std::lock_guard lock(area.agents.mu);
    signIn& entry = area.agents.login[id];
    // busy and err change under one lock, so no card shows the sign-in as over while its error is
    // still to come.
    entry.busy = false;
    if (failed) entry.err = kSignInFailed;
  }
  if (failed) logtail::Logf("{} sign-in: {}", id, st.error().message());
  // Comes last because Forget tells listeners to look again, and by then the entry must hold the
  // outcome.
  Forget(h, id);
}

}  // namespace

bool HasCard(std::string_view id) { return id == "claude" || id == "codex" || id == "gemini"; }

AgentSetup CardOf(ProgramSetup& area, const std::string& id) {
  if (id == "claude") return claudeCard(area);
  const server::Host& h = area.host;
  AgentSetup card{.id = id, .name = std::string(runs::AgentName(id))};
  card.installed = runs::AgentInstalled(h, id);
  card.signed_in = runs::AgentSignedIn(id);
  const std::string program = programOf(id);
  // The program itself is asked for its version only when the runtime has no copy; a runtime
  // part's version comes from its state below.
  if (card.installed)
    if (std::string found = agent::Look(program);
        !found.empty() && runtimeBin(h, id, program).empty())
      card.version = ProgramVersion(found);
  if (auto part = partState(h, id)) {
    const std::string state = part->value("state", "");
    if (state == "ready") {
      card.version = part->value("version", "");
      card.own = true;
    }
    card.size = part->value("size", int64_t(0));
    card.done = part->value("done", int64_t(0));
    // An installed agent's card shows neither progress nor a download error, even when its part's
    // state is "failed".
    if (!card.installed) {
      if (state == "failed") card.error = part->value("error", "");
      if (state == "waiting" || state == "unpacking" || state == "downloading")
        card.installing = true;
    }
  }
  // Taken only now, so that none of the lookups above runs under the lock.
  std::lock_guard lock(area.agents.mu);
  if (auto it = area.agents.login.find(id); it != area.agents.login.end()) {
    card.signing_in = it->second.busy;
    // The address stays in the entry after the sign-in ends, so it is passed on only while one
    // runs.
    if (it->second.busy) card.login_url = it->second.url;
    // A download error goes first, and an old sign-in error is hidden once the agent counts as
    // signed in.
    if (card.error.empty() && !card.signed_in) card.error = it->second.err;
  }
  return card;
}

std::vector<AgentSetup> Cards(ProgramSetup& area) {
  return {CardOf(area, "claude"), CardOf(area, "codex"), CardOf(area, "gemini")};
}

errs::Result<AgentSetup> InstallAgent(ProgramSetup& area, const std::string& id) {
  // partState gives none without a runtime, so getting past this check also means Rt can be used
  // below.
  if (!partState(area.host, id))
    return errs::Error(errs::Kind::conflict,
                       std::string(runs::AgentName(id)) +
                           " can't be installed from the app here. Install it on this computer.");
  area.host.Rt->Get({id});
  return CardOf(area, id);
}

errs::Result<AgentSetup> SignInAgent(ProgramSetup& area, const std::string& id) {
  auto spec = runs::Spec(area.host, id);
  if (!spec)
    return errs::Error(errs::Kind::conflict,
                       std::string(runs::AgentName(id)) + " is not installed");
  // The first function runs before Start returns and may hold id by reference; the task outlives
  // this call and needs its own copies of id and spec.
  area.Start(
      area.agents.mu,
      [&area, &id] {
        signIn& entry = area.agents.login[id];
        // False keeps Start from launching a second task; the caller then gets the card of the
        // sign-in under way.
        if (entry.busy) return false;
        entry.busy = true;
        entry.url.clear();
        entry.err.clear();
        return true;
      },
      [&area, id, spec = *spec] { signInTask(area, id, spec); });
  return CardOf(area, id);
}

errs::Result<std::string> AgentLoginPage(ProgramSetup& area, const std::string& id) {
  std::lock_guard lock(area.agents.mu);
  auto it = area.agents.login.find(id);
  // Refused in three cases: no sign-in was ever started, the last one is over, or the running one
  // has not printed an address yet.
  if (it == area.agents.login.end() || !it->second.busy || it->second.url.empty())
    return errs::Error(errs::Kind::conflict, "no sign-in page to open");
  return it->second.url;
}

}  // namespace tulvo::setup
