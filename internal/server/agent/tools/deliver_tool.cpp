/*
 * Runs the deliver tool: renders, hand-off exports, render status, cancelling and the cache.
 * DeliverOp maps the what argument to an op name, DeliverCard checks the call and prepares the
 * arguments to show, and toolDeliver does the work through the oprun runners. DeliverCard changes
 * only its own copy of the arguments, so toolDeliver resolves the path again for itself.
 */
#include <array>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "internal/server/agent/tools/call_context.h"
#include "internal/server/agent/tools/call_view.h"
#include "internal/server/agent/tools/project_path.h"
#include "internal/server/agent/tools/project_tools.h"
#include "internal/server/exchange/export.h"
#include "internal/server/oprun/deliver_runners.h"
#include "internal/server/oprun/export_runner.h"
#include "internal/server/projects/path_asks.h"

namespace tulvo::tools {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kDeliveries{{
    {"render", "deliver.render"},
    {"export", "interchange.export"},
    {"status", "deliver.status"},
    {"cancel", "deliver.cancel"},
    {"cache", "deliver.cache"},
}};

const char* const kWhats = "what is render, export, status, cancel or cache";

std::string text(const json& args, const char* key) {
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : "";
}

void step(const ToolCall& call, const std::string& title) {
  CallStepAs(call, "deliver", title, "");
}

}  // namespace

std::string DeliverOp(const json& args) {
  const std::string what = text(args, "what");
  for (const auto& [w, op] : kDeliveries)
    if (w == what) return std::string(op);
  // Empty for an unknown what; toolDeliver is where that becomes an error.
  return "";
}

errs::Result<CardArgs> DeliverCard(const server::Server& s, const ToolCall& call) {
  json args = call.A;
  const std::string what = text(args, "what");
  if (what == "export") {
    const std::string format = text(args, "format");
    const auto& exporter = server::Plugins().Exporter;
    // The format is checked with exchange::Writable only when no plugin exporter takes it, and a
    // failure ends here with no card made.
    if (!exporter || !exporter(format))
      if (auto st = exchange::Writable(s, format); !st) return st.error();
  }
  CardArgs card;
  if (const std::string path = text(args, "path"); !path.empty()) {
    auto placed = PlacedPath(s, path);
    if (!placed) return placed.error();
    std::error_code ec;
    auto overwrite = args.find("overwrite");
    // Set only when a render with overwrite true would replace a file that exists outside the
    // project's folder. The error code overload keeps a failed look at the disk from throwing; it
    // then counts as no such file.
    card.Always = what == "render" && overwrite != args.end() && overwrite->is_boolean() &&
                  overwrite->get<bool>() && projects::Outside(s.Dir(), *placed) &&
                  fs::exists(*placed, ec);
    // The card carries the resolved path, not the one the caller typed.
    args["path"] = *placed;
  }
  card.Raw = args.dump();
  return card;
}

errs::Result<server::OpOut> toolDeliver(const server::Server& s, const ToolCall& call) {
  server::OpCall c = OpCallOf(call);
  if (const std::string path = c.Str("path"); !path.empty()) {
    auto placed = ProjectPath(s, path);
    if (!placed) return placed.error();
    c.Args["path"] = *placed;
  }
  const std::string what = c.Str("what");
  // Cache and status calls record no step on the run.
  if (what == "cache") return oprun::RunCache(c);
  if (what == "status") return oprun::RunRenderStatus(c);
  if (what == "render") {
    step(call, "Rendering");
    auto out = oprun::RunRender(c);
    // The object check comes first because value() throws on any other JSON type.
    if (out && out->Result.is_object() && out->Result.value("status", "") == "done") {
      std::string file = out->Result.value("file", "");
      if (file.empty()) file = out->Result.value("path", "");
      step(call, "Rendered " + fs::path(file).filename().string());
    }
    return out;
  }
  if (what == "cancel") {
    auto out = oprun::RunRenderCancel(c);
    // The step is recorded only on success, so the run never claims a stop that failed.
    if (out) step(call, "Stopped render " + c.Str("id"));
    return out;
  }
  if (what == "export") {
    auto out = oprun::RunExport(c);
    if (out) step(call, "Handed off as " + c.Str("format"));
    return out;
  }
  return errs::Error(errs::Kind::invalid, kWhats);
}

}  // namespace tulvo::tools
