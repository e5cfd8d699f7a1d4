#include "internal/server/host/tool_waits.h"

#include <condition_variable>
#include <mutex>

#include "internal/osproc/look_path.h"

namespace tulvo::server {

namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

// How often a wait looks at the part again; the manager has no signal of
// its own for a part becoming ready.
constexpr auto kLook = 100ms;

// Asks for the part and waits until it is ready, the stop comes or the
// deadline passes.
errs::Status ensure(const Server& s, std::stop_token stop, std::string_view name,
                    steady::time_point deadline) {
  auto rt = s.host ? s.host->Rt : nullptr;
  if (!rt || rt->Ready(name)) return {};
  rt->Get({std::string(name)});
  std::mutex mu;
  std::condition_variable_any cv;
  std::unique_lock lock(mu);
  while (!rt->Ready(name)) {
    if (stop.stop_requested()) return errs::Error(errs::Kind::cancelled, "context canceled");
    auto now = steady::now();
    if (now >= deadline) return errs::Error(errs::Kind::deadline, "context deadline exceeded");
    cv.wait_for(lock, stop, std::min<steady::duration>(kLook, deadline - now),
                [] { return false; });
  }
  return {};
}

}  // namespace

errs::Status EnsureTool(const Server& s, std::stop_token stop, std::string_view name) {
  return ensure(s, stop, name, steady::time_point::max());
}

errs::Status WaitTool(const Server& s, std::string_view name, std::chrono::milliseconds wait) {
  return ensure(s, {}, name, steady::now() + wait);
}

errs::Status WaitTool(const Server& s, std::stop_token stop, std::string_view name,
                      std::chrono::milliseconds wait) {
  return ensure(s, stop, name, steady::now() + wait);
}

std::string PythonBin(const Server& s) {
  const std::string& python = s.host->Python;
  if (python.starts_with("/")) return python;
  if (auto& rt = s.host->Rt; rt && rt->Ready("python"))
    if (std::string bin = rt->Bin("python", "python"); !bin.empty()) return bin;
  if (std::string found = osproc::LookPath(python); !found.empty()) return found;
  return python;
}

}  // namespace tulvo::server
