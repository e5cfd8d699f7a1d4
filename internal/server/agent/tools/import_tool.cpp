/*
 * Runs the import tool by turning the call's kind into an op and handing the arguments to that
 * op's runner. ImportOp names the op, ImportCard fails for a timeline file that can't be read, and
 * toolImport does the import. They share one table, so a kind means the same op in each.
 */
#include <array>
#include <filesystem>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "internal/server/agent/tools/call_context.h"
#include "internal/server/agent/tools/call_view.h"
#include "internal/server/agent/tools/project_tools.h"
#include "internal/server/exchange/import.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::tools {

namespace {

namespace fs = std::filesystem;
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

// Kept in step with kImports by hand.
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
  // A missing kind or one that isn't a string gives the same empty answer as an unknown one.
  return it != args.end() && it->is_string() ? std::string(opOfKind(it->get<std::string>())) : "";
}

errs::Result<CardArgs> ImportCard(const server::Server&, const ToolCall& call) {
  if (ImportOp(call.A) != "interchange.import") return CardArgs{};
  const std::string path = OpCallOf(call).Str("path");
  std::string format = fs::path(path).extension().string();
  // The extension comes with its dot, so "cut.XML" gives "xml". With no extension there is nothing
  // to cut, and substr(1) would throw.
  if (!format.empty()) format = textfmt::Lower(format.substr(1));
  const auto& importer = server::Plugins().Importer;
  // A plug-in that takes the format stands in for the built-in check.
  if (!importer || !importer(format))
    if (auto st = exchange::Readable(path); !st) return st.error();
  return CardArgs{};
}

errs::Result<server::OpOut> toolImport(const server::Server&, const ToolCall& call) {
  server::OpCall c = OpCallOf(call);
  const std::string kind = c.Str("kind");
  const std::string_view op = opOfKind(kind);
  if (op.empty()) return errs::Error(errs::Kind::invalid, kKinds);
  if (kind == "matte" && c.Str("bin").empty()) c.Args["bin"] = "Mattes";
  // A lone path becomes a list of one; paths given by the caller win over it.
  if ((kind == "media" || kind == "matte") && c.Strs("paths").empty() && !c.Str("path").empty())
    c.Args["paths"] = json::array({c.Str("path")});
  server::OpRunner run = server::RunnerOf(op);
  if (!run) return errs::Error(fmt::format("{} has nothing to run it here", op));
  auto out = run(c);
  if (out) CallStepAs(call, "import", "Brought in " + kind, "");
  return out;
}

}  // namespace tulvo::tools
