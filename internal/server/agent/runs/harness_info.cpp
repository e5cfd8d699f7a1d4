// What running agent programs tell of their models and account, cached for
// the whole process: every project's area and the project-less view's ask
// the same programs.
#include <map>
#include <mutex>
#include <set>

#include "internal/logtail/log.h"
#include "internal/server/agent/runs/agents.h"

namespace tulvo::runs {

namespace {

using clock = std::chrono::system_clock;
// How long an answer is reused before info asks the program again.
constexpr auto kFresh = std::chrono::minutes(10);
constexpr std::chrono::milliseconds kInfoWait = std::chrono::seconds(20);

// Guards both infos and signedOut, which all projects and threads share.
std::mutex infoMu;
std::map<std::string, HarnessInfo, std::less<>> infos;
// The agents whose last turn found them signed out.
std::set<std::string, std::less<>> signedOut;

// A missing key and a value that is not a string both read as empty, so callers need no type
// checks.
std::string text(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

// Fails only when the answer is not an object. Missing or misshapen parts are skipped and leave
// their fields empty.
std::optional<HarnessInfo> decoded(const nlohmann::json& r) {
  if (!r.is_object()) return std::nullopt;
  HarnessInfo got{.current = text(r, "current"), .at = clock::now()};
  if (auto m = r.find("models"); m != r.end() && m->is_array())
    for (const auto& opt : *m) {
      if (!opt.is_object()) continue;
      ModelOpt o{.id = text(opt, "id"), .name = text(opt, "name"), .note = text(opt, "note")};
      if (auto e = opt.find("efforts"); e != opt.end() && e->is_array())
        for (const auto& level : *e)
          if (level.is_string()) o.efforts.push_back(level.get<std::string>());
      got.models.push_back(std::move(o));
    }
  if (auto a = r.find("account"); a != r.end() && a->is_object()) {
    got.plan = text(*a, "plan");
    got.source = text(*a, "source");
  }
  return got;
}

}  // namespace

// Hands out a copy, whatever its age, and never asks the program; only info looks at freshness.
std::optional<HarnessInfo> Agents::Cached(const std::string& agent) {
  std::lock_guard lock(infoMu);
  auto it = infos.find(agent);
  if (it == infos.end()) return std::nullopt;
  return it->second;
}

// Gives the fresh cached entry, or asks the program for a new one. Each failure on the way falls
// back to the old entry, however stale, so the result is empty only if nothing was cached.
std::optional<HarnessInfo> Agents::info(const std::string& agent) {
  std::optional<HarnessInfo> old = Cached(agent);
  // An entry whose source is "none" is never taken as fresh, so a sign-in made since then shows at
  // the next call.
  if (old && old->source != "none" && clock::now() - old->at < kFresh) return old;
  if (!Spec) return old;
  auto spec = Spec(*S.host, agent);
  if (!spec) return old;
  auto conn = conns.Conn(*spec);
  if (!conn) return old;
  auto answer = (*conn)->request({.method = "_editor/info", .limit = kInfoWait});
  if (!answer) {
    logtail::Logf("{}: no _editor/info: {}", agent, answer.error().message());
    return old;
  }
  std::optional<HarnessInfo> got = decoded(*answer);
  if (!got) return old;
  // Locked only now: the request above may wait up to twenty seconds, and holding the lock that
  // long would stall every project's Cached and SignedOut.
  std::lock_guard lock(infoMu);
  infos[agent] = *got;
  return got;
}

// Stores the models an agent reported by itself. An empty or missing list returns early and leaves
// the earlier entry as it was.
void Agents::noteModels(const std::string& agent, const nlohmann::json& models) {
  if (!models.is_object()) return;
  auto list = models.find("availableModels");
  if (list == models.end() || !list->is_array() || list->empty()) return;
  // Dated a year ahead, the entry has a negative age in info and so passes as fresh until that
  // date plus ten minutes. A later report or dropInfo still replaces or removes it.
  HarnessInfo got{.current = text(models, "currentModelId"),
                  .at = clock::now() + std::chrono::days(365)};
  for (const auto& m : *list) {
    if (!m.is_object()) continue;
    std::string id = text(m, "modelId");
    std::string name = text(m, "name");
    got.models.push_back(
        ModelOpt{.id = id, .name = name.empty() ? id : name, .note = text(m, "description")});
  }
  std::lock_guard lock(infoMu);
  // Claude Code's entry carries the account its program told; its models came with it.
  if (agent == "claude" && infos.contains(agent)) return;
  infos[agent] = std::move(got);
}

// Forgets the sign-out mark along with the models, so the agent starts over with neither.
void Agents::dropInfo(const std::string& agent) {
  std::lock_guard lock(infoMu);
  infos.erase(agent);
  signedOut.erase(agent);
}

void Agents::noteSignedOut(const std::string& agent, bool out) {
  std::lock_guard lock(infoMu);
  if (out)
    signedOut.insert(agent);
  else
    signedOut.erase(agent);
}

bool Agents::SignedOut(const std::string& agent) {
  std::lock_guard lock(infoMu);
  return signedOut.contains(agent);
}

}  // namespace tulvo::runs
