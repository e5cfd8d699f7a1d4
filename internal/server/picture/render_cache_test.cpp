/*
 * Drives the cache through its HTTP routes on a served project and checks the states, hashes,
 * files and errors that come back. Tests build a timeline, ask with GET, POST or DELETE, and poll,
 * because the renders happen on the worker's own thread. Polling is part of what is tested: each
 * GET also renews the wants of stretches that can't play live. Several tests lean on the worker's
 * timings, a beat of half a second and a wait of one second, and change with them.
 */
#include "internal/server/picture/render_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/osproc/run.h"
#include "internal/server/projects/frames_fixture_test.h"

namespace tulvo::picture {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// Cut from the red film, with unset fields left at their defaults, so the tests vary just the
// track, place and length.
engine::Clip clip(std::string id, std::string track, int64_t at, int64_t len) {
  engine::Clip c;
  c.id = std::move(id);
  c.track = std::move(track);
  c.src = "red";
  c.at = at;
  c.len = len;
  return c;
}

// A served project with a red film and small timelines of it.
struct RenderCache : projects::testing::FramesFixture {
  // The fixture is set up first, as adding a source needs its project. Two seconds at 25 fps make
  // the 50 frames given for the source, so clips here stay within 50.
  void SetUp() override {
    FramesFixture::SetUp();
    add({source("red", "Red wall",
                media("red.mp4", "-f lavfi -i color=red:s=64x36:r=25:d=2 -pix_fmt yuv420p"), 50,
                25)});
  }

  // Five tracks are one more than the four layers that may play live at once, which lets a test
  // cross that limit. Returns the new timeline's id.
  std::string timeline(std::vector<engine::Clip> clips) {
    engine::Timeline t;
    t.fps = 25;
    t.w = 64;
    t.h = 36;
    for (int i = 1; i <= 5; ++i)
      t.tracks.push_back({.id = "v" + std::to_string(i), .kind = "video"});
    t.clips = jsonform::SharedList<engine::Clip>(std::move(clips));
    return e->NewTimelineFrom("Cut", std::move(t))->id;
  }

  server::testing::Reply send(server::http::verb v, const std::string& target,
                              std::string body = {}) {
    return server::testing::Send(served->Port(), v, target, {}, std::move(body));
  }
  // A wrong status is noted without ending the test. Parsing is told not to throw, and a body that
  // isn't an object becomes an empty list, so the caller's size check fails instead.
  json segments(server::http::verb v, const std::string& tl, std::string body = {}) {
    auto r = send(v, "/api/timelines/" + tl + "/cache", std::move(body));
    EXPECT_EQ(r.result_int(), 200) << r.body();
    auto j = json::parse(r.body(), nullptr, false);
    return j.is_object() ? j["segments"] : json::array();
  }
  json view(const std::string& tl) { return segments(server::http::verb::get, tl); }

  // Asks for the timeline's view until its only segment is ready; the
  // states seen on the way.
  std::vector<std::string> untilReady(const std::string& tl, json& last) {
    // Also returns without "ready", when two minutes pass or the number of segments isn't one, so
    // callers check the last answer themselves.
    std::vector<std::string> seen;
    const auto by = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < by) {
      last = view(tl);
      if (last.size() != 1) break;
      const std::string state = last[0]["state"];
      // Repeats are folded: needed, needed, making, ready is kept as three states.
      if (seen.empty() || seen.back() != state) seen.push_back(state);
      if (state == "ready") break;
      std::this_thread::sleep_for(20ms);
    }
    return seen;
  }
};

// One plain layer gives no reason to render, so the stretch stays live until the POST forces it.
TEST_F(RenderCache, ALiveClipIsRenderedWhenAskedForAndServedFromTheCache) {
  const std::string tl = timeline({clip("a", "v1", 0, 25)});
  json segs = view(tl);
  ASSERT_EQ(segs.size(), 1u) << segs;
  EXPECT_EQ(segs[0]["from"], 0);
  EXPECT_EQ(segs[0]["to"], 25);
  EXPECT_EQ(segs[0]["state"], "live");
  const std::string hash = segs[0]["hash"];
  EXPECT_EQ(hash.size(), 24u);
  EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_FALSE(segs[0].contains("url"));
  EXPECT_FALSE(segs[0].contains("why"));

  // No body asks for the whole timeline.
  segs = segments(server::http::verb::post, tl);
  ASSERT_EQ(segs.size(), 1u);
  EXPECT_EQ(segs[0]["state"], "needed");
  json last;
  auto seen = untilReady(tl, last);
  // The POST already answered "needed", but the worker may take the want before the first GET.
  // Then {making, ready} is seen and the missing state is put in front. "making" itself must be
  // caught by the 20 ms polls.
  if (!seen.empty() && seen.front() != "needed") seen.insert(seen.begin(), "needed");
  EXPECT_EQ(seen, (std::vector<std::string>{"needed", "making", "ready"})) << json(seen);
  ASSERT_EQ(last[0]["state"], "ready") << last;
  EXPECT_EQ(last[0]["url"], "cache/render/" + hash + ".mp4");

  auto probed = osproc::Output({}, osproc::ProbeTime, "ffprobe",
                               {"-v", "error", "-select_streams", "v:0", "-count_frames",
                                "-show_entries", "stream=width,height,nb_read_frames", "-of",
                                "csv=p=0", dir() + "/cache/render/" + hash + ".mp4"});
  // Width, height and decoded frames: [0, 25) must give 25 frames, neither the end frame too many
  // nor one lost.
  EXPECT_EQ(probed.output, "64,36,25\n") << probed.status.error().message();
  // The rename took the part file away.
  EXPECT_FALSE(fs::exists(dir() + "/cache/render/" + hash + ".part.mp4"));
}

TEST_F(RenderCache, SegmentsFollowTheLayersAndTheirHashesWhereTheyLie) {
  struct Case {
    std::string name;
    std::vector<engine::Clip> clips;
    std::vector<std::tuple<int, int, std::string, std::string>> want;  // from, to, state, why
  };
  // Five against four layers pins the limit in Segments from both sides. In the last case frames 5
  // to 9 are empty and leave no entry between the two stretches.
  for (const Case& c : std::vector<Case>{
           {"five at once",
            {clip("a", "v1", 0, 10), clip("b", "v2", 0, 10), clip("c", "v3", 0, 10),
             clip("d", "v4", 0, 10), clip("e", "v5", 0, 10)},
            {{0, 10, "needed", "5 layers at once"}}},
           {"four at once",
            {clip("a", "v1", 0, 10), clip("b", "v2", 0, 10), clip("c", "v3", 0, 10),
             clip("d", "v4", 0, 10)},
            {{0, 10, "live", ""}}},
           {"a gap is no segment",
            {clip("a", "v1", 0, 5), clip("b", "v1", 10, 5)},
            {{0, 5, "live", ""}, {10, 15, "live", ""}}},
       }) {
    json segs = view(timeline(c.clips));
    ASSERT_EQ(segs.size(), c.want.size()) << c.name << ": " << segs;
    for (size_t i = 0; i < segs.size(); ++i) {
      auto [from, to, state, why] = c.want[i];
      EXPECT_EQ(segs[i]["from"], from) << c.name;
      EXPECT_EQ(segs[i]["to"], to) << c.name;
      EXPECT_EQ(segs[i]["state"], state) << c.name;
      // An empty reason is left out of the JSON, hence the default.
      EXPECT_EQ(segs[i].value("why", ""), why) << c.name;
    }
  }

  // The same clips moved by 7 frames draw the same pictures.
  json here = view(timeline({clip("a", "v1", 0, 8), clip("b", "v2", 4, 8)}));
  // The ids differ as well, so this also shows that they stay out of the hash. The cuts are 7, 11,
  // 15 and 19 against 0, 4, 8 and 12, three stretches each.
  json moved = view(timeline({clip("x", "v1", 7, 8), clip("y", "v2", 11, 8)}));
  ASSERT_EQ(here.size(), 3u);
  ASSERT_EQ(moved.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(here[i]["hash"], moved[i]["hash"]) << i;
    EXPECT_EQ(int(moved[i]["from"]), int(here[i]["from"]) + 7);
  }
  // The first stretch has one layer and the second has two, though both are four frames long.
  EXPECT_NE(here[0]["hash"], here[1]["hash"]);
}

TEST_F(RenderCache, AChangedLutFileGivesANewHash) {
  engine::Clip graded = clip("a", "v1", 0, 5);
  engine::Grade g;
  g.lut = "look.cube";
  graded.grade = g;
  // The timeline is stored before the LUT is written, and isn't touched again: both views hash the
  // same clip.
  const std::string tl = timeline({graded});
  fs::create_directories(dir() + "/LUTs");
  std::ofstream(dir() + "/LUTs/look.cube")
      << "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
  const json before = view(tl);
  // "0.5" for "1" makes the file two bytes longer, so the hash changes even where the file
  // system's clock is too coarse to tell the writes apart. The stream closes at the end of the
  // statement, before the next view looks.
  std::ofstream(dir() + "/LUTs/look.cube")
      << "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 0.5\n";
  const json after = view(tl);
  ASSERT_EQ(before.size(), 1u);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_NE(before[0]["hash"], after[0]["hash"]);
}

// Five layers make plain views want the stretch without a POST. Such a want is unforced, so the
// one-second wait applies to it.
TEST_F(RenderCache, AWantUnderASecondOldWaitsForTheWorker) {
  const std::string tl =
      timeline({clip("a", "v1", 0, 5), clip("b", "v2", 0, 5), clip("c", "v3", 0, 5),
                clip("d", "v4", 0, 5), clip("e", "v5", 0, 5)});
  json segs = view(tl);
  ASSERT_EQ(segs.size(), 1u);
  EXPECT_EQ(segs[0]["state"], "needed");
  // Longer than the 0.5 s beat and shorter than the one-second wait: the worker has had a turn,
  // and the want is still too young to take.
  std::this_thread::sleep_for(600ms);
  segs = view(tl);
  EXPECT_EQ(segs[0]["state"], "needed") << "the worker passed over it, and it beats at 0.5 s";
  json last;
  // The polls keep the want from being forgotten while it grows old enough.
  untilReady(tl, last);
  EXPECT_EQ(last[0]["state"], "ready") << "wanted for over a second, it is made";
}

TEST_F(RenderCache, AFailedStretchIsAnsweredFailedAndTriedAgainOnlyWhenAskedToMake) {
  engine::Clip plugged = clip("a", "v1", 0, 5);
  // Such a clip can't play live either, so plain views want it and the first try needs no POST.
  plugged.ofx = {{"blur", {}, false}};  // no such plug-in: never drawn
  const std::string tl = timeline({plugged});
  auto renders = [&] {
    auto runs = ffmpegRuns();
    // make starts the encoder before it draws the first frame, so a render that fails in drawing
    // is counted too.
    return std::count_if(runs.begin(), runs.end(),
                         [](const std::string& r) { return r.find("libx264") != r.npos; });
  };
  // Asks as the page does until the stretch is answered failed, then for a
  // few seconds more, far longer than a want takes to be tried.
  auto watch = [&](long want, std::string_view step) {
    json failed;
    const auto until = std::chrono::steady_clock::now() + 30s;
    auto by = until;
    while (std::chrono::steady_clock::now() < by) {
      json segs = view(tl);
      ASSERT_EQ(segs.size(), 1u) << step;
      if (segs[0]["state"] == "failed") {
        failed = segs[0];
        // The end is moved just once, at the first failed answer; after that the two times differ
        // and later polls don't extend it.
        if (by == until) by = std::chrono::steady_clock::now() + 3s;
      } else {
        // Once failed, a plain view must not bring back another state.
        EXPECT_TRUE(failed.is_null()) << step << ": failed, then " << segs[0];
      }
      std::this_thread::sleep_for(100ms);
    }
    // Counted from the start of the test, so the second call expects 2: the first try and the one
    // asked for.
    EXPECT_EQ(renders(), want) << step;
    ASSERT_EQ(failed.value("state", ""), "failed") << step;
    const std::string error = failed.value("error", "");
    EXPECT_FALSE(error.empty()) << step;
    // 240 bytes and a three-byte ellipsis make 243 at most.
    EXPECT_LE(error.size(), 250u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_FALSE(failed.contains("url")) << step;
  };
  watch(1, "tried once, then answered failed without being tried again");

  add({source("blue", "Blue wall",
              media("blue.mp4", "-f lavfi -i color=blue:s=64x36:r=25:d=1 -pix_fmt yuv420p"), 25,
              25)});
  // The project has changed, but a stretch's hash takes in just the sources of its own layers.
  EXPECT_EQ(view(tl)[0]["state"], "failed") << "another source does not change its pictures";

  // Forcing drops the stored failure, so the answer carries no error either.
  json asked = segments(server::http::verb::post, tl);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["state"], "needed") << "an ask to make it tries again";
  EXPECT_FALSE(asked[0].contains("error"));
  watch(2, "tried again once asked");

  auto r = send(server::http::verb::delete_, "/api/timelines/" + tl + "/cache");
  ASSERT_EQ(r.result_int(), 200) << r.body();
  // DELETE erases the failure by hash, after which a plain view wants the stretch as if it had
  // never been tried.
  EXPECT_EQ(view(tl)[0]["state"], "needed") << "clearing the cache forgets its failures";
}

// Three files of 15 GiB and the new render come to over 45 GiB. Removing the 40-hour-old one
// leaves a little over 30, so the trim must stop there.
TEST_F(RenderCache, AfterARenderTheOldestFilesGoUntilTheFolderIsUnder40GiB) {
  // Sparse files: their sizes count, and they take no room.
  const std::string folder = dir() + "/cache/render";
  fs::create_directories(folder);
  const auto now = fs::file_time_type::clock::now();
  for (auto [name, age] : std::vector<std::pair<std::string, int>>{
           {"old.mp4", 30}, {"older.mp4", 40}, {"newer.mp4", 10}}) {
    std::ofstream(folder + "/" + name).close();
    // Resized before the time is set, as a change of size would renew the modification time.
    fs::resize_file(folder + "/" + name, uintmax_t(15) << 30);
    fs::last_write_time(folder + "/" + name, now - std::chrono::hours(age));
  }
  const std::string tl = timeline({clip("a", "v1", 0, 3)});
  segments(server::http::verb::post, tl);
  json last;
  untilReady(tl, last);
  ASSERT_EQ(last[0]["state"], "ready");
  // The worker trims the folder just after the render takes its name.
  for (int i = 0; i < 200 && fs::exists(folder + "/older.mp4"); ++i)
    std::this_thread::sleep_for(50ms);
  // The worker had up to 200 × 50 ms = 10 s for this after the stretch was first seen ready.
  EXPECT_FALSE(fs::exists(folder + "/older.mp4"));
  EXPECT_TRUE(fs::exists(folder + "/old.mp4")) << "30 GiB and the render are under the limit";
  EXPECT_TRUE(fs::exists(folder + "/newer.mp4"));
  // The fresh render has the latest time, so it would be the last to go.
  EXPECT_TRUE(fs::exists(dir() + "/" + std::string(last[0]["url"])));
}

TEST_F(RenderCache, BadAsksAreRefusedAndDeleteTakesOnlyThatTimelinesFiles) {
  // Three frames against four: the length is part of the hash, so the timelines have separate
  // files. With equal clips they would share one, and the delete below would take it from both.
  const std::string one = timeline({clip("a", "v1", 0, 3)});
  const std::string two = timeline({clip("a", "v1", 0, 4)});
  struct Case {
    server::http::verb v;
    std::string target, body;
    int status;
    std::string error;
  };
  // Cut-off JSON and a string for a number are both refused. An empty error means that just the
  // status is compared.
  for (const Case& c : std::vector<Case>{
           {server::http::verb::post, "/api/timelines/" + one + "/cache", "{\"from\": ", 400, ""},
           {server::http::verb::post, "/api/timelines/" + one + "/cache", "{\"from\":\"x\"}", 400,
            ""},
           {server::http::verb::post, "/api/timelines/nope/cache", "", 404, "no such timeline"},
           {server::http::verb::get, "/api/timelines/nope/cache", "", 404, "no such timeline"},
           {server::http::verb::delete_, "/api/timelines/nope/cache", "", 404, "no such timeline"},
       }) {
    auto r = send(c.v, c.target, c.body);
    EXPECT_EQ(r.result_int(), c.status) << c.target << " " << c.body << ": " << r.body();
    if (!c.error.empty()) {
      EXPECT_EQ(errorOf(r), c.error);
    }
  }
  // A forced want would show as "needed" here, so the refused bodies left none.
  EXPECT_EQ(view(one)[0]["state"], "live") << "a refused body asked for nothing";

  // A to of 0 means the end, the same as leaving it out, so this asks for all three frames.
  segments(server::http::verb::post, one, R"({"from":0,"to":0})");
  segments(server::http::verb::post, two);
  json a, b;
  untilReady(one, a);
  untilReady(two, b);
  ASSERT_EQ(a[0]["state"], "ready");
  ASSERT_EQ(b[0]["state"], "ready");
  auto r = send(server::http::verb::delete_, "/api/timelines/" + one + "/cache");
  EXPECT_EQ(r.result_int(), 200) << r.body();
  EXPECT_EQ(json::parse(r.body()), json({{"ok", true}}));
  EXPECT_FALSE(fs::exists(dir() + "/" + std::string(a[0]["url"])));
  // The other timeline's file must outlive the delete.
  EXPECT_TRUE(fs::exists(dir() + "/" + std::string(b[0]["url"])));
}

}  // namespace
}  // namespace tulvo::picture
