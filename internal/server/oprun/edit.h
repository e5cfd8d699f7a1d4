// Landing edit ops: a batch of ops lowered against one timeline and landed
// all-or-nothing, live, into a proposal, or beneath a shown proposal. A
// failed op's error has its place in the batch; the engine's refusal of an
// edit beneath a proposal is of the refused kind, its reason the engine's
// word ("drafting", "built_on").
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/engine/edit/op.h"
#include "internal/engine/model/records.h"
#include "internal/engine/session/request.h"
#include "internal/errs/error.h"
#include "internal/server/host/host.h"
#include "internal/server/host/opcall.h"
#include "internal/server/http/request.h"

namespace tulvo::oprun {

using Expectations = std::map<std::string, engine::Expect>;

// Splits a list of op objects into ops: name from "op", the optional
// reason, every other key an argument. Reasons are required for the agents'
// edit tool.
errs::Result<std::vector<server::EditOp>> EditOps(const nlohmann::json& list, bool reasons);

// Lowers every op in order, each against the timeline as the ops before it
// left it; a failure is a batch error at the op's index. With a mint, new
// ids are given from it, as the landing will give them.
errs::Result<std::vector<engine::Op>> lowerOn(const server::Server& s,
                                              const engine::Timeline& working,
                                              const std::vector<server::EditOp>& ops,
                                              const std::optional<engine::Mint>& mint = {});

// Lands a batch on the timeline: live, or into the caller's proposal.
// A base revision of 0 checks none; with expectations the clips decide.
errs::Result<server::EditResult> runEditTry(const server::Server& s, const std::string& timeline,
                                            const std::vector<server::EditOp>& ops,
                                            std::string label, bool dryRun,
                                            const server::ToolCtx& ctx, const std::string& why,
                                            const Expectations& expect, int64_t base, bool retry);

// Whether the context's edits go into a proposal rather than land live.
bool Proposing(const server::ToolCtx& ctx);

// runEditTry with the one retry of a stale landing allowed.
errs::Result<server::EditResult> RunEdit(const server::Server& s, const server::ToolCtx& ctx,
                                         const std::string& timeline,
                                         const std::vector<server::EditOp>& ops, std::string label,
                                         const std::string& why, bool dryRun,
                                         const Expectations& expect, int64_t base);

// The artist's edit beneath a shown proposal: it lands live and the
// proposal is laid over it again.
errs::Result<server::EditResult> RunEditOver(const server::Server& s, const std::string& timeline,
                                             const std::vector<server::EditOp>& ops,
                                             std::string label, int64_t base,
                                             const server::ToolCtx& ctx,
                                             const std::string& proposal, bool retry);

// The timeline's current revision; 0 without an engine or such a timeline.
int64_t RevisionOf(const server::Server& s, const std::string& timeline);

// Who an edit is recorded as: the app names itself (else def); a script or
// an agent is what its token says, whatever its body claims.
std::string EditorOf(const server::Request& req, const std::string& claimed,
                     const std::string& def);

// The token of a calling script: its X-Tulvo-Script header, else the
// bearer token it was admitted with.
std::string ScriptToken(const server::Request& req);

// POST /api/timelines/{id}/edit.
void EditRoute(const server::Server& s, server::Response& res, server::Request& req);

}  // namespace tulvo::oprun
