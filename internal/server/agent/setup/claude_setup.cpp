/*
 * Runs Claude Code's install and sign-in in the background and reports their state. InstallClaude
 * and SignInClaude each claim a flag in area.claude and hand a task to area.Start; the task does
 * the work, clears the flag, stores an error text on failure and calls Forget, which tells
 * listeners. Flags, page address and error text are shared under c.mu. Install and sign-in have
 * separate flags but one error text, so starting either clears what the other left.
 */
#include "internal/server/agent/setup/claude_setup.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>

#include "internal/agent/look.h"
#include "internal/logtail/log.h"
#include "internal/osproc/open.h"
#include "internal/osproc/tree.h"
#include "internal/server/agent/acp/env.h"
#include "internal/server/agent/runs/signed_in.h"
#include "internal/server/agent/setup/claude_install.h"
#include "internal/server/agent/setup/lines.h"
#include "internal/server/agent/setup/sign_in_page.h"

namespace tulvo::setup {

namespace {

constexpr std::chrono::minutes kInstallTime{10};
constexpr std::chrono::minutes kSignInTime{15};
constexpr std::size_t kLine = 64 * 1024;
// The card gets this fixed text; the real reason and the installer's output go to the log.
constexpr const char* kDidNotInstall =
    "Claude Code did not install. Check the internet connection and try again.";
constexpr const char* kSignInFailed = "The sign-in didn't finish. Try again.";

void install(ProgramSetup& area) {
  ClaudeSetup& c = area.claude;
  const server::Host& h = area.host;
  std::string output;
  errs::Status st;
  {
    // One limit covers the whole install. With only an address or only a digest set, the script
    // way is still taken and then refused, with no fallback to npm.
    Within limit(kInstallTime);
    // The maker's script when its address and digest are set, else npm.
    if (!h.ClaudeInstallURL.empty() || !h.ClaudeInstallSum.empty())
      st = RunInstallScript(limit, h.ClaudeInstallURL, h.ClaudeInstallSum, output);
    else
      st = InstallFromNpm(limit, ClaudeFolder(h.App), h.ClaudeRegistry, output);
  }
  // A clean exit is not enough: the program must also turn up in the lookup, which includes the
  // app's own bin folder.
  if (st && agent::Look("claude").empty())
    st = errs::Error("the install ran, but no claude program is found afterwards");
  {
    std::lock_guard lock(c.mu);
    c.installing = false;
    if (!st) c.err = kDidNotInstall;
  }
  if (!st) logtail::Logf("claude install failed: {}: {}", st.error().message(), output);
  // Comes after the flag is cleared, because listeners told by Forget would otherwise still read
  // an install under way.
  Forget(area.host, "claude");
}

// Claude Code's "auth login", its output and errors read as one, each
// address it prints seen until the first one is kept.
errs::Status login(ProgramSetup& area, const std::string& path, const Within& limit) {
  ClaudeSetup& c = area.claude;
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) return errs::Error("pipe: could not make one");
  osproc::Fd ours(pipe[0]), theirs(pipe[1]);
  osproc::Command cmd{.program = path, .args = {"auth", "login"}, .env = acp::InheritedEnv()};
  cmd.out = cmd.err = theirs.get();
  osproc::Tree tree(cmd);
  if (auto st = osproc::Start(cmd); !st) return st;
  tree.Started();
  // While our copy of the write end is open, EachLine would never see the end of the output.
  theirs.reset();
  // The kill on the limit ends the output, which lets EachLine return and Wait collect the exit.
  std::stop_callback onLimit(limit.token(), [&] { tree.Kill(); });
  // Reads on this thread to the end of the output, even once a page is known, so the program can't
  // block on a full pipe.
  EachLine(ours.get(), kLine, [&](std::string_view line) {
    auto pages = SignInPages(line);
    if (pages.empty()) return;
    bool first = false;
    {
      std::lock_guard lock(c.mu);
      // SignInClaude empties this at the start, so the first address of each run is kept and later
      // ones are ignored.
      if (c.loginURL.empty()) {
        c.loginURL = pages.front();
        first = true;
      }
    }
    if (first) SetupChanged(area.host);
  });
  return osproc::Wait(cmd);
}

void signInTask(ProgramSetup& area, const std::string& path) {
  ClaudeSetup& c = area.claude;
  errs::Status st;
  bool passed = false;
  {
    Within limit(kSignInTime);
    st = login(area, path, limit);
    // Taken inside the block because limit ends with it. A program killed at the limit fails just
    // like one that refused, and this tells them apart.
    passed = limit.passed();
  }
  {
    std::lock_guard lock(c.mu);
    c.signingIn = false;
    // The limit ending it is no failure of the sign-in.
    if (!st && !passed) c.err = kSignInFailed;
  }
  Forget(area.host, "claude");
}

}  // namespace

ClaudeState ClaudeStateOf(ProgramSetup& area) {
  ClaudeState s;
  s.path = agent::Look("claude");
  // The lookup and the sign-in check come before the lock, so other threads don't wait on them.
  s.installed = !s.path.empty();
  s.signed_in = s.installed && runs::SignedIn(s.path);
  ClaudeSetup& c = area.claude;
  std::lock_guard lock(c.mu);
  s.installing = c.installing;
  s.signing_in = c.signingIn;
  // The address outlives the sign-in, so the state shows it only while one runs.
  if (c.signingIn) s.login_url = c.loginURL;
  s.error = c.err;
  return s;
}

ClaudeState InstallClaude(ProgramSetup& area) {
  ClaudeSetup& c = area.claude;
  area.Start(
      c.mu,
      [&c] {
        if (c.installing) return false;
        c.installing = true;
        c.err.clear();
        return true;
      },
      [&area] { install(area); });
  return ClaudeStateOf(area);
}

errs::Result<ClaudeState> SignInClaude(ProgramSetup& area) {
  const std::string path = agent::Look("claude");
  if (path.empty()) return errs::Error(errs::Kind::conflict, "Claude Code is not installed");
  ClaudeSetup& c = area.claude;
  // path is copied into the task, which goes on after this call returns.
  area.Start(
      c.mu,
      [&c] {
        if (c.signingIn) return false;
        c.signingIn = true;
        c.loginURL.clear();
        c.err.clear();
        return true;
      },
      [&area, path] { signInTask(area, path); });
  return ClaudeStateOf(area);
}

errs::Result<std::string> ClaudeLoginPage(ProgramSetup& area) {
  ClaudeSetup& c = area.claude;
  std::lock_guard lock(c.mu);
  // Tests for an address, not for signingIn: the last sign-in's page is given out until the next
  // start clears it.
  if (c.loginURL.empty()) return errs::Error(errs::Kind::conflict, "no sign-in is under way");
  return c.loginURL;
}

void OpenInBrowser(const std::string& url) {
  osproc::Command cmd = osproc::OpenCmd(url);
  if (auto st = osproc::Start(cmd); !st)
    logtail::Logf("sign-in: couldn't open the browser: {}", st.error().message());
}

}  // namespace tulvo::setup
