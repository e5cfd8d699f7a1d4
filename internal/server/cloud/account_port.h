// The host's account: made once at start, told to every page on each
// change, and reached by the other packages through server::Account.
#pragma once

#include <memory>
#include <string>

#include "internal/account/account.h"
#include "internal/server/host/host.h"

namespace tulvo::cloud {

// Makes the host's account from the flags' values and starts its upkeep.
// The token store is the file $TULVO_KEYRING_FILE names, else the
// desktop's Secret Service, else (no Secret Service answers) keyring.json
// in the app data folder.
void StartAccount(server::Host& h, const std::string& client, const std::string& workos,
                  const std::string& cloud);

// Makes the account the host's, told to every page on each change.
void UseAccount(server::Host& h, std::shared_ptr<account::Account> a);

// Gives a host that started without one an account with no sign-in.
void EnsureAccount(server::Host& h);

// The account behind the host's; none when the host's is another kind.
std::shared_ptr<account::Account> AccountOf(const server::Host& h);

}  // namespace tulvo::cloud
