// Transactions over HTTP: a proposal of the engine that a caller with a
// token opens, fills with engine commands in batches, cuts back, commits
// as one history step or rolls back, while the live timeline stays as it
// is until the commit.
#pragma once

#include "internal/server/host/host.h"
#include "internal/server/http/request.h"

namespace tulvo::scripts {

// POST /api/timelines/{id}/transactions
void BeginTx(const server::Server& s, server::Response& res, server::Request& req);
// POST /api/transactions/{tx}
void TxOps(const server::Server& s, server::Response& res, server::Request& req);
// POST /api/transactions/{tx}/truncate
void TruncateTx(const server::Server& s, server::Response& res, server::Request& req);
// POST /api/transactions/{tx}/commit
void CommitTx(const server::Server& s, server::Response& res, server::Request& req);
// POST /api/transactions/{tx}/rollback
void RollbackTx(const server::Server& s, server::Response& res, server::Request& req);
// GET /api/transactions/{tx}
void GetTx(const server::Server& s, server::Response& res, server::Request& req);

}  // namespace tulvo::scripts
