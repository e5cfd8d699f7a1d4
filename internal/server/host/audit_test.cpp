/*
 * Drives the audit log through real project folders and checks both the lines on disk and the
 * descriptors the process holds. The cases cover a log that is moved, removed, parked, closed or
 * replaced by a named pipe, then the size limit for arguments and writes from several threads.
 * They count open descriptors through /proc, so they need Linux.
 */
#include "internal/server/host/audit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/server/host/parking.h"
#include "internal/server/host/projects_fixture_test.h"

namespace tulvo::server {
namespace {

namespace fs = std::filesystem;
using testing::slurp;

// The descriptors of this process open on the file at path.
int heldOpen(const fs::path& path) {
  int n = 0;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    // A descriptor may be gone by the time its link is read; the error then gives an empty path,
    // which doesn't match. A renamed file's link shows its new name, so only a file still at this
    // path counts.
    std::error_code ec;
    if (fs::read_symlink(fd.path(), ec) == path) ++n;
  }
  return n;
}

// The tool of each line of the log, checking that every line is whole.
std::vector<std::string> tools(const fs::path& path) {
  std::vector<std::string> out;
  std::istringstream lines(slurp(path));
  for (std::string l; std::getline(lines, l);)
    out.push_back(nlohmann::json::parse(l).at("tool").get<std::string>());
  return out;
}

// An audit line of the tool.
void auditLine(const Server& s, std::string tool) {
  Audit(s, AuditRec{.execution_id = ExecID(), .by = "you", .tool = std::move(tool),
                    .timeline = "tl1", .status = "ok", .revision = 2});
}

struct AuditLog : testing::HostFixture {};

// One sequence on a single log, where each step relies on the lines left by the one before.
TEST_F(AuditLog, StaysOpenForTheProjectFollowsAMovedFileAndIsLetGoAtParkAndClose) {
  auto p = open("proj", "p1", "Proj");
  ASSERT_TRUE(p);
  const fs::path log = fs::path(tmp / "proj") / "log" / "audit.jsonl";
  auto line = [&](std::string tool) { auditLine(p->View, std::move(tool)); };
  line("one");
  line("two");
  EXPECT_THAT(tools(log), ::testing::ElementsAre("one", "two"));
  EXPECT_EQ(heldOpen(log), 1) << "one descriptor for all the project's lines";
  const std::string first = slurp(log).substr(0, slurp(log).find('\n'));
  EXPECT_THAT(first, ::testing::StartsWith(R"({"execution_id":"x)"));
  EXPECT_THAT(first, ::testing::EndsWith(
                         R"(,"by":"you","tool":"one","timeline":"tl1","status":"ok","revision":2})"));

  // Moved away, as a log rotation does: the next line starts a new file.
  fs::rename(log, log.string() + ".1");
  line("three");
  EXPECT_THAT(tools(log), ::testing::ElementsAre("three"));
  EXPECT_THAT(tools(log.string() + ".1"), ::testing::ElementsAre("one", "two"));
  // The held descriptor still points at the unlinked file, so without the check of the path "four"
  // would go where no reader finds it.
  fs::remove(log);
  line("four");
  EXPECT_THAT(tools(log), ::testing::ElementsAre("four"));

  park(*p);
  ASSERT_TRUE(p->Parked);
  EXPECT_EQ(heldOpen(log), 0) << "a parked project holds no log open";
  // Waking gives the view an engine again, and the next line is appended after "four" rather than
  // replacing it.
  ASSERT_TRUE(wake(*p, h));
  line("five");
  EXPECT_THAT(tools(log), ::testing::ElementsAre("four", "five"));

  closeOpen(h, p);
  EXPECT_EQ(heldOpen(log), 0) << "a closed project holds no log open";
  line("six");
  EXPECT_THAT(tools(log), ::testing::ElementsAre("four", "five")) << "nothing without an engine";
}

TEST_F(AuditLog, ANamedPipeInTheLogsPlaceIsRefusedNotWaitedOn) {
  auto p = open("proj", "p1", "Proj");
  ASSERT_TRUE(p);
  const fs::path log = fs::path(tmp / "proj") / "log" / "audit.jsonl";
  // No line has been written yet, so the log folder has to be made before the pipe can go in it.
  fs::create_directories(log.parent_path());
  ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
  auditLine(p->View, "one");  // opening it to write would wait for a reader
  EXPECT_EQ(heldOpen(log), 0);
  // The refused open left no descriptor behind, so the next line tries again and creates an
  // ordinary file.
  fs::remove(log);
  auditLine(p->View, "two");
  EXPECT_THAT(tools(log), ::testing::ElementsAre("two"));
}

TEST_F(AuditLog, LongArgumentsBecomeTheirLengthAndConcurrentLinesStayWhole) {
  auto p = open("proj", "p1", "Proj");
  ASSERT_TRUE(p);
  const fs::path log = fs::path(tmp / "proj") / "log" / "audit.jsonl";
  // A JSON text is its letters and two quotes: 16384 and 16385 bytes.
  for (size_t letters : {16382u, 16383u})
    Audit(p->View, AuditRec{.execution_id = ExecID(),
                            .by = "agent",
                            .tool = "edit",
                            .args = std::string(letters, 'a'),
                            .status = "ok"});
  std::istringstream lines(slurp(log));
  std::string whole, cut;
  std::getline(lines, whole);
  std::getline(lines, cut);
  // 16384 bytes is exactly the limit, and only a longer text is replaced.
  EXPECT_EQ(nlohmann::json::parse(whole)["args"], std::string(16382, 'a'));
  EXPECT_EQ(nlohmann::json::parse(cut)["args"], "16385 bytes");
  // Starts a new log, so that the count at the end covers the threads' lines alone.
  fs::remove(log);

  std::vector<std::thread> writers;
  // Each writer repeats its own letter, 3000 to 3003 times, which stays under the limit and keeps
  // the arguments whole.
  for (int w = 0; w < 4; ++w)
    writers.emplace_back([&, w] {
      for (int i = 0; i < 50; ++i)
        Audit(p->View, AuditRec{.execution_id = ExecID(),
                                .by = "agent",
                                .tool = "edit",
                                .args = std::string(3000 + w, char('a' + w)),
                                .status = "ok"});
    });
  for (auto& t : writers) t.join();
  // Four writers with 50 lines each make 200; a line mixed with another would already fail to
  // parse in tools.
  EXPECT_EQ(tools(log).size(), 200u);  // every line parses on its own
}

}  // namespace
}  // namespace tulvo::server
