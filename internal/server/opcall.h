// One running op as every service runner sees it: who calls and where
// (ToolCtx), the call itself with its typed argument readers (OpCall), its
// answer before the envelope (OpOut), one op of an edit batch (EditOp), the
// answer of a landed batch (EditResult), and the process-wide runner tables.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/engine/checks.h"
#include "internal/engine/op.h"
#include "internal/engine/proposals.h"
#include "internal/engine/records.h"
#include "internal/engine/request.h"
#include "internal/engine/registry/opdef.h"
#include "internal/errs/error.h"
#include "internal/server/host.h"

namespace tulvo::server {

// Who calls an op and where; copied by value into every OpCall.
struct ToolCtx {
  std::string Run;       // the calling agent run's id; empty for the page and scripts
  std::string Timeline;  // the timeline the caller works on
  std::string Draft;     // the proposal the call works in
  std::string Token;     // the calling script's token; set exactly when a script calls
  std::string By;        // who edits are recorded as; empty counts as "script"
  // Where a long op reports progress (done, total, message); none here.
  std::function<void(int64_t, int64_t, const std::string&)> Progress;
};

// One op of an edit batch.
struct EditOp {
  std::string Name;
  registry::Args Args;  // every key of the op's object but "op" and "reason"
  std::string Reason;
};

// The answer of a landed batch of edit ops; written with its keys in the
// order below by toJSON.
struct EditResult {
  std::string status = "ok";
  int64_t revision = 0;
  int64_t length = 0;
  bool dry_run = false;
  nlohmann::json changed;  // the change block; null beneath a proposal without a timeline
  std::optional<engine::Checks> checks;
  nlohmann::json proposal;  // null unless the batch went into a proposal
  std::optional<std::vector<engine::Op>> commands;  // dry runs only
  std::string into;
  std::optional<engine::Proposal> over;
};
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

// One run of one op.
struct OpCall {
  Server S;
  ToolCtx Ctx;
  registry::OpRef Def;  // none for a call made from an agent tool
  std::string Tl;       // the timeline the op works on
  registry::Args A;     // decoded; numbers are doubles
  std::string Raw;      // the same arguments as JSON text

  // Typed readers; none fails: a wrong kind gives the default, empty or false.
  std::string Str(std::string_view key) const;
  bool Has(std::string_view key) const;
  double Num(std::string_view key, double def) const;
  int64_t Int(std::string_view key, int64_t def) const;
  bool Flag(std::string_view key) const;
  std::vector<std::string> Strs(std::string_view key) const;
  std::vector<int64_t> Ints(std::string_view key) const;
};

using OpRunner = std::function<errs::Result<OpOut>(OpCall&)>;
using OpCheck = std::function<errs::Status(const Server&, const ToolCtx&, std::string_view raw)>;

// Filled once at start-up, before any request is served; read-only after.
std::map<std::string, OpRunner, std::less<>>& OpRunners();
std::map<std::string, OpCheck, std::less<>>& OpBeforeAsking();

}  // namespace tulvo::server
