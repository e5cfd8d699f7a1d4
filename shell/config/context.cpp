/*
 * Assembles the shell's configuration from compiled-in constants, the command authority's data and
 * the page files handed in. BuildContextOnThread runs a builder such as generate_context on a
 * separate thread and waits for it. Work and result pass through a Job on the caller's stack, and
 * a failure there ends the process instead of reaching the caller.
 */
#include "shell/config/context.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>

#include "shell/config/build_settings.h"

namespace tulvo::shell {

namespace {

nlohmann::json updaterSettings() {
  nlohmann::json endpoints = nlohmann::json::array();
  // With no endpoint set the array stays empty rather than holding an empty address.
  if (kUpdateEndpoint[0] != '\0') endpoints.push_back(kUpdateEndpoint);
  return {{"endpoints", endpoints},
          {"pubkey", kUpdatePubkey},
          {"windows", {{"installMode", "passive"}}}};
}

}  // namespace

ShellContext generate_context(PageAssets pages) {
  ShellConfig config{
      .productName = kProductName,
      .version = kVersionText,
      .identifier = kIdentifier,
      .frontendDist = "../web/dist",
      .icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                "icons/icon.ico"},
      .sidecars = {"binaries/tulvo-backend", "binaries/tulvo-gpu", "binaries/tulvo-ofx",
                   "binaries/tulvo-vst"},
      .components = {{"updater", updaterSettings()}},
  };
  auto version = ParseSemVer(kVersionText);
  // Under BuildContextOnThread this throw ends as the printed line and exit code 101.
  if (!version) throw std::runtime_error("the shell's version is no semantic version");
  PackageIdentity package{kProductName, *version, "", "tulvolabs as a Mac and Windows app",
                          "tulvo-editor"};
  return ShellContext{std::move(config), std::move(package), {AppAcl()},
                      CatalogNames(),    CommandAuthority(), std::move(pages)};
}

namespace {

struct Job {
  // Borrowed from the caller, who outlives the thread by joining it.
  const std::function<ShellContext()>* build;
  std::optional<ShellContext> result;
  bool failed = false;
};

void* runJob(void* arg) {
  auto* job = static_cast<Job*>(arg);
  // Nothing may be thrown out of a thread's start routine, so a failure is printed here and handed
  // back as a flag.
  try {
    job->result = (*job->build)();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "the generated context failed during its creation: %s\n", e.what());
    job->failed = true;
  } catch (...) {
    std::fprintf(stderr, "the generated context failed during its creation\n");
    job->failed = true;
  }
  return nullptr;
}

}  // namespace

ShellContext BuildContextOnThread(const std::function<ShellContext()>& build) {
  Job job{&build, std::nullopt};
  pthread_attr_t attr;
  pthread_t thread;
  pthread_attr_init(&attr);
  // If the stack size is refused, no thread is created, and both failures share one exit below.
  bool started = pthread_attr_setstacksize(&attr, 8 * 1024 * 1024) == 0 &&
                 pthread_create(&thread, &attr, runJob, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!started) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack\n");
    std::abort();
  }
  pthread_setname_np(thread, "gen-context");
  // Job must not be read, nor its stack frame left, before the thread has finished.
  pthread_join(thread, nullptr);
  if (job.failed || !job.result) std::exit(101);
  return std::move(*job.result);
}

}  // namespace tulvo::shell
