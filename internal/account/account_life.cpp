/*
 * Builds the lifecycle table for the account's "state" field: five states, each with its meaning
 * and the states it may move to, handed out through one accessor. "failed", for example, can go
 * back to "waiting" for another try.
 */
#include "internal/account/account.h"

namespace tulvo::account {

const lifecycle::Machine& AccountLife() {
  using lifecycle::At;
  using lifecycle::On;
  // Built on the first call, which C++ makes thread-safe, and kept until the program ends, so
  // callers may hold on to the reference.
  static const lifecycle::Machine m = lifecycle::Machine::New(
      "account", "The tulvolabs account on this machine (/api/account, the host's account event)",
      "state",
      {At("off",
          "This build has no sign-in. One that has is signed_out from its first report, or "
          "signed_in when the keychain holds a sign-in",
          {"signed_out", "signed_in"}),
       At("signed_out", "Nobody is signed in", {"waiting", "signed_in"}),
       On("waiting",
          "A sign-in was started and waits on the browser, or on a code typed on another device "
          "(pending)",
          {"signed_in", "failed", "signed_out"}),
       At("failed",
          "The sign-in did not work (pending.error), or its page or code ran out of time "
          "(pending.expired); it can be tried again",
          {"waiting", "signed_out", "signed_in"}),
       At("signed_in", "Signed in (user); this_run_only when the keychain refused to keep it",
          {"signed_out", "waiting"})});
  return m;
}

}  // namespace tulvo::account
