// The headless browser motion compositions are drawn in: named by the
// environment, fetched once into a folder of the backend's and checked
// against the digest it was pinned with, or Chromium from the PATH.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <tuple>

#include "internal/errs/error.h"
#include "internal/jsonform/record.h"
#include "internal/lifecycle/machine.h"

namespace tulvo::motionrender {

inline constexpr const char* kBrowserVersion = "155.0.8059.84";

using BrowserPhase = std::string;

// The state of the process's one browser fetch, as the page reads it.
struct BrowserState {
  BrowserPhase State = "missing";
  int64_t Size = 0;  // the archive's size from the table
  int64_t Done = 0;  // bytes received so far
  std::string Error;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("state", &BrowserState::State), field("size", &BrowserState::Size),
                      field("done", &BrowserState::Done), omitEmpty("error", &BrowserState::Error)};
  }
};

// One archive of the pinned version.
struct Build {
  std::string platform;  // the maker's name for the platform
  std::string sha256;    // 64 lower-case hex digits
  int64_t size = 0;
  std::string exe;  // the program inside the archive's folder
};

// Where archives come from: the store's https address (the archive lies at
// /chrome-for-testing-public/{version}/{platform}/chrome-headless-shell-{platform}.zip
// under it) and, for the running platform, the digest and size it is
// pinned with. An empty address fetches nothing.
struct Store {
  std::string address;
  std::string sha256;
  int64_t size = 0;
  std::string caFile;  // trusted in place of the system's authorities (tests)
};

// The store set at build time; UseStore replaces it (tests point it at a
// server of their own).
Store CurrentStore();
void UseStore(Store store);

// The machine "browser".
const lifecycle::Machine& BrowserLife();

// The browser program's path. TULVO_MOTION_CHROME, when set, is answered as
// it is. Else the fetched browser in folder, fetching it first when a store
// is set; with none set, chrome (the browser the backend was told of) when
// given, else Chromium found on the PATH. Blocks while a fetch runs; a fetch
// runs to its end even when stop is asked for.
errs::Result<std::string> Browser(std::stop_token stop, const std::string& folder,
                                  const std::string& chrome = "");

// A copy of the fetch's state.
BrowserState BrowserProgress();

// The running platform as "os/processor", e.g. "linux/amd64".
std::string platformKey();

// The row of the running platform, with the store's digest and size.
errs::Result<Build> buildOf(const std::string& key);

// Downloads, checks and unpacks the build into the version folder.
errs::Status fetch(const Build& build, const std::string& versionDir);

// Adds bytes received to the fetch's progress.
void addDone(int64_t n);

// Puts the process's fetch state back to a fresh start, for tests.
void resetBrowserForTest();

}  // namespace tulvo::motionrender
