/*
 * Tests the sample project through its HTTP route and by calling the making directly. The full run
 * really renders and imports all the footage, so it needs FFmpeg and may take minutes. The other
 * cases cover a refused frame size, which must leave no folder behind, and a project closed while
 * its footage is being made, which must end quietly.
 */
#include "internal/sample/sample.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "internal/engine/session/engine.h"
#include "internal/logtail/tail.h"
#include "internal/sample/footage.h"
#include "internal/server/core/lifecycles.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/http/client_test.h"
#include "internal/server/projects/imports.h"
#include "internal/server/services.h"

namespace tulvo::sample {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Serves the host's project-less routes on a real port, so that ask goes through the same HTTP
// path as a client.
struct Sample : server::testing::HostFixture {
  std::unique_ptr<server::testing::Served> srv;
  void SetUp() override {
    // Set ahead of the base SetUp so that it is already in place when that runs.
    h.Near.MakeServices = server::MakeServices;
    HostFixture::SetUp();
    srv = std::make_unique<server::testing::Served>(
        [this](server::Response& res, server::Request& req) { h.Reg.None->Mux.Serve(res, req); });
  }
  server::testing::Reply ask(const json& body) {
    return server::testing::Send(srv->Port(), server::http::verb::post, "/api/projects/sample", {},
                                 body.dump());
  }
  // Waits until the making has let go of the project: it holds it while it
  // works.
  static void letGo(const std::shared_ptr<server::Proj>& p) {
    while (p.use_count() > 1) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
};

// How many lines of the process log the making wrote.
size_t sampleLines() {
  // The log belongs to the whole process and may hold lines from other tests, so a count means
  // something only against an earlier one.
  std::string log = logtail::Service().Last(100000, logtail::kept);
  size_t n = 0;
  for (size_t at = log.find("sample:"); at != std::string::npos; at = log.find("sample:", at + 1))
    ++n;
  return n;
}

// Sorted because a directory is listed in no particular order.
std::vector<std::string> names(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(Sample, AnswersNineFilesAtOnceThenImportsEachAsItIsMade) {
  const std::string home = tmp / "Projects";
  fs::create_directories(home);
  auto r = ask({{"name", "First steps"}, {"location", home}});
  ASSERT_EQ(r.result_int(), 200) << r.body();
  json answer = json::parse(r.body());
  EXPECT_EQ(answer["files"], 9);
  EXPECT_EQ(answer["path"], (fs::path(home) / "First steps").string());
  auto p = server::ByID(h, answer["id"]);
  ASSERT_TRUE(p);

  auto& queue = projects::ImportsOf(p->View);
  std::vector<projects::Import> all;
  // Polls until nine imports have reached a final status, or for five minutes; on a timeout the
  // checks below fail on what was last read.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
       std::chrono::steady_clock::now() < until;) {
    // Taken before the queue is read, so that a change between the reading and the wait isn't
    // missed.
    auto beat = queue.Moved.Next();
    all = queue.All();
    if (all.size() == 9 && std::all_of(all.begin(), all.end(), [](const projects::Import& i) {
          return core::ImportFinal(i.status);
        }))
      break;
    server::Until(beat, std::chrono::seconds(1));
  }
  ASSERT_EQ(all.size(), 9u);
  const std::string media = (fs::path(answer["path"].get<std::string>()) / "Media").string();
  auto files = Files(media);
  for (size_t i = 0; i < all.size(); ++i) {
    // Files lists the music first and then the films, so matching by index checks the order of
    // import as well as the paths.
    EXPECT_EQ(all[i].path, files[i]) << "imported in the order made";
    EXPECT_EQ(all[i].status, "done") << all[i].name << ": " << all[i].error;
  }
  EXPECT_EQ(p->View.Engine()->Project()->sources.size(), 9u);
  std::vector<std::string> made;
  for (const auto& f : files) made.push_back(fs::path(f).filename());
  std::sort(made.begin(), made.end());
  // An exact match of the folder's names rules out both a missing film and a stray extra file.
  EXPECT_EQ(names(media), made) << "no .sample- folder is left";

  server::closeOpen(h, p);
  // The detached thread has its own copy of p, so the test waits for it to finish before the
  // fixture is taken down.
  letGo(p);
}

TEST_F(Sample, AFrameTheNewProjectRefusesMakesNothing) {
  const std::string home = tmp / "Projects";
  fs::create_directories(home);
  // The width of 1001 is the odd one; 720 is fine.
  auto r = ask({{"name", "Odd"}, {"location", home}, {"w", 1001}, {"h", 720}});
  EXPECT_EQ(r.result_int(), 400);
  EXPECT_NE(r.body().find("in even numbers"), std::string::npos) << r.body();
  // The refusal has to come before the project's folder is created, not only before the footage.
  EXPECT_TRUE(fs::is_empty(home));
}

// Closing the project stops the making where it is: what was placed stays,
// nothing more comes, and nothing is logged or shown as failed.
TEST_F(Sample, ClosingMidwayLogsNothing) {
  auto p = open("Closing", "pc", "Closing");
  ASSERT_TRUE(p);
  const std::string media = tmp / "Closing/Media";
  const size_t logged = sampleLines();
  // Calls fillSample directly, without the route, so that the test owns the thread and can join
  // it.
  std::thread making([p, media] { fillSample(p, media); });
  const std::string music = (fs::path(media) / "Music.m4a").string();
  while (!fs::exists(music)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The music is the first file placed, so the close arrives with the films still to be made.
  server::closeOpen(h, p);
  // The folder, log and queue are read only after the join, when the making can no longer change
  // them.
  making.join();

  std::vector<std::string> there = names(media);
  EXPECT_LT(there.size(), 9u);
  for (const auto& name : there) EXPECT_FALSE(name.starts_with(".sample-")) << name;
  EXPECT_EQ(sampleLines(), logged) << logtail::Service().Last(20, logtail::kept);
  // Imports of files placed before the close may be listed; only the folder-wide failure message
  // must be absent.
  for (const auto& imp : projects::ImportsOf(p->View).All())
    EXPECT_EQ(imp.error.find("sample footage"), std::string::npos) << imp.error;
}

}  // namespace
}  // namespace tulvo::sample
