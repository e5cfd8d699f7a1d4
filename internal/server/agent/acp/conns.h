// The connections of one run area: at most one live program per agent id,
// started under that agent's start lock, and the retired ones until no turn
// uses them.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "internal/server/agent/acp/conn.h"

namespace tulvo::acp {

class AgentConns {
 public:
  // mu is the run area's lock; these fields are guarded by it too. The asker
  // must outlive every connection made here.
  AgentConns(std::mutex& mu, Place place, Limits limits = {}, Asker* asker = nullptr);

  const Place& place() const { return place_; }
  // Where the programs run, asked at each start: the area's folder can
  // change when its project opens. Set before the first start.
  void setDir(std::function<std::string()> dir) { dir_ = std::move(dir); }

  // The live connection for the agent, started when there is none.
  errs::Result<std::shared_ptr<AcpConn>> Conn(const runs::AgentSpec& spec);
  // The agent's start lock, made on first use and kept.
  std::shared_ptr<std::mutex> startLock(const std::string& id);
  // The live connection filed under the agent id; none when there is none.
  std::shared_ptr<AcpConn> Filed(const std::string& id);
  // Takes the connection out of use: the agent's next turn starts a new one.
  void Retire(const std::shared_ptr<AcpConn>& conn);
  // Ends the retired connections for which inUse (called under the area's
  // lock) is false.
  void reap(const std::function<bool(const AcpConn&)>& inUse);
  // Ends every connection, waiting up to 5 s for each program to end; a
  // start under way ends its program.
  void Quit();

 private:
  std::mutex& Mu;
  Place place_;
  std::function<std::string()> dir_;
  Limits limits_;
  Asker* asker_;
  std::map<std::string, std::shared_ptr<AcpConn>> Conns;
  std::vector<std::shared_ptr<AcpConn>> old;
  int64_t quits = 0;
  std::map<std::string, std::shared_ptr<std::mutex>> starting;
};

}  // namespace tulvo::acp
