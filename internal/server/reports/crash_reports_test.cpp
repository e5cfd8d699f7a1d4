#include "internal/server/reports/crash_reports.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <nlohmann/json.hpp>

#include "internal/server/http/reply.h"
#include "internal/server/reports/telemetry_start.h"
#include "internal/telemetry/client.h"
#include "internal/testdir/stand_in.h"
#include "internal/testdir/testdir.h"

namespace tulvo::reports {
namespace {

namespace fs = std::filesystem;

// The cases cover both prefixes, a cut at a bracket and one at a digit. "42" has its digit too
// early to be cut, and "vector 7" shows the space before the digit being trimmed.
TEST(CrashType, NamesTheErrorOfTheFirstLine) {
  struct Case {
    const char* first;
    const char* type;
  } cases[] = {
      {"panic: runtime error: index out of range [5] with length 3",
       "runtime error: index out of range"},
      {"fatal error: concurrent map writes", "concurrent map writes"},
      {"panic: 42", "42"},
      {"fatal error: signal SIGSEGV: segmentation violation",
       "signal SIGSEGV: segmentation violation"},
      {"fatal error: uncaught std::out_of_range: vector 7", "uncaught std::out_of_range: vector"},
  };
  for (const auto& c : cases) EXPECT_EQ(CrashType(c.first), c.type) << c.first;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(CrashedBefore, ReportsEachCrashFileOnceAndLeavesABlankOne) {
  testdir::TempDir tmp;
  server::Host h;
  h.App = tmp.path;
  StartTelemetry(h, "");
  h.Telem->Choose(true, std::nullopt, std::nullopt);
  fs::create_directories(tmp / "crash");
  std::ofstream(tmp / "crash/host.txt")
      << "fatal error: signal SIGBUS: bus error\n\nframe 1\nframe 2\n";
  // Only whitespace, so it must be skipped before the step that deletes reported notes; the checks
  // below expect no second report and the file still there.
  std::ofstream(tmp / "crash/shell.txt") << "\n  \n\n";
  CrashedBefore(h);
  std::ifstream in(tmp / "telemetry/queue.jsonl");
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  auto r = nlohmann::json::parse(line)["report"];
  EXPECT_EQ(r["kind"], "crash");
  EXPECT_EQ(r["type"], "signal SIGBUS: bus error");
  EXPECT_EQ(r["message"], "fatal error: signal SIGBUS: bus error");
  EXPECT_NE(r["stack"].get<std::string>().find("frame 2"), std::string::npos);
  EXPECT_FALSE(std::getline(in, line)) << "the blank shell.txt was reported";
  EXPECT_TRUE(fs::exists(tmp / "crash/shell.txt"));
  // The old note had text, so an empty file here shows it was deleted or emptied and made ready
  // for this run.
  EXPECT_EQ(slurp(tmp / "crash/host.txt"), "");
  EXPECT_EQ(fs::status(tmp / "crash/host.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // server::Failed outlives this test's host, so it is cleared before h goes away.
  server::Failed = nullptr;
}

// A process that set its crash output and then dies of SIGSEGV leaves the note;
// the next start reports it once.
TEST(CrashedBefore, AFaultLeavesANoteTheNextStartSendsOnce) {
  testdir::TempDir tmp;
  const pid_t child = ::fork();
  // The child plays the run that crashes: it sets up its crash output and has no telemetry, so the
  // report can only come from the parent's later start.
  if (child == 0) {
    server::Host h;
    h.App = tmp.path;
    CrashedBefore(h);
    ::kill(::getpid(), SIGSEGV);
    // Keeps the child from ever returning into the test runner, where it would go on to run the
    // remaining tests a second time.
    for (;;) ::pause();
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The process must still die of the signal itself after writing its note, not exit with a code.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  const std::string note = slurp(tmp / "crash/host.txt");
  ASSERT_TRUE(note.starts_with("fatal error: signal SIGSEGV: segmentation violation\n")) << note;
  // The first line alone gives one newline; more than three means that further lines, the
  // backtrace, follow it.
  EXPECT_GT(std::count(note.begin(), note.end(), '\n'), 3) << "no backtrace: " << note;

  std::mutex mu;
  std::vector<nlohmann::json> got;
  testdir::StandIn sink([&](const testdir::StandIn::Asked& a, const testdir::StandIn::Send& send) {
    std::lock_guard lock(mu);
    const auto body = nlohmann::json::parse(a.body);
    for (const auto& r : body["reports"]) got.push_back(r);
    send(testdir::StandIn::Reply(200, "{}"));
  });
  server::Host h;
  h.App = tmp.path;
  StartTelemetry(h, sink.URL());
  h.Telem->Choose(true, std::nullopt, std::nullopt);
  // The first pass sends the child's note and leaves an empty one; the second finds nothing to
  // report, so exactly one report must arrive. Flushing in each pass makes sure a repeat would
  // have been seen.
  for (int start = 0; start < 2; ++start) {
    CrashedBefore(h);
    ASSERT_TRUE(h.Telem->Flush({}, std::chrono::seconds(10)));
  }
  std::lock_guard lock(mu);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["kind"], "crash");
  EXPECT_EQ(got[0]["type"], "signal SIGSEGV: segmentation violation");
  server::Failed = nullptr;
}

// The first start records app_started alone; a start on another version
// than the last, a downgrade too, records update_installed from it.
TEST(RunTelemetry, RecordsTheStartAndAChangeOfVersion) {
  testdir::TempDir tmp;
  auto names = [&] {
    std::vector<std::string> out;
    std::ifstream in(tmp / "telemetry/queue.jsonl");
    for (std::string l; std::getline(in, l);) {
      auto e = nlohmann::json::parse(l)["event"];
      out.push_back(
          e["name"].get<std::string>() +
          (e["props"].contains("from") ? " from " + e["props"]["from"].get<std::string>() : ""));
    }
    // Removing the queue after reading it keeps one start's events out of the next start's list.
    fs::remove(tmp / "telemetry/queue.jsonl");
    return out;
  };
  // The order matters, as the three starts share one folder: the first finds no earlier version,
  // the second the same one, and the third, 1.9 after 2.0, is the downgrade.
  for (const auto& [version, want] :
       {std::pair<std::string, std::vector<std::string>>{"2.0", {"app_started"}},
        {"2.0", {"app_started"}},
        {"1.9", {"app_started", "update_installed from 2.0"}}}) {
    server::Host h;
    h.App = tmp.path;
    h.Version = version;
    StartTelemetry(h, "");
    h.Telem->Choose(std::nullopt, true, std::nullopt);
    RunTelemetry(h);
    EXPECT_EQ(names(), want) << version;
  }
  server::Failed = nullptr;
}

TEST(LastVersion, GivesTheLastRunsAndNotesThisOne) {
  testdir::TempDir tmp;
  server::Host h;
  h.App = tmp.path;
  h.Version = "2.0";
  EXPECT_EQ(LastVersion(h), "");
  EXPECT_EQ(slurp(tmp / "telemetry/version"), "2.0");
  h.Version = "1.9";
  EXPECT_EQ(LastVersion(h), "2.0");
  // The version is unchanged since the call before, which noted 1.9, so this one gives back 1.9
  // rather than 2.0.
  EXPECT_EQ(LastVersion(h), "1.9");
}

}  // namespace
}  // namespace tulvo::reports
