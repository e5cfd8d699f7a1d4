/*
 * Puts the transaction and snapshot routes on a project's table in two groups, so that the caller
 * can list other routes between them. Each handler goes through server::need before it runs.
 */
#include "internal/server/scripts/routes.h"

#include "internal/server/host/adapters.h"
#include "internal/server/scripts/snapshot_routes.h"
#include "internal/server/scripts/transactions.h"

namespace tulvo::scripts {

namespace {

// A route that needs the project's engine.
server::Handler project(const server::Server& s, Route route) {
  // Captures s by value, because the handler is kept for later requests, when the caller's
  // reference may be gone.
  return server::need(
      s, [s, route](server::Response& res, server::Request& req) { route(s, res, req); });
}

}  // namespace

void TransactionsModule(const server::Server& s, server::Mux& mux) {
  mux.Handle("POST /api/timelines/{id}/transactions", project(s, BeginTx));
  mux.Handle("POST /api/transactions/{tx}", project(s, TxOps));
  mux.Handle("POST /api/transactions/{tx}/commit", project(s, CommitTx));
  mux.Handle("POST /api/transactions/{tx}/rollback", project(s, RollbackTx));
  mux.Handle("GET /api/timelines/{id}/snapshots", project(s, Snapshots));
  mux.Handle("POST /api/timelines/{id}/snapshots/{rev}/restore", project(s, RestoreSnapshot));
}

void TransactionStateModule(const server::Server& s, server::Mux& mux) {
  mux.Handle("GET /api/transactions/{tx}", project(s, GetTx));
  mux.Handle("POST /api/transactions/{tx}/truncate", project(s, TruncateTx));
}

}  // namespace tulvo::scripts
