// A real host serving a project over tiny FFmpeg-made media, with the grade
// runners entered, for the tests of the gallery, matching and CDL export.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/engine/model/timeline.h"
#include "internal/engine/session/engine.h"
#include "internal/osproc/run.h"
#include "internal/server/host/guard.h"
#include "internal/server/host/projects.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/http/client_test.h"
#include "internal/server/oprun/runners.h"
#include "internal/server/picture/grading/grade_runners.h"
#include "internal/testdir/program_dir.h"
#include "internal/testdir/testdir.h"

namespace tulvo::grading::testing {

using nlohmann::json;
namespace fs = std::filesystem;

// Small enough to encode quickly, and under the 960 limit of aloneSize, so matching measures these
// pictures at their own size.
inline constexpr int kW = 64, kH = 36;

// Runs ffmpeg with prompts off and only errors logged, so the output shown on failure is the
// reason itself. The ASSERT ends this helper alone; the caller carries on.
inline void makeMedia(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-v", "error", "-y", "-nostdin"};
  all.insert(all.end(), args.begin(), args.end());
  osproc::Ran ran = osproc::CombinedOutput({}, osproc::ProbeTime, "ffmpeg", all);
  ASSERT_TRUE(ran.status) << ran.status.error().message() << ": " << ran.output;
}

// Made once: "bars.mkv" (testsrc2), "dim.mkv" (the same, darker and
// warmer), "black.mkv"; 8 s at 25 fps each, lossless.
inline const std::string& mediaDir() {
  // A static local is initialized once per process, so the tests share the encoded files and only
  // the first one pays for them.
  static testdir::TempDir* dir = [] {
    auto* d = testdir::ProgramTempDir("tulvo-grade-media");
    const std::string src = fmt::format("testsrc2=s={}x{}:r=25:d=8", kW, kH);
    makeMedia({"-f", "lavfi", "-i", src, "-c:v", "ffv1", *d / "bars.mkv"});
    // Blue is cut the most (a value of 200 becomes 140, 100 and 60 in red, green and blue), which
    // the matching tests rely on when they expect a positive blue gain.
    makeMedia({"-f", "lavfi", "-i", src, "-vf", "lutrgb=r=val*0.7:g=val*0.5:b=val*0.3", "-c:v",
               "ffv1", *d / "dim.mkv"});
    makeMedia({"-f", "lavfi", "-i", fmt::format("color=black:s={}x{}:r=25:d=8", kW, kH), "-c:v",
               "ffv1", *d / "black.mkv"});
    return d;
  }();
  return dir->path;
}

inline engine::Source sourceOf(const std::string& id, const std::string& file) {
  engine::Source s;
  s.id = id;
  s.name = id;
  // Has to agree with the media made above: 8 s at 25 fps are 200 frames.
  s.frames = 200;
  s.fps = 25;
  s.w = kW;
  s.h = kH;
  s.media = {{"plate", "video", "", 0, (fs::path(mediaDir()) / file).string()}};
  return s;
}

// Owns the project, its engine and a server on it. A derived fixture calls Graded::SetUp first,
// since put() needs the engine and grade() the server.
struct Graded : server::testing::HostFixture {
  std::shared_ptr<server::Proj> p;
  std::shared_ptr<engine::Engine> e;
  std::string tl, dir;
  std::unique_ptr<server::testing::Served> srv;

  // The project's stills before the test, as its file holds them.
  virtual std::vector<engine::Still> stillsBefore() { return {}; }

  void SetUp() override {
    HostFixture::SetUp();
    // The general runners go in first and the grading ones after them, as the latter replace any
    // entry of the same name; both are in place before the server starts.
    oprun::StartUp();
    StartUp();
    engine::Project rec = server::testing::recordOf("p1", "Grades");
    rec.w = kW;
    rec.h = kH;
    rec.sources = {sourceOf("A001", "bars.mkv"), sourceOf("B002", "dim.mkv"),
                   sourceOf("K003", "black.mkv")};
    // Asked for here and not in a constructor, where a derived fixture's override would not yet be
    // reached.
    rec.stills = stillsBefore();
    server::testing::writeProject(tmp / "grades", rec);
    auto opened = server::openProjectForce(h, tmp / "grades", false);
    ASSERT_TRUE(opened) << opened.error().message();
    p = *opened;
    e = p->Eng.load();
    dir = e->Dir();
    tl = p->View.CurrentTimeline();
    ASSERT_FALSE(tl.empty());
    srv = serveGuarded();
  }
  // Also runs when SetUp stopped early, which is fine, as resetting an empty pointer does nothing.
  // The server goes before the engine reference, and both before the base takes down the host.
  void TearDown() override {
    srv.reset();
    e.reset();
    HostFixture::TearDown();
  }

  // Lays the source at the frame on the track, picture only; the new clip's id.
  std::string put(const std::string& src, int64_t at, int64_t len,
                  const std::string& track = "V1") {
    engine::Op o;
    o.op = "overwrite";
    o.src = src;
    o.at = at;
    o.len = len;
    o.v = track;
    o.a = "-";
    engine::Request r;
    r.ops = {o};
    auto landed = e->Apply(tl, r);
    // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
    // value.
    EXPECT_TRUE(landed && landed->status == engine::Outcome::ok);
    for (const engine::Clip& c : e->Get(tl)->timeline->clips)
      if (c.src == src && c.at == at) return c.id;
    ADD_FAILURE() << "no clip of " << src << " at " << at;
    return "";
  }
  // Sets the clip's whole grade through the edit route.
  void grade(const std::string& clip, const json& g, const json& nodes = json::array()) {
    // The node list is sent every time, so calling this without nodes removes those the clip had.
    json env =
        post("/api/timelines/" + tl + "/edit",
             json{{"ops", {{{"op", "grade.set"}, {"clip", clip}, {"grade", g}, {"nodes", nodes}}}}}
                 .dump());
    ASSERT_EQ(env["status"], "ok") << env.dump();
  }
  // The reference points into the timeline kept in held, and the next call replaces that one:
  // finish with one clip before asking for another. The id must be on the timeline, as the
  // lookup's result is dereferenced unchecked.
  const engine::Clip& clip(const std::string& id) {
    held = e->Get(tl)->timeline;
    return *engine::clip(*held, id);
  }

  json post(const std::string& target, const std::string& body) {
    auto r = server::testing::Send(srv->Port(), server::http::verb::post, target,
                                   {{"Authorization", "Bearer tok"}}, body);
    // With exceptions turned off, a reply that isn't JSON gives a discarded value instead of
    // throwing here.
    return json::parse(r.body(), nullptr, false);
  }
  // The op's envelope through the op route.
  json op(const std::string& name, const json& args) {
    return post("/api/ops/" + name, args.dump());
  }
  server::testing::Reply get(const std::string& target) {
    return srv->Get(target, {{"Authorization", "Bearer tok"}});
  }

 private:
  // Keeps alive the timeline that the last clip() result refers to.
  std::shared_ptr<const engine::Timeline> held;
};

}  // namespace tulvo::grading::testing
