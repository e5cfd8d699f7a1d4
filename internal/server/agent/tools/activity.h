// What happened on a timeline since an agent last looked: the history
// steps not made by the agent, and where its proposal stands.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "internal/errs/error.h"
#include "internal/server/host/host.h"

namespace tulvo::tools {

struct ActivityRead {
  nlohmann::json record;  // since_revision, revision, steps and, when known, proposal
  int64_t revision = 0;   // the timeline's current revision
};

// The steps after revision since that are not the agent's, only the last 20
// when since is 0; the proposal's state when the engine knows that id.
errs::Result<ActivityRead> Activity(const server::Server& s, const std::string& timeline,
                                    int64_t since, const std::string& proposal);

// The revision each thread last caught up with on each timeline, by
// "thread|timeline"; one for the process, safe from any task.
class SeenRevs {
 public:
  int64_t Get(const std::string& key);
  void Put(const std::string& key, int64_t revision);

 private:
  std::mutex mu_;
  std::map<std::string, int64_t> seen_;
};
SeenRevs& SeenRev();

}  // namespace tulvo::tools
