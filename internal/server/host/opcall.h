// One running op as every service runner sees it: who calls and where
// (ToolCtx), the call itself with its typed argument readers (OpCall), its
// answer before the envelope (OpOut), one op of an edit batch (EditOp), the
// answer of a landed batch (EditResult), the process-wide runner tables, and
// the small helpers the runners share.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/engine/checks/checks.h"
#include "internal/engine/edit/op.h"
#include "internal/engine/model/records.h"
#include "internal/engine/registry/opdef.h"
#include "internal/engine/registry/registry.h"
#include "internal/engine/session/proposals.h"
#include "internal/engine/session/request.h"
#include "internal/errs/error.h"
#include "internal/jsonform/record.h"
#include "internal/server/host/host.h"

namespace tulvo::server {

// Who calls an op and where; copied by value into every OpCall.
struct ToolCtx {
  std::string Run;       // the calling agent run's id; empty for the page and scripts
  std::string Timeline;  // the timeline the caller works on
  std::string Draft;     // the proposal the call works in
  std::string Token;     // the calling script's token; set exactly when a script calls
  std::string By;        // who edits are recorded as; empty counts as "script"
  // Where a long op reports progress (done, total, message); none here.
  // Fractions like 0.2 of 1 are reported as they are.
  std::function<void(double, double, const std::string&)> Progress;
};

// One op of an edit batch.
struct EditOp {
  std::string Name;
  registry::Args Args;  // every key of the op's object but "op" and "reason"
  std::string Reason;
};

// The answer of a landed batch of edit ops; jsonform writes its keys in the
// order below.
struct EditResult {
  std::string status = "ok";
  int64_t revision = 0;
  int64_t length = 0;
  bool dry_run = false;
  nlohmann::json changed;  // the change block; null beneath a proposal without a timeline
  std::optional<engine::Checks> checks;
  nlohmann::json proposal;                          // null unless the batch went into a proposal
  std::optional<std::vector<engine::Op>> commands;  // dry runs only
  std::string into;
  std::optional<engine::Proposal> over;
  // The ids of the clips the batch made, as the engine gave them; never on
  // the wire (changed names them for people).
  std::vector<std::string> added;

  static constexpr auto fields() {
    using namespace jsonform;
    using R = EditResult;
    return std::tuple{
        field("status", &R::status),         field("revision", &R::revision),
        field("length", &R::length),         omitEmpty("dry_run", &R::dry_run),
        field("changed", &R::changed),       omitEmpty("checks", &R::checks),
        omitEmpty("proposal", &R::proposal), omitEmpty("commands", &R::commands),
        omitEmpty("into", &R::into),         omitEmpty("over", &R::over),
    };
  }
};
// The same keys and omissions as the record's own JSON form; a JSON value
// keeps its keys sorted, so only jsonform writes them in the order above.
nlohmann::json toJSON(const EditResult& r);

// An op's answer before the envelope. Edit holds the EditResult of an edit
// op; Result is then its JSON.
struct OpOut {
  nlohmann::json Result;
  std::vector<std::string> Images;  // encoded pictures, bytes each
  std::string Note;
  std::vector<std::string> Warnings;
  std::shared_ptr<const EditResult> Edit;
};

// The timeline a caller works on: the live one, or the laid-over timeline of
// the proposal the caller works in. The revision is always the live one.
struct TimelineView {
  std::shared_ptr<const engine::Timeline> timeline;
  int64_t revision = 0;
  std::shared_ptr<const engine::Proposal> proposal;  // none for the live timeline
};

// A stretch of timeline frames, from included, to excluded.
struct FrameSpan {
  int64_t from = 0;
  int64_t to = 0;
};

// One run of one op.
struct OpCall {
  Server Srv;  // the host and project it runs in
  ToolCtx Ctx;
  registry::OpRef Def;  // none for a call made from an agent tool
  std::string Tl;       // the timeline the op works on
  registry::Args Args;  // decoded; numbers are doubles
  std::string Raw;      // the same arguments as JSON text

  // Typed readers; none fails: a wrong kind gives the default, empty or false.
  std::string Str(std::string_view key) const;
  bool Has(std::string_view key) const;
  double Num(std::string_view key, double def) const;
  int64_t Int(std::string_view key, int64_t def) const;
  bool Flag(std::string_view key) const;
  std::vector<std::string> Strs(std::string_view key) const;
  std::vector<int64_t> Ints(std::string_view key) const;

  // The timeline Tl as the caller sees it.
  errs::Result<TimelineView> View() const;
  // The rate of View's timeline, else the source's, else 24.
  double Fps(const engine::Source* src) const;
  // The source named by the "src" argument; with needsPicture it must list
  // media.
  errs::Result<std::shared_ptr<const engine::Source>> Source(bool needsPicture) const;
  // The "from" and "to" arguments within the timeline's length.
  errs::Result<FrameSpan> Span(const engine::Timeline& t) const;
  // The clip of t with the id when it has a picture of its own to grade;
  // points into t.
  errs::Result<const engine::Clip*> ClipNamed(const engine::Timeline& t, std::string_view id) const;
};

// Seconds as FFmpeg's time arguments take them: at least 0, six decimals.
std::string Secs(double seconds);

// A source's media file by key ("plate" is the source's own file).
struct SourceFile {
  std::string path;
  std::shared_ptr<const engine::Source> source;
};
errs::Result<SourceFile> MediaFile(const Server& s, std::string_view sourceID,
                                   std::string_view key);

// The names a screen recording shows or hides: trimmed, at least two
// characters, each once ignoring case, never "default" or "agent".
std::vector<std::string> CleanWords(const std::vector<std::string>& words);

using OpRunner = std::function<errs::Result<OpOut>(OpCall&)>;
using OpCheck = std::function<errs::Status(const Server&, const ToolCtx&, std::string_view raw)>;

// Filled once at start-up, before any request is served; read-only after.
std::map<std::string, OpRunner, std::less<>>& OpRunners();
std::map<std::string, OpCheck, std::less<>>& OpBeforeAsking();

// A plug-in's run on a file: an exporter writes it, an importer reads it.
using FileRunner = std::function<errs::Result<OpOut>(OpCall&, const std::string& path)>;

// What the plug-ins package runs for the op runner, the checks and the
// interchange ops; set once at start-up, empty members when it is not there.
// Each asks the loaded plug-ins afresh and answers an empty runner for none.
struct PluginRunners {
  std::function<OpRunner(std::string_view op)> Runner;  // call ops OpRunners lacks
  std::function<std::vector<engine::Finding>(const Server&, const engine::Timeline&)> Checks;
  std::function<FileRunner(std::string_view format)> Exporter, Importer;
};
PluginRunners& Plugins();

// The runner of a call op: the table's, else a plug-in's; empty for none.
OpRunner RunnerOf(std::string_view op);

}  // namespace tulvo::server
