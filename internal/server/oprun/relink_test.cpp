/*
 * Drives the relink routes, and the op that does the same, over HTTP against a project whose
 * sources are partly gone. The films are real ones made by ffmpeg, because relinking probes the
 * picture with ffprobe, so both programs must be there to run these tests. Each test starts from
 * the project that SetUp writes and opens, and the relinking ones check the engine's own record
 * besides the answer.
 */
#include "internal/server/oprun/relink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/engine/session/engine.h"
#include "internal/osproc/run.h"
#include "internal/project/stamp.h"
#include "internal/server/host/guard.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/http/client_test.h"
#include "internal/server/oprun/runners.h"

namespace tulvo::oprun {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// ASSERT_TRUE leaves only this function, so film still returns its path after a failed run; the
// failure is recorded all the same.
void ffmpeg(std::vector<std::string> args) {
  args.insert(args.begin(), {"-v", "error", "-y", "-nostdin"});
  auto ran = osproc::CombinedOutput(std::stop_token(), osproc::ProbeTime, "ffmpeg", args);
  ASSERT_TRUE(ran.status) << ran.output;
}

// A short film of the size; frames sets its length, and so its bytes.
std::string film(const fs::path& path, const std::string& size, int frames = 1) {
  // ffmpeg doesn't make missing folders itself.
  fs::create_directories(path.parent_path());
  ffmpeg({"-f", "lavfi", "-i", fmt::format("testsrc2=s={}:r=25", size), "-frames:v",
          std::to_string(frames), "-c:v", "mpeg4", "file:" + path.string()});
  return path.string();
}

// The size is the one relinkOne compares new films with. The media has no url, so that only
// original decides whether the source is offline.
engine::Source imported(std::string id, std::string original, std::string stamp = "") {
  engine::Source s;
  s.id = s.name = std::move(id);
  s.frames = 25;
  s.fps = 25;
  s.imported = true;
  s.original = std::move(original);
  s.stamp = std::move(stamp);
  s.w = 1920;
  s.h = 1080;
  engine::Media m;
  m.key = "v1";
  m.kind = "video";
  s.media.push_back(m);
  return s;
}

// Not marked as imported, so IsOffline looks at the url and relinkOne refuses the source whatever
// file it is given.
engine::Source older(std::string id, std::string url) {
  engine::Source s;
  s.id = s.name = std::move(id);
  s.frames = 25;
  s.fps = 25;
  engine::Media m;
  m.key = "v1";
  m.kind = "video";
  m.url = std::move(url);
  s.media.push_back(m);
  return s;
}

// A project whose camera files moved away, on a loopback port.
struct Relink : server::testing::HostFixture {
  std::string at(const std::string& rel) const { return tmp.path + "/" + rel; }
  std::shared_ptr<server::Proj> p;
  std::unique_ptr<server::testing::Served> srv;
  std::string here;
  void SetUp() override {
    HostFixture::SetUp();
    here = film(at("kept/here.mp4"), "1920x1080");
    // Of the five sources two are offline, cam and old. The file of here exists, web has a remote
    // url and fresh has no original. The stamp of cam records a size of 99999, which the small
    // films are expected not to have, so a relink reports it as changed.
    engine::Project record = server::testing::recordOf("p1", "Demo");
    record.sources = std::vector<engine::Source>{
        imported("cam", at("gone/cam.mp4"), "99999-1"), imported("here", here),
        older("old", at("gone/old.mp4")), older("web", "https://example.com/a.mp4"),
        imported("fresh", "")};
    server::testing::writeProject(at("proj"), std::move(record));
    auto opened = server::openProjectForce(h, at("proj"), false);
    ASSERT_TRUE(opened) << opened.error().message();
    p = *opened;
    srv = serveGuarded();
  }
  void TearDown() override {
    // The server stops before the base fixture takes down what it was serving.
    srv.reset();
    HostFixture::TearDown();
  }
  json relink(const json& body, int* status = nullptr) {
    auto r = server::testing::Send(srv->Port(), server::http::verb::post, "/api/sources/relink",
                                   {{"Authorization", "Bearer tok"}}, body.dump());
    if (status) *status = r.result_int();
    // With exceptions off, a body that is not JSON gives a discarded value, and the comparison
    // fails instead of the parse throwing.
    return json::parse(r.body(), nullptr, false);
  }
  json offline() {
    return json::parse(srv->Get("/api/sources/offline", {{"Authorization", "Bearer tok"}}).body(),
                       nullptr, false);
  }
  // Reads the engine rather than the answer, so it shows what was really stored. The id must
  // exist, as the result of find is not checked.
  std::string originalOf(const std::string& id) {
    return p->View.Engine()->Src().find(id)->original;
  }
};

// The path of old is its media's url, because its original is empty. The order is that of the
// project's sources.
TEST_F(Relink, TheOfflineListNamesTheSourcesWhoseFilesAreGone) {
  json want = json::array();
  want.push_back(json{{"src", "cam"}, {"name", "cam"}, {"path", at("gone/cam.mp4")}});
  want.push_back(json{{"src", "old"}, {"name", "old"}, {"path", at("gone/old.mp4")}});
  EXPECT_EQ(offline(), want);
}

TEST_F(Relink, OneSourceTakesAFileOfItsPictureTurnedOrNot) {
  // 1280x720 has the proportions of cam but not its size, and must be refused; 1080x1920 is its
  // picture turned, and must pass.
  const std::string wide = film(at("new/small.mp4"), "1280x720");
  const std::string turned = film(at("new/turned.mp4"), "1080x1920");
  struct Case {
    json body;
    int status;
    std::string error;
  } cases[] = {
      {{{"src", "cam"}, {"path", "new/turned.mp4"}}, 400, "the path must be a full one"},
      {{{"src", "cam"}, {"path", at("nope.mp4")}},
       400,
       "there is no file " + std::string(at("nope.mp4"))},
      {{{"src", "cam"}, {"path", wide}}, 400, "small.mp4 is 1280x720, and cam is 1920x1080"},
      {{{"src", "nope"}, {"path", turned}}, 404, "no source nope"},
      {{{"src", "old"}, {"path", turned}},
       400,
       "old comes from an older version of the app: import its file again"},
      {json::object(), 400, "relink needs src and path, or a folder"},
  };
  for (const auto& c : cases) {
    int status = 0;
    json got = relink(c.body, &status);
    EXPECT_EQ(status, c.status) << c.body.dump();
    EXPECT_EQ(got.value("error", ""), c.error) << c.body.dump();
  }
  // None of the refused requests may have moved cam.
  EXPECT_EQ(originalOf("cam"), at("gone/cam.mp4"));

  int status = 0;
  json got = relink({{"src", "cam"}, {"path", turned}}, &status);
  ASSERT_EQ(status, 200) << got.dump();
  EXPECT_EQ(got, (json{{"relinked", {{{"src", "cam"}, {"path", turned}, {"changed", true}}}},
                       {"missing", json::array()}}));
  EXPECT_EQ(originalOf("cam"), turned);
  // Only old is left, since cam now has a file.
  EXPECT_EQ(offline().size(), 1u);
}

TEST_F(Relink, AFolderRelinkTakesTheFileOfTheRecordedSize) {
  // The two names differ in case only, so both become candidates for cam, and the frame counts
  // make their sizes differ.
  const std::string other = film(at("found/a/CAM.mp4"), "1920x1080", 1);
  const std::string same = film(at("found/b/cam.MP4"), "1920x1080", 5);
  // cam's recorded size is the second file's.
  engine::Source cam = *p->View.Engine()->Src().find("cam");
  const std::string stamp = project::StampOf(same);
  // Guards the setup: with equal sizes the test could not tell which file was picked by size.
  ASSERT_NE(project::StampOf(other).substr(0, project::StampOf(other).find('-')),
            stamp.substr(0, stamp.find('-')));
  // Keeps the size before the dash and replaces the rest: "5000-77" would become "5000-1". The
  // match must then rest on the size alone.
  cam.stamp = stamp.substr(0, stamp.find('-')) + "-1";
  p->View.Engine()->AddSources(engine::Bin{.id = "media", .name = "Media"}, {cam});

  int status = 0;
  json got = relink({{"folder", at("found")}}, &status);
  ASSERT_EQ(status, 200) << got.dump();
  // here, web and fresh are in neither list, because a folder relink passes over sources that are
  // not offline. old has no original name to search by and is listed as missing.
  EXPECT_EQ(got, (json{{"relinked", {{{"src", "cam"}, {"path", same}, {"changed", false}}}},
                       {"missing", {"old"}}}));
  EXPECT_EQ(originalOf("cam"), same);
}

// The op relinks as the route does; a folder named from the project's
// folder is searched there.
TEST_F(Relink, TheOpRelinksByAFolderInTheProject) {
  StartUp();
  const std::string found = film(at("proj/Footage/cam.mp4"), "1920x1080");
  auto op = [&](const json& args) {
    auto r = server::testing::Send(srv->Port(), server::http::verb::post, "/api/ops/media.relink",
                                   {{"Authorization", "Bearer tok"}}, args.dump());
    return json::parse(r.body(), nullptr, false);
  };
  // A path gets no help from the project's folder, though Footage/cam.mp4 does exist there; only
  // the folder argument is resolved.
  json refused = op({{"src", "cam"}, {"path", "Footage/cam.mp4"}});
  EXPECT_EQ(refused.value("error", ""), "the path must be a full one") << refused.dump();
  json got = op({{"folder", "Footage"}});
  ASSERT_EQ(got["status"], "ok") << got.dump();
  // The folder was given as a relative one, but the path comes back in full.
  EXPECT_EQ(got["result"],
            (json{{"relinked", {{{"src", "cam"}, {"path", found}, {"changed", true}}}},
                  {"missing", {"old"}}}));
  EXPECT_EQ(originalOf("cam"), found);
}

}  // namespace
}  // namespace tulvo::oprun
