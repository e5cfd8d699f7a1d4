/*
 * Finds a program's version without making the caller wait: the first call starts a detached
 * thread that runs it with --version and returns an empty string, and later calls read what the
 * thread left in a shared, mutex-guarded cache.
 */
#include "internal/server/agent/setup/program_version.h"

#include <sys/stat.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <re2/re2.h>

#include "internal/osproc/run.h"

namespace tulvo::setup {

namespace {

struct versions {
  std::mutex mu;
  std::map<std::string, std::string> seen;
  std::map<std::string, std::chrono::steady_clock::time_point> tried;
  std::map<std::string, bool> busy;
};

// Never destroyed: a probe's thread may still end while the process exits.
versions& cache() {
  static versions* v = new versions;
  return *v;
}

void probe(std::string key, std::string path) {
  static const RE2& versionRe = *new RE2(R"((\d+\.\d+(?:\.\d+)?))");
  osproc::Ran ran = osproc::Output({}, std::chrono::seconds(20), path, {"--version"});
  std::string version;
  // From "2.0.14 (Claude Code)" this takes 2.0.14; a failed run leaves version empty.
  if (ran.status.ok()) RE2::PartialMatch(ran.output, versionRe, &version);
  auto& c = cache();
  // Locked only after the run, which may take 20 seconds.
  std::lock_guard lock(c.mu);
  c.seen[key] = version;
  c.tried[key] = std::chrono::steady_clock::now();
  c.busy[key] = false;
}

}  // namespace

std::string ProgramVersion(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return "";
  // With the modification time in the key, a program replaced in place is probed anew.
  const std::string key = fmt::format("{}\n{}.{}", path, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  auto& c = cache();
  std::lock_guard lock(c.mu);
  if (auto it = c.seen.find(key); it != c.seen.end()) {
    if (!it->second.empty()) return it->second;
    // An empty result stands for 60 seconds, then is tried again.
    if (std::chrono::steady_clock::now() - c.tried[key] < std::chrono::seconds(60)) return "";
  }
  if (c.busy[key]) return "";
  c.busy[key] = true;
  std::thread(probe, key, path).detach();
  return "";
}

}  // namespace tulvo::setup
