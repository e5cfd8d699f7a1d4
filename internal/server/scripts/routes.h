// The routes of transactions and snapshots on a project's table.
#pragma once

#include "internal/server/host/host.h"
#include "internal/server/http/mux.h"

namespace tulvo::scripts {

// Beginning, filling, committing and rolling back transactions, and a
// timeline's snapshots with their restore.
void TransactionsModule(const server::Server& s, server::Mux& mux);
// A transaction's state and cutting it back, which the table lists after
// the vocabulary lookup.
void TransactionStateModule(const server::Server& s, server::Mux& mux);

}  // namespace tulvo::scripts
