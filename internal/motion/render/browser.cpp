/*
 * Answers which browser program to run, and makes sure one process runs at most one fetch at a
 * time. Browser tries the environment, then the marker file of an earlier fetch, then either
 * fetches or falls back to a browser already installed. The first caller to find no marker
 * installs a Signal in bwait and downloads; later callers wait on it and then look at the marker
 * again. Progress lives in bstate, changed through moveTo and addDone under bmu, which must not be
 * held while fetch runs.
 */
#include "internal/motion/render/browser.h"

#include <sys/utsname.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "internal/osproc/look_path.h"

namespace tulvo::motionrender {

namespace fs = std::filesystem;
using lifecycle::At;
using lifecycle::On;

namespace {

// The published digests are not known to this build: a store set at build
// time brings the running platform's own.
const std::map<std::string, Build>& builds() {
  // The digests are empty here; buildOf fills in the store's, and fetch refuses a build that still
  // has none.
  static const std::map<std::string, Build> table{
      {"linux/amd64", {"linux64", "", 125033980, "chrome-headless-shell"}},
      {"darwin/arm64", {"mac-arm64", "", 102441485, "chrome-headless-shell"}},
      {"darwin/amd64", {"mac-x64", "", 108105176, "chrome-headless-shell"}},
      {"windows/amd64", {"win64", "", 123681250, "chrome-headless-shell.exe"}},
  };
  return table;
}

// A one-shot signal: raised once, waited on by any number.
struct Signal {
  std::mutex mu;
  std::condition_variable_any cv;
  bool raised = false;
  void raise() {
    {
      std::lock_guard lock(mu);
      raised = true;
    }
    cv.notify_all();
  }
  // False when stop came first.
  bool wait(std::stop_token stop) {
    std::unique_lock lock(mu);
    // Gives the predicate's value, so a signal already raised counts as true even if stop was also
    // asked for. The stop_token overload is why cv is a condition_variable_any.
    return cv.wait(lock, stop, [&] { return raised; });
  }
};

// Guards bstate and bwait. bwait is set exactly while a fetch runs; it is shared so that a
// waiter's Signal outlives the reset done by the fetching caller.
std::mutex bmu;
BrowserState bstate;
std::shared_ptr<Signal> bwait;

std::mutex storeMu;
Store store{TULVO_MOTION_BROWSER_STORE, TULVO_MOTION_BROWSER_SHA256, 0};

// Under bmu.
void moveTo(const BrowserPhase& to, int64_t size, int64_t done, std::string error) {
  // All four fields change under one lock, so a reader of BrowserProgress never sees a new state
  // with the old error or byte counts.
  BrowserLife().Move(bstate.State, to);
  bstate.Size = size;
  bstate.Done = done;
  bstate.Error = std::move(error);
}

// With nothing to fetch from, the browser named at start draws, else
// Chromium from the PATH.
errs::Result<std::string> unfetched(const std::string& chrome) {
  std::string found = chrome.empty() ? osproc::LookPath("chromium") : chrome;
  if (found.empty())
    return errs::Error(errs::Kind::notFound,
                       "motion clips need a browser: install chromium, or name one with "
                       "TULVO_MOTION_CHROME or -chrome");
  // Taken only once a browser was found: the error return above leaves the state as it was.
  std::lock_guard lock(bmu);
  moveTo("ready", 0, 0, "");
  return found;
}

}  // namespace

Store CurrentStore() {
  std::lock_guard lock(storeMu);
  return store;
}

void UseStore(Store s) {
  std::lock_guard lock(storeMu);
  store = std::move(s);
}

const lifecycle::Machine& BrowserLife() {
  static const lifecycle::Machine m = lifecycle::Machine::New(
      "browser",
      "The browser motion clips are drawn in, fetched the first time one is drawn "
      "(/api/motion/browser)",
      "state",
      {At("missing", "Not on this machine yet; it is fetched when a motion clip is first drawn",
          {"downloading", "ready"}),
       On("downloading", "On its way (done of size bytes)", {"ready", "failed"}),
       At("ready", "Here, and checked against the checksum it was pinned with", {"downloading"}),
       At("failed", "The download failed (error); drawing a motion clip tries again",
          {"downloading", "ready"})});
  return m;
}

std::string platformKey() {
  utsname u{};
  ::uname(&u);
  // The kernel's machine names become the table's: x86_64 gives "linux/amd64", aarch64 gives
  // "linux/arm64".
  std::string machine = u.machine;
  if (machine == "x86_64") machine = "amd64";
  if (machine == "aarch64") machine = "arm64";
  return "linux/" + machine;
}

errs::Result<Build> buildOf(const std::string& key) {
  auto row = builds().find(key);
  if (row == builds().end()) {
    size_t slash = key.find('/');
    return errs::Error(fmt::format("motion clips have no browser for {}/{}", key.substr(0, slash),
                                   key.substr(slash + 1)));
  }
  Build b = row->second;
  Store s = CurrentStore();
  // The store's digest and size each replace the row's only when set, so a store without a size
  // keeps the table's.
  if (!s.sha256.empty()) b.sha256 = s.sha256;
  if (s.size > 0) b.size = s.size;
  return b;
}

errs::Result<std::string> Browser(std::stop_token stop, const std::string& folder,
                                  const std::string& chrome) {
  // An empty variable counts as unset. The path is not checked, and the fetch state is not
  // touched.
  if (const char* named = std::getenv("TULVO_MOTION_CHROME"); named && *named)
    return std::string(named);
  const bool fetchable = !CurrentStore().address.empty();
  auto build = buildOf(platformKey());
  // An unknown platform is an error only when a fetch was wanted; without a store an installed
  // browser can still serve.
  if (!build) return fetchable ? errs::Result<std::string>(build.error()) : unfetched(chrome);
  const fs::path versionDir = fs::path(folder) / "chrome-headless-shell" / kBrowserVersion;
  const std::string exe =
      (versionDir / ("chrome-headless-shell-" + build->platform) / build->exe).string();
  for (;;) {
    std::error_code ec;
    // Comes before the store check, so a browser fetched earlier is still used when no store is
    // set. An error while looking counts as no marker.
    if (fs::exists(versionDir / "ok", ec)) break;
    if (!fetchable) return unfetched(chrome);
    std::unique_lock lock(bmu);
    if (auto running = bwait) {
      // Released before waiting, because the fetching caller needs bmu for addDone and for its
      // final move.
      lock.unlock();
      if (!running->wait(stop)) return errs::Error(errs::Kind::cancelled, "context canceled");
      BrowserState now = BrowserProgress();
      if (now.State == "failed") return errs::Error(now.Error);
      // Goes round to the marker instead of trusting the signal, which says only that the fetch
      // ended.
      continue;
    }
    bwait = std::make_shared<Signal>();
    moveTo("downloading", build->size, 0, "");
    // fetch reports bytes through addDone, which locks bmu; holding it here would deadlock.
    lock.unlock();

    errs::Status got = fetch(*build, versionDir.string());

    lock.lock();
    // The failure is recorded before the signal and under the same lock, so a woken waiter finds
    // it. Success is recorded only after the loop has seen the marker.
    if (!got) moveTo("failed", build->size, 0, got.error().message());
    bwait->raise();
    bwait.reset();
    lock.unlock();
    if (!got)
      return errs::Error("could not get the browser motion clips are drawn in: " +
                         got.error().message());
  }
  std::lock_guard lock(bmu);
  // Done is set to the full size, also when the marker was there already and nothing was received.
  moveTo("ready", build->size, build->size, "");
  return exe;
}

BrowserState BrowserProgress() {
  std::lock_guard lock(bmu);
  return bstate;
}

void addDone(int64_t n) {
  std::lock_guard lock(bmu);
  bstate.Done += n;
}

void resetBrowserForTest() {
  std::lock_guard lock(bmu);
  bstate = BrowserState{};
}

}  // namespace tulvo::motionrender
