#include <array>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "internal/server/agent/tools/call_context.h"
#include "internal/server/agent/tools/call_view.h"
#include "internal/server/agent/tools/project_tools.h"

namespace tulvo::tools {

namespace {

using nlohmann::json;

// Each kind of import and the op that brings it in.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kImports{{
    {"media", "media.import"},
    {"matte", "media.import"},
    {"sequence", "media.sequence"},
    {"font", "media.font_import"},
    {"lut", "media.lut_import"},
    {"subtitles", "media.subtitles"},
    {"sfx", "media.sfx_add"},
    {"timeline", "interchange.import"},
    {"relink", "media.relink"},
}};

const char* const kKinds =
    "kind is media, sequence, matte, font, lut, subtitles, sfx, timeline or relink";

std::string_view opOfKind(std::string_view kind) {
  for (const auto& [k, op] : kImports)
    if (k == kind) return op;
  return {};
}

}  // namespace

std::string ImportOp(const json& args) {
  auto it = args.find("kind");
  return it != args.end() && it->is_string() ? std::string(opOfKind(it->get<std::string>())) : "";
}

errs::Result<server::OpOut> toolImport(const server::Server&, const ToolCall& call) {
  server::OpCall c = OpCallOf(call);
  const std::string kind = c.Str("kind");
  const std::string_view op = opOfKind(kind);
  if (op.empty()) return errs::Error(errs::Kind::invalid, kKinds);
  if (kind == "matte" && c.Str("bin").empty()) c.Args["bin"] = "Mattes";
  if ((kind == "media" || kind == "matte") && c.Strs("paths").empty() && !c.Str("path").empty())
    c.Args["paths"] = json::array({c.Str("path")});
  server::OpRunner run = server::RunnerOf(op);
  if (!run) return errs::Error(fmt::format("{} has nothing to run it here", op));
  auto out = run(c);
  if (out) CallStepAs(call, "import", "Brought in " + kind, "");
  return out;
}

}  // namespace tulvo::tools
