#include "internal/server/agent/runs/agents.h"

namespace tulvo::runs {

void Agents::Forget(const std::string& agent) {
  dropInfo(agent);
  // Filed under the agent id: the spec a connection was started with has it.
  if (auto conn = conns.Filed(agent)) conns.Retire(conn);
  reapRetired();
}

}  // namespace tulvo::runs
