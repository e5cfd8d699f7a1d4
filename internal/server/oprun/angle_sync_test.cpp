/*
 * Checks the line-up against media that FFmpeg makes during the test, with offsets known
 * beforehand. The fixture opens a project and imports the files through the media.import op, so
 * the sounds and time codes compared are those the import recorded. The tests then mostly call
 * SyncAngles directly at 25 fps; the time code test also runs the analyse.sync op to check its
 * JSON and its default rate.
 */
#include "internal/server/oprun/angle_sync.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <stop_token>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/engine/session/engine.h"
#include "internal/osproc/run.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/oprun/run.h"
#include "internal/server/oprun/runners.h"
#include "internal/server/services.h"

namespace tulvo::oprun {
namespace {

using nlohmann::json;

// A failed assertion returns from this helper only. The test goes on without the file and fails
// again where it is used.
void ffmpeg(std::vector<std::string> args) {
  args.insert(args.begin(), {"-v", "error", "-y", "-nostdin"});
  auto ran = osproc::CombinedOutput(std::stop_token(), osproc::ProbeTime, "ffmpeg", args);
  ASSERT_TRUE(ran.status) << ran.output;
}

// Sources brought in as the artist brings them: through the import queue.
struct AngleSync : server::testing::HostFixture {
  std::shared_ptr<server::Proj> p;
  void SetUp() override {
    h.Near.MakeServices = server::MakeServices;
    HostFixture::SetUp();
    StartUp();
    p = open("proj", "p1", "Demo");
    // A fatal failure in SetUp keeps the test body from running, so the tests can use p without
    // checking it.
    ASSERT_TRUE(p);
  }
  // The imported sources' ids, in the order of the paths.
  std::vector<std::string> import(const std::vector<std::string>& paths) {
    // A refused import gives an empty list, and an import without an id gives an empty string. The
    // tests therefore check the size before they index the result.
    auto r = runOp(p->View, "media.import", json{{"paths", paths}}.dump(), false, {.By = "api"});
    EXPECT_TRUE(r) << r.error().message();
    std::vector<std::string> ids;
    if (!r) return ids;
    for (const auto& imp : r->Result["imports"]) {
      EXPECT_EQ(imp["status"], "done") << imp.dump();
      ids.push_back(imp.value("src", imp.value("id", "")));
    }
    return ids;
  }
  errs::Result<std::vector<Angle>> sync(const std::vector<std::string>& ids, std::string by) {
    return SyncAngles(p->View, std::stop_token(), ids, by, 25);
  }
};

// One take heard by several recorders: a rising tone with clicks spaced
// ever closer, so no two stretches sound alike.
std::string take(const std::string& dir) {
  // The tone's phase grows with 150t + 40t², so its pitch climbs from 150 Hz to 150 + 80 * 20 =
  // 1750 Hz. A click falls where 0.37t² + 0.5t passes a whole number, about 0.5 a second at the
  // start and 15 a second at the end. The commas inside mod and lt are escaped, since a bare comma
  // ends a filter in FFmpeg's graph syntax.
  const std::string path = dir + "/take.wav";
  ffmpeg({"-f", "lavfi", "-i",
          "aevalsrc=0.3*sin(2*PI*(150+40*t)*t)*(1+0.5*sin(0.9*t))"
          "+0.8*lt(mod(0.37*t*t+0.5*t\\,1)\\,0.02):s=48000:d=20",
          "file:" + path});
  return path;
}

// The stretch of the take a recorder started at seconds in.
std::string cut(const std::string& takePath, const std::string& dir, const std::string& name,
                double from) {
  // The take lasts 20 s, so a start of up to 5 s still yields the full 15 s. The latest start used
  // here is 1.734 s.
  const std::string path = dir + "/" + name + ".wav";
  ffmpeg({"-i", "file:" + takePath, "-af", fmt::format("atrim=start={}:duration=15", from),
          "file:" + path});
  return path;
}

TEST_F(AngleSync, RecordersOfOneTakeLineUpByTheirSound) {
  const std::string whole = take(tmp.path);
  // Started 1.234 s after a, with a, and 0.5 s before a.
  auto ids = import({cut(whole, tmp.path, "a", 0.5), cut(whole, tmp.path, "b", 1.734),
                     cut(whole, tmp.path, "c", 0.5), cut(whole, tmp.path, "d", 0.0)});
  ASSERT_EQ(ids.size(), 4u);
  auto got = sync(ids, "sound");
  ASSERT_TRUE(got) << got.error().message();
  ASSERT_EQ(got->size(), 4u);
  // A recorder started later holds the same moment earlier in its file, hence the minus for b:
  // 1.734 - 0.5 = 1.234 s, or -30.85 frames. For d the exact value is 12.5, so the tolerance of
  // one frame below covers rounding either way.
  const double expected[] = {0, -1.234 * 25, 0, 0.5 * 25};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(ids[i]);
    EXPECT_EQ((*got)[i].src, ids[i]);
    EXPECT_LE(std::abs(double((*got)[i].offset) - expected[i]), 1.0);
    ASSERT_TRUE((*got)[i].confidence);
    // The first source carries the fixed 1.0 and would fail this bound. Measured confidences are
    // not capped at 1.
    if (i > 0) {
      EXPECT_GT(*(*got)[i].confidence, 1.5);
    }
  }
  EXPECT_EQ(*(*got)[0].confidence, 1.0);
  // Two decimals at most.
  const double c = *(*got)[1].confidence;
  EXPECT_DOUBLE_EQ(c, std::round(c * 100) / 100);
}

TEST_F(AngleSync, TaggedTimeCodesLineUpTheirFiles) {
  std::vector<std::string> paths;
  // Against the first file's 01:00:00:00 at 25 fps, ten seconds later is -250 frames, and
  // 00:59:58:12 lies 25 + 13 = 38 frames before it.
  for (auto [name, tc] : {std::pair{"early", "01:00:00:00"}, std::pair{"late", "01:00:10:00"},
                          std::pair{"before", "00:59:58:12"}}) {
    const std::string path = std::string(tmp / name) + ".mov";
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x36:r=25:d=1", "-timecode", tc, "-c:v", "mpeg4",
            "file:" + path});
    paths.push_back(path);
  }
  auto ids = import(paths);
  ASSERT_EQ(ids.size(), 3u);
  auto got = sync(ids, "timecode");
  ASSERT_TRUE(got) << got.error().message();
  ASSERT_EQ(got->size(), 3u);
  EXPECT_EQ((*got)[0].offset, 0);
  EXPECT_EQ((*got)[1].offset, -250);
  EXPECT_EQ((*got)[2].offset, 38);  // 1 s 13 frames earlier
  EXPECT_FALSE((*got)[1].confidence);

  // The op answers the same; without a rate or a timeline, at 24.
  auto op = runOp(p->View, "analyse.sync", json{{"srcs", ids}, {"by", "timecode"}}.dump(), false,
                  {.By = "api"});
  ASSERT_TRUE(op) << op.error().message();
  EXPECT_EQ(op->Result["fps"], 24.0);
  // Ten seconds at 24 fps are 240 frames. Comparing the whole object also proves that no
  // confidence key is sent.
  EXPECT_EQ(op->Result["angles"][1], (json{{"src", ids[1]}, {"offset", -240}}));
}

// One id is refused in the same words for both ways, as the count is checked before the sources
// are looked up. The last case passes the first source and fails at the second, which is a film
// without a sound stream.
TEST_F(AngleSync, RefusesWhatItCannotLineUp) {
  const std::string whole = take(tmp.path);
  const std::string silent = std::string(tmp / "silent.mov");
  ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x36:r=25:d=1", "-c:v", "mpeg4", "file:" + silent});
  auto ids = import({cut(whole, tmp.path, "a", 0), silent});
  ASSERT_EQ(ids.size(), 2u);
  struct Case {
    std::vector<std::string> ids;
    std::string by, error;
  } cases[] = {
      {{ids[0]}, "sound", "sync needs two sources or more"},
      {{ids[0]}, "timecode", "sync needs two sources or more"},
      {{ids[0], "nope"}, "timecode", "no source nope"},
      {{"nope", ids[0]}, "sound", "nope has no sound to sync by"},
      {{ids[0], ids[1]}, "sound", ids[1] + " has no sound to sync by"},
  };
  for (const auto& c : cases) {
    auto got = sync(c.ids, c.by);
    ASSERT_FALSE(got) << c.error;
    EXPECT_EQ(got.error().message(), c.error);
  }
}

TEST_F(AngleSync, ASoundThatWillNotDecodeNamesItsSource) {
  const std::string whole = take(tmp.path);
  const std::string b = cut(whole, tmp.path, "b", 1);
  auto ids = import({cut(whole, tmp.path, "a", 0), b});
  ASSERT_EQ(ids.size(), 2u);
  // The recorder's file and the sound made from it both go bad.
  auto e = p->View.Engine();
  // Copied within the statement, so src does not depend on how long the result of Src lives.
  engine::Source src = *e->Src().find(ids[1]);
  std::ofstream(p->View.File(src.audio), std::ios::trunc) << "not a sound";
  // The emptied file still exists, so soundFile goes on choosing it over the stored sound.
  // Spoiling only the stored sound would leave a readable recording and the sync would succeed.
  std::ofstream(b, std::ios::trunc) << "not a sound";
  auto got = sync(ids, "sound");
  ASSERT_FALSE(got);
  // The first source is intact and becomes the reference, so the error has to name the second.
  EXPECT_TRUE(got.error().message().starts_with("the sound of " + ids[1] + ": "))
      << got.error().message();
}

}  // namespace
}  // namespace tulvo::oprun
