#include "internal/server/agent/tools/mcp.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "internal/jsonform/bounded.h"
#include "internal/server/agent/runs/agents.h"
#include "internal/server/agent/tools/dispatch.h"
#include "internal/server/agent/tools/progress.h"
#include "internal/server/agent/tools/tool_table.h"
#include "internal/server/http/reply.h"

namespace tulvo::tools {

namespace {

// The request is read with its members in their order, so the arguments
// reach the tool as the agent wrote them.
using ojson = nlohmann::ordered_json;

constexpr int kBadRequest = -32000;
constexpr int kParseError = -32700;
constexpr int kNoMethod = -32601;
constexpr int kBadParams = -32602;
constexpr int kRunOver = -32001;

const char* const kInstructions =
    "The tools of a video editor: inspect reads, look sees, edit changes the timeline through "
    "registry ops (a proposal that goes on the timeline when the turn ends), run runs Python with "
    "the whole tulvo API, keep keeps or discards, import, deliver and settings ask the artist "
    "first. The craft is in inspect what=skills.";

template <class J>
std::string compact(const J& v) {
  return v.dump(-1, ' ', false, J::error_handler_t::replace);
}

// The protocol versions the endpoint speaks, newest first: the tools, their
// calls and their progress work alike in each.
constexpr std::array<std::string_view, 4> kVersions = {"2025-11-25", "2025-06-18", "2025-03-26",
                                                       "2024-11-05"};

bool speaks(std::string_view version) {
  return std::ranges::find(kVersions, version) != kVersions.end();
}

nlohmann::json initialized(const ojson& params) {
  std::string version = "2025-06-18";  // for a client that names none
  if (params.is_object())
    if (auto v = params.find("protocolVersion");
        v != params.end() && v->is_string() && !v->get<std::string>().empty())
      // A version the endpoint does not speak gets the newest it does, and
      // the client decides whether to go on.
      version = speaks(v->get<std::string>()) ? v->get<std::string>() : std::string(kVersions[0]);
  return {{"protocolVersion", version},
          {"capabilities", {{"tools", {{"listChanged", false}}}}},
          {"serverInfo", {{"name", "editor"}, {"title", "tulvolabs"}, {"version", "0.4.0"}}},
          {"instructions", kInstructions}};
}

// Each record with its members in the table's order.
std::string toolList() {
  std::string list;
  for (const Tool& t : Tools()) list += (list.empty() ? "" : ",") + jsonform::toJSON(t);
  return R"({"tools":[)" + list + "]}";
}

// The parameters of tools/call.
struct callParams {
  std::string name;
  std::string arguments;      // raw; empty when absent
  std::string progressToken;  // raw; empty when absent
};

std::optional<callParams> callParamsOf(const ojson& params) {
  callParams out;
  if (params.is_null()) return out;
  if (!params.is_object()) return std::nullopt;
  if (auto n = params.find("name"); n != params.end()) {
    if (!n->is_string()) return std::nullopt;
    out.name = n->get<std::string>();
  }
  if (auto a = params.find("arguments"); a != params.end()) out.arguments = compact(*a);
  if (auto m = params.find("_meta"); m != params.end() && !m->is_null()) {
    if (!m->is_object()) return std::nullopt;
    if (auto t = m->find("progressToken"); t != m->end() && !t->is_null())
      out.progressToken = compact(*t);
  }
  return out;
}

// The answer object, members in the order JSON-RPC writes them, with room
// for the bytes that follow it (a line feed, the event's end).
std::string answerOf(const std::string& id, std::string_view result,
                     const std::optional<RpcErr>& err) {
  std::string body;
  body.reserve(result.size() + id.size() + 64);
  body += R"({"jsonrpc":"2.0","id":)";
  body += id.empty() ? "null" : id;
  if (err) {
    body += R"(,"error":)";
    body += compact(nlohmann::json{{"code", err->code}, {"message", err->message}});
  } else {
    body += R"(,"result":)";
    body += result;
  }
  body += '}';
  return body;
}

std::string progressEvent(const std::string& token, double done, double total,
                          const std::string& message) {
  nlohmann::json params = {{"progress", done}, {"message", message}};
  if (total > 0) params["total"] = total;
  // The token goes out byte for byte as it came.
  std::string p = compact(params);
  p.insert(1, fmt::format(R"("progressToken":{},)", token));
  return writeEvent(
      fmt::format(R"({{"jsonrpc":"2.0","method":"notifications/progress","params":{}}})", p));
}

void streamedCall(const server::Server& s, server::Request& req, const std::string& id,
                  const callParams& call, server::ToolCtx ctx) {
  req.Streamed = true;
  auto out = std::make_shared<EventStream>(req.Raw);
  out->Write(
      "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
      "Connection: close\r\n\r\n");
  ctx.Progress = ProgressSender(
      [out, token = call.progressToken](double done, double total, const std::string& message) {
        out->Write(progressEvent(token, done, total, message));
      });
  out->Finish(writeEvent(answerOf(id, CallTool(s, call.name, call.arguments, ctx), std::nullopt)));
}

}  // namespace

void EventStream::Write(std::string_view bytes) {
  std::lock_guard lock(mu_);
  if (raw_) (void)raw_(bytes);  // a client that hung up misses the rest
}

void EventStream::Finish(std::string_view bytes) {
  std::lock_guard lock(mu_);
  if (!raw_) return;
  (void)raw_(bytes);
  raw_ = nullptr;  // the connection ends with the handler
}

void writeRPC(server::Response& res, const std::string& id, std::string_view result,
              const std::optional<RpcErr>& err) {
  res.set(server::http::field::content_type, "application/json");
  res.set(server::http::field::cache_control, "no-store");
  std::string body = answerOf(id, result, err);
  body += '\n';
  res.body() = std::move(body);
}

std::string writeEvent(std::string_view json) {
  return fmt::format("event: message\ndata: {}\n\n", json);
}

void Mcp(const server::Server& s, server::Response& res, server::Request& req) {
  if (req.msg.method() == server::http::verb::get) {
    res.set(server::http::field::allow, "POST");
    return server::Fail(res, 405, "this server answers POST only");
  }
  // After initialize a client names the version agreed on in each request.
  if (std::string_view v = req.Header("MCP-Protocol-Version"); !v.empty() && !speaks(v)) {
    writeRPC(res, "", "",
             RpcErr{kBadRequest, fmt::format("unsupported protocol version {} (supported: {})", v,
                                             fmt::join(kVersions, ", "))});
    res.result(400);
    return;
  }
  auto read = jsonform::parseAs<ojson>(req.msg.body());
  ojson msg = read ? std::move(*read) : ojson();
  const bool decoded = msg.is_object() && (!msg.contains("method") || msg["method"].is_string());
  if (!decoded) return writeRPC(res, "", "", RpcErr{kParseError, "parse error"});
  const bool notice = !msg.contains("id");
  const std::string id = notice ? "" : compact(msg["id"]);
  const std::string method = msg.value("method", "");
  const ojson params = msg.value("params", ojson());

  std::optional<runs::Run> run = runs::AgentsOf(s).Head(req.PathValue("run"));
  const RpcErr over{kRunOver, "this run is over"};
  if (!run || (method == "tools/call" && !runs::Active(run->status)))
    return writeRPC(res, id, "", over);
  // By stays empty: the call is the agent's.
  server::ToolCtx ctx{.Run = run->id, .Timeline = run->timeline};

  // A notice of any kind, a cancellation too, is taken and let be.
  if (notice) {
    res.result(202);
    res.body().clear();
    return;
  }
  if (method == "initialize") return writeRPC(res, id, compact(initialized(params)), std::nullopt);
  if (method == "tools/list") return writeRPC(res, id, toolList(), std::nullopt);
  if (method == "ping") return writeRPC(res, id, "{}", std::nullopt);
  if (method != "tools/call")
    return writeRPC(res, id, "", RpcErr{kNoMethod, "no method " + method});

  std::optional<callParams> call = callParamsOf(params);
  if (!call) return writeRPC(res, id, "", RpcErr{kBadParams, "bad params"});
  const bool progress = !call->progressToken.empty() && req.Raw && req.HungUp &&
                        req.Header("Accept").find("text/event-stream") != std::string_view::npos;
  if (progress) return streamedCall(s, req, id, *call, std::move(ctx));
  writeRPC(res, id, CallTool(s, call->name, call->arguments, ctx), std::nullopt);
}

}  // namespace tulvo::tools
