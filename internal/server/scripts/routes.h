// The scripts' routes on a project's table: transactions and snapshots,
// script runs and the background list.
#pragma once

#include "internal/server/host/host.h"
#include "internal/server/http/mux.h"

namespace tulvo::scripts {

using Route = void (*)(const server::Server&, server::Response&, server::Request&);

// Beginning, filling, committing and rolling back transactions, and a
// timeline's snapshots with their restore.
void TransactionsModule(const server::Server& s, server::Mux& mux);
// A transaction's state and cutting it back, which the table lists after
// the vocabulary lookup.
void TransactionStateModule(const server::Server& s, server::Mux& mux);

// POST /api/scripts, which runs a script for any client of the API.
void ScriptsModule(const server::Server& s, server::Mux& mux);
// The background list, a wait for one of its runs, and what keeps an agent busy.
void BackgroundModule(const server::Server& s, server::Mux& mux);

void RunScriptRoute(const server::Server& s, server::Response& res, server::Request& req);
void ListBackground(const server::Server& s, server::Response& res, server::Request& req);
void WaitBackground(const server::Server& s, server::Response& res, server::Request& req);
void AgentBusy(const server::Server& s, server::Response& res, server::Request& req);

}  // namespace tulvo::scripts
