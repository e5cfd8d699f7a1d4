#include "internal/server/jobs/jobs.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/engine/session/engine.h"
#include "internal/safefile/read.h"
#include "internal/server/jobs/rendered.h"
#include "internal/testdir/testdir.h"

namespace tulvo::jobs {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::Pair;

void writeFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << text;
}

std::string readFile(const std::string& path) {
  auto text = safefile::Read(path);
  return text ? *text : "";
}

// An open project in a temp folder, its queue, and a data folder with the
// backend's record of renders.
class JobsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.App = app.path;
    engine::Project p;
    p.id = "p1";
    p.name = "Jobs";
    p.fps = 25;
    p.w = 1920;
    p.h = 1080;
    auto e = engine::Engine::Open(std::move(p), {}, dir.path);
    ASSERT_TRUE(e) << e.error().message();
    proj.Eng.store(std::shared_ptr<engine::Engine>(std::move(*e)));
  }
  void TearDown() override {
    if (auto e = proj.Eng.load()) e->Close();
  }

  std::string journal() { return dir / "cache/jobs.json"; }
  std::vector<std::pair<std::string, std::string>> listed() {
    std::vector<std::pair<std::string, std::string>> out;
    std::lock_guard lock(q.Mu);
    for (const auto& job : q.List_) out.emplace_back(job->id, job->status);
    return out;
  }

  testdir::TempDir dir{"jobs-project"};
  testdir::TempDir app{"jobs-app"};
  testdir::TempDir elsewhere{"jobs-elsewhere"};
  server::Host host;
  server::Proj proj;
  Jobs q{server::Server{&host, &proj}};
};

// A journal entry in its written order: more goes before created, after
// behind it.
std::string job(const std::string& id, const std::string& status, const std::string& more = "",
                const std::string& after = "") {
  return R"({"id":")" + id + R"(","kind":"render","timeline":"t1","name":"Cut","rev":4,)" +
         R"("preset":"h264","range":[0,240],"w":1920,"h":1080,"status":")" + status +
         R"(","progress":0.5)" + more + R"(,"created":"2026-12-27T10:00:00Z")" + after + "}";
}

TEST_F(JobsTest, LoadPausesActiveJobsAndKeepsOnlyFilesItCanVouchFor) {
  writeFile(dir / "renders/cut.mp4", "made");
  writeFile(dir / "renders/listed-gone.mp4", "made");
  fs::remove(dir / "renders/listed-gone.mp4");
  writeFile(elsewhere / "secret.txt", "not a render");
  writeFile(elsewhere / "delivered.mov", "made");
  NoteRendered(app.path, elsewhere / "delivered.mov");
  fs::create_symlink(elsewhere / "secret.txt", dir / "renders/link.mp4");

  writeFile(journal(),
            "[" + job("j1", "queued") + "," + job("j3", "running") + "," + job("j4", "checking") +
                "," +
                // Only a file name: it lies in the renders folder.
                job("j5", "done", R"(,"file":"cut.mp4")") + "," +
                job("j6", "done", R"(,"path":")" + dir / "renders/listed-gone.mp4" + R"(")") + "," +
                job("j7", "failed", R"(,"path":"/nowhere/x.mp4","error":"full")") + "," +
                job("j9", "done", R"(,"path":")" + elsewhere / "secret.txt" + R"(")") + "," +
                job("j10", "done", R"(,"path":")" + elsewhere / "delivered.mov" + R"(")") + "," +
                job("j11", "done", R"(,"path":")" + dir / "renders/link.mp4" + R"(")") + "," +
                job("j12", "done", R"(,"file":"../../)" + elsewhere / "secret.txt" + R"(")") + "," +
                job("x99", "cancelled") + "," + job("j2", "cancelled") + "]");
  q.Reset();

  EXPECT_THAT(listed(), ElementsAre(Pair("j1", "paused"), Pair("j3", "paused"),
                                    Pair("j4", "paused"), Pair("j5", "done"), Pair("j7", "failed"),
                                    Pair("j10", "done"), Pair("j2", "cancelled")));
  EXPECT_EQ(q.n, 10);
  EXPECT_EQ(q.Find("j5")->path, dir / "renders/cut.mp4");
  EXPECT_EQ(q.Find("j7")->error, "full");
  EXPECT_EQ(q.Find("j9"), nullptr);
  EXPECT_TRUE(q.Made({dir / "renders/cut.mp4"}));
  EXPECT_TRUE(q.Made({"nothing", "cut.mp4"}));
  EXPECT_TRUE(q.Made({elsewhere / "delivered.mov"}));
  EXPECT_FALSE(q.Made({elsewhere / "secret.txt"}));
  EXPECT_FALSE(q.Made({"/nowhere/x.mp4"}));  // failed, not made
}

TEST_F(JobsTest, JournalRoundTripsInItsSavedForm) {
  writeFile(dir / "renders/cut.mp4", "made");
  const std::string done =
      job("j2", "done", R"(,"path":")" + dir / "renders/cut.mp4" + R"(","file":"cut.mp4","size":4)",
          R"(,"finished":"2026-12-27T10:01:00.5Z",)"
          R"("qc":{"loudness":-16},"encoder":"libx264","engine":"cpu",)"
          R"("deliver":{"loudness":-16},"thread":"th1","resumed":1,"proxy":["a","b"])");
  writeFile(journal(), "[" + done + "]");
  q.Reset();
  fs::remove(journal());
  q.Save();

  const std::string saved = readFile(journal());
  EXPECT_EQ(saved, jsonform::layOut("[" + done + "]"));
  EXPECT_EQ(saved.substr(0, 9), "[\n {\n  \"i");
  struct stat st {};
  ASSERT_EQ(stat(journal().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644);
}

TEST_F(JobsTest, LeftOutKeysStayOutOfTheJournal) {
  writeFile(journal(), "[" + job("j1", "failed") + "]");
  q.Reset();
  q.Save();
  EXPECT_EQ(readFile(journal()), jsonform::layOut("[" + job("j1", "failed") + "]"));
}

TEST_F(JobsTest, OlderPlaceIsReadAndMoved) {
  writeFile(dir / "renders/jobs.json", "[" + job("j4", "failed") + "]");
  q.Reset();
  EXPECT_THAT(listed(), ElementsAre(Pair("j4", "failed")));
  EXPECT_FALSE(fs::exists(dir / "renders/jobs.json"));
  EXPECT_NE(readFile(journal()).find("\"j4\""), std::string::npos);
}

TEST_F(JobsTest, UnreadableJournalsLoadNothing) {
  // An older file that does not parse stays where it is.
  writeFile(dir / "renders/jobs.json", "[{\"id\":");
  q.Reset();
  EXPECT_TRUE(listed().empty());
  EXPECT_TRUE(fs::exists(dir / "renders/jobs.json"));
  EXPECT_FALSE(fs::exists(journal()));

  // The new place wins over the older one, even when it does not parse.
  writeFile(dir / "renders/jobs.json", "[" + job("j4", "failed") + "]");
  writeFile(journal(), "{}");
  q.Reset();
  EXPECT_TRUE(listed().empty());
}

TEST_F(JobsTest, ResetForgetsTheLastProjectsJobs) {
  writeFile(journal(), "[" + job("j1", "failed") + "]");
  q.Reset();
  bool cancelled = false;
  q.Find("j1")->cancel = [&] { cancelled = true; };
  fs::remove(journal());
  q.Reset();
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(listed().empty());
  EXPECT_EQ(q.n, 0);

  // Without an engine nothing is bound and nothing journalled.
  if (auto e = proj.Eng.load()) e->Close();
  proj.Eng.store(nullptr);
  q.Reset();
  EXPECT_EQ(q.Journal(), "");
  q.Save();
  EXPECT_FALSE(fs::exists(journal()));
}

TEST(RenderedTest, KeepsEachPathOnceNewestLast) {
  testdir::TempDir app{"jobs-app"};
  EXPECT_FALSE(Rendered(app.path, "/out/a.mp4"));
  NoteRendered(app.path, "/out/a.mp4");
  NoteRendered(app.path, "/out/b.mp4");
  NoteRendered(app.path, "/out/a.mp4");
  EXPECT_TRUE(Rendered(app.path, "/out/a.mp4"));
  EXPECT_FALSE(Rendered(app.path, "/out/a"));
  EXPECT_EQ(readFile(RenderedRecord(app.path)), "[\n \"/out/b.mp4\",\n \"/out/a.mp4\"\n]");
  // No data folder, no record.
  NoteRendered("", "/out/c.mp4");
  EXPECT_FALSE(Rendered("", "/out/c.mp4"));
}

TEST(JobNumberTest, ReadsOnlyTheJobForm) {
  for (auto [id, want] : std::vector<std::pair<std::string, int64_t>>{
           {"j1", 1}, {"j42", 42}, {"j", 0}, {"", 0}, {"x3", 0}, {"j3a", 0}, {"j-3", 0}})
    EXPECT_EQ(JobNumber(id), want) << id;
}

}  // namespace
}  // namespace tulvo::jobs
