// The MCP endpoint of an agent thread: JSON-RPC 2.0 over HTTP POST, each
// request standing alone, answered as one JSON body or, when the client
// asks for progress, as a stream of server-sent events ending with the
// answer. The path names the thread; its newest run is the one the tools
// work for.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "internal/server/host/host.h"
#include "internal/server/http/request.h"

namespace tulvo::tools {

// A JSON-RPC error: code and message, no data.
struct RpcErr {
  int code = 0;
  std::string message;
};

// One streamed call's response: every write takes the lock, so events
// never interleave, and nothing is written once the last one went out
// (a report may come from another task after the call ended).
class EventStream {
 public:
  explicit EventStream(std::function<bool(std::string_view)> raw) : raw_(std::move(raw)) {}
  void Write(std::string_view bytes);
  // Writes the final bytes and closes the stream to later writes.
  void Finish(std::string_view bytes);

 private:
  std::mutex mu_;
  std::function<bool(std::string_view)> raw_;  // none once finished
};

// POST and GET /mcp/{run}, where {run} holds the thread id.
void Mcp(const server::Server& s, server::Response& res, server::Request& req);

// One answer object: the id as sent (JSON null when empty) and the
// result's JSON or the error.
void writeRPC(server::Response& res, const std::string& id, std::string_view result,
              const std::optional<RpcErr>& err);

// One server-sent event carrying a value's compact JSON.
std::string writeEvent(std::string_view json);

}  // namespace tulvo::tools
