/*
 * Checks how meter readings become answers, runs and findings, first on hand-made steps and text,
 * then through real FFmpeg runs. stepsAt, cutOf and loudSteps build the input of the first group.
 * The Mix fixture opens a project with four sound sources, and its cut and mixOf send small
 * timelines through MixGet. Frames expected from real runs often carry a tolerance, because the
 * meter steps in tenths of a second and averages over a short window.
 */
#include "internal/server/audiofx/mix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/osproc/look_path.h"
#include "internal/server/audiofx/meter.h"
#include "internal/server/audiofx/sound_fixture_test.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/testdir/noted_program.h"

namespace tulvo::audiofx {
namespace {

using nlohmann::json;
using namespace testing;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Steps at the frames given, at fps, with a momentary loudness and a peak each.
struct At {
  int64_t frame;
  double m;
  double pk = -20;
};
// Dividing each frame by fps here lets the code under test multiply by the same fps and round back
// to the same frame. Both channels get the same peak, and the totals are fixed numbers that the
// run tests don't look at.
Meter stepsAt(double fps, const std::vector<At>& at) {
  Meter m{.lufs = -20, .peak = -3, .lra = 2};
  for (const At& a : at) {
    m.steps.push_back({.t = double(a.frame) / fps, .m = a.m, .pk = a.pk});
    m.chans.emplace_back(a.pk, a.pk);
  }
  return m;
}

TEST(MixAnswer, QuietAndOverRunsFromTheSteps) {
  // 24 fps: half a second is 12 frames.
  const Meter eleven = stepsAt(24, {{0, -20}, {10, -60}, {21, -20}, {30, -20}});
  // Quiet from 10 to 21 is 11 frames, one short of the half second.
  EXPECT_EQ(mixAnswer(eleven, 0, 48, 24)["quiet"], json::array());
  const Meter twelve = stepsAt(24, {{0, -20}, {10, -60}, {22, -20}, {30, -20}});
  // From 10 to 22 is exactly 12 frames, which is enough.
  EXPECT_EQ(mixAnswer(twelve, 0, 48, 24)["quiet"], json({{10, 22}}));
  // A run still open at the end closes at to; from shifts every frame.
  const Meter open = stepsAt(24, {{0, -20}, {10, -60}});
  // The step at frame 10 becomes 110, and as no louder step follows, the run ends at 148.
  EXPECT_EQ(mixAnswer(open, 100, 148, 24)["quiet"], json({{110, 148}}));

  // -1.9 itself is under the limiter; runs 10 frames apart join at 24 fps.
  const Meter peaks = stepsAt(
      24,
      {{0, -20, -1.9}, {5, -20, -1}, {10, -20, -5}, {20, -20, -0.5}, {25, -20, -4}, {40, -20, 0}});
  // The runs over the limit are 5 to 10, 20 to 25 and 40 to 50, so the share is 20 of 50 frames,
  // 0.4. Joining the first two changes longest but not the share, which would otherwise be 30 of
  // 50. The gap from 25 to 40 is 15 frames, too wide to join.
  EXPECT_EQ(mixAnswer(peaks, 0, 50, 24)["over_limit"],
            json({{"share", 0.4}, {"longest", {{5, 25}, {40, 50}}}}));
  EXPECT_EQ(mixAnswer(stepsAt(24, {{0, -20}}), 0, 50, 24)["over_limit"],
            json({{"share", 0}, {"longest", json::array()}}));
}

TEST(MixAnswer, LoudnessEveryHalfSecondAndSilentValues) {
  Meter m = stepsAt(25, {});
  // The values that differ from -20 sit at indexes 4, 9 and 14, the ones loudness samples; picking
  // a neighbouring step would show -20 instead.
  const double every[] = {-20, -20, -20, -20, -23.44, -20, -20,   -20,
                          -20, -70, -20, -20, -20,    -20, -23.46};
  // Times run from 0.1 s to 1.5 s, so the sampled steps fall at 0.5, 1.0 and 1.5 s.
  for (int i = 0; i < 15; ++i) m.steps.push_back({.t = 0.1 * (i + 1), .m = every[i], .pk = -20});
  m.lufs = kNaN;
  m.peak = -std::numeric_limits<double>::infinity();
  m.lra = 0;
  const json got = mixAnswer(m, 0, 40, 25);
  // At 25 fps the sampled times are frames 12.5, 25 and 37.5, rounded to 13, 25 and 38. -70 lies
  // below the -69 limit and so reads as silent.
  EXPECT_EQ(got["loudness"], json::parse(R"([{"at":13,"lufs":-23.4},{"at":25,"lufs":"silent"},
                                             {"at":38,"lufs":-23.5}])"));
  EXPECT_EQ(got["lufs"], "silent");
  EXPECT_EQ(got["true_peak"], "silent");
  // A range of 0 is far above -69 and stays a number.
  EXPECT_EQ(got["lra"], 0);
  EXPECT_EQ(got["from"], 0);
  EXPECT_EQ(got["to"], 40);
}

TEST(ReadMeter, RunningLinesWithoutASummary) {
  const std::string out =
      "[Parsed_ebur128_1 @ 0x1] t: 0.0999792  TARGET:-23 LUFS    M:-120.7 S:-120.7     I: -70.0 "
      "LUFS       LRA:   0.0 LU  FTPK: -inf -inf dBFS  TPK: -inf -inf dBFS\n"
      "[Parsed_ebur128_1 @ 0x1] t: 0.199979   TARGET:-23 LUFS    M: nan S:-120.7     I: -70.0 "
      "LUFS       LRA:   0.0 LU  FTPK: -3.5 -20.25 dBFS  TPK: -3.5 -20.25 dBFS\n";
  const Meter m = readMeter(out);
  // The running lines' I and LRA count as the last values: only the
  // summary's peak is missing.
  EXPECT_DOUBLE_EQ(m.lufs, -70);
  EXPECT_TRUE(std::isnan(m.peak));
  ASSERT_EQ(m.steps.size(), 2u);
  EXPECT_DOUBLE_EQ(m.steps[0].t, 0.0999792);
  // A finite reading is kept even when it is lower than the -120 floor; the floor replaces just
  // what is not a finite number, such as the -inf peaks here and the nan loudness of the second
  // line.
  EXPECT_DOUBLE_EQ(m.steps[0].m, -120.7);
  EXPECT_DOUBLE_EQ(m.steps[0].pk, -120);
  EXPECT_DOUBLE_EQ(m.steps[1].m, -120);
  // The louder side is the step's peak, while chans below keeps both sides apart.
  EXPECT_DOUBLE_EQ(m.steps[1].pk, -3.5);
  EXPECT_EQ(m.chans[1], (std::pair<double, double>{-3.5, -20.25}));
  // Empty output gives NaN totals rather than the zeros that Meter's fields start with.
  EXPECT_TRUE(std::isnan(readMeter("").lufs));
}

TEST(QuietRuns, HalfASecondAtTheRateOrTheWholeCutWithoutSteps) {
  EXPECT_EQ(quietRuns(Meter{}, 90, 25), (std::vector<audio::Run>{{0, 90}}));
  // 24 fps needs 12 frames, 25 fps 12.5.
  EXPECT_EQ(quietRuns(stepsAt(24, {{0, -20}, {10, -50}, {21, -20}}), 90, 24),
            std::vector<audio::Run>{});
  EXPECT_EQ(quietRuns(stepsAt(24, {{0, -20}, {10, -50}, {22, -20}}), 90, 24),
            (std::vector<audio::Run>{{10, 22}}));
  // The same 12 frames that were enough at 24 fps fall half a frame short at 25.
  EXPECT_EQ(quietRuns(stepsAt(25, {{0, -20}, {10, -50}, {22, -20}}), 90, 25),
            std::vector<audio::Run>{});
  // -45 itself is heard; a run open at the end closes there.
  EXPECT_EQ(quietRuns(stepsAt(25, {{0, -45}, {50, -46}}), 90, 25),
            (std::vector<audio::Run>{{50, 90}}));
}

// A cut with one clip from frame 0, which sets its length. start moves the time code alone: 90000
// frames at 25 fps are one hour, so frame 700 is told as 01:00:28:00 while the finding's at stays
// 700.
engine::Timeline cutOf(double fps, int64_t frames, int64_t start = 0) {
  engine::Timeline t;
  t.fps = fps;
  t.start = start;
  t.tracks = {{.id = "A1", .kind = "audio"}};
  t.clips.push_back(SoundClip("c1", "A1", "s", 0, frames));
  return t;
}

// Flattens a finding to its id, frame and message in one string, so a table row can spell out what
// is expected and the comparison covers the order of the findings too.
std::vector<std::string> messages(const std::vector<engine::Finding>& found) {
  std::vector<std::string> out;
  for (const auto& f : found) out.push_back(f.id + " " + std::to_string(f.at) + " " + f.msg);
  return out;
}

std::vector<std::pair<double, double>> loudSteps(int n, double l, double r) {
  return std::vector<std::pair<double, double>>(size_t(n), {l, r});
}

TEST(SoundFindings, SilenceDeadAirAndBalance) {
  struct Case {
    std::string name;
    engine::Timeline t;
    std::vector<audio::Run> quiet;
    std::vector<std::pair<double, double>> chans;
    std::vector<std::string> found;
  };
  // At 25 fps the first row has 1000 quiet frames of 1500, 67%, and gets one finding for the whole
  // cut instead of one for each run. In the second the run from 0 is counted from frame 12,
  // leaving 188 frames, or 7.5 s. In the third the 8 s run is reported and the 4 s one is not.
  const std::vector<Case> cases = {
      {"40 s quiet of a 60 s cut",
       cutOf(25, 1500),
       {{0, 500}, {600, 1100}},
       {},
       {"silent@0 0 the cut is silent for 67% of its length"}},
      {"dead air past the first half second",
       cutOf(25, 1500),
       {{0, 200}},
       {},
       {"dead-air@12 12 7.5 s with nothing heard from 00:00:00:12"}},
      {"the time code counts from the timeline's start",
       cutOf(25, 1500, 90000),
       {{700, 900}, {1000, 1100}},
       {},
       {"dead-air@700 700 8.0 s with nothing heard from 01:00:28:00"}},
      {"the last half second is no dead air", cutOf(25, 1500), {{1370, 1500}}, {}, {}},
      {"nine loud steps are too few", cutOf(25, 1500), {}, loudSteps(9, -10, -20), {}},
      {"ten show the louder side",
       cutOf(25, 1500),
       {},
       loudSteps(10, -10, -20),
       {"imbalance@0 0 the left channel plays 10.0 dB louder than the right on average"}},
      {"a side below -60 counts as -60",
       cutOf(25, 1500),
       {},
       loudSteps(10, -10, -90),
       {"imbalance@0 0 only the left channel has sound; the right is all but silent"}},
      {"quiet steps are passed over",
       cutOf(25, 1500),
       {},
       [] {
         auto c = loudSteps(10, -20, -12);
         // These twenty steps must not count. With -120 taken as -60, they would pull the left
         // average to -34 and the right to -44, and the finding would name the left side as louder
         // instead of the right.
         for (int i = 0; i < 20; ++i) c.push_back({-41, -120});
         return c;
       }(),
       {"imbalance@0 0 the right channel plays 8.0 dB louder than the left on average"}},
      {"under 6 dB apart is balanced", cutOf(25, 1500), {}, loudSteps(10, -10, -15.9), {}},
      {"dead air then the imbalance",
       cutOf(25, 1500),
       {{300, 500}},
       loudSteps(10, -10, -90),
       {"dead-air@300 300 8.0 s with nothing heard from 00:00:12:00",
        "imbalance@0 0 only the left channel has sound; the right is all but silent"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(messages(SoundFindings(c.t, c.quiet, c.chans)), c.found) << c.name;
}

// A real project with sound files made by FFmpeg; timelines at 25 fps.
struct Mix : server::testing::HostFixture {
  std::shared_ptr<server::Proj> p;
  std::shared_ptr<engine::Engine> e;

  // Runs before each test, so sources added by one test are not seen by the next.
  void SetUp() override {
    HostFixture::SetUp();
    p = open("proj", "p1", "Mix");
    ASSERT_TRUE(p);
    e = p->Eng.load();
    e->AddSources({.id = "b1", .name = "Media"},
                  {SoundSource(e, "tone", kTone, 10), SoundSource(e, "loud", kLoud, 10),
                   SoundSource(e, "left", kLeft, 10), SoundSource(e, "hush", kHush, 10)});
  }
  void TearDown() override {
    // The engine is let go before the base fixture takes down what it was opened from.
    e.reset();
    HostFixture::TearDown();
  }
  // Builds a timeline without adding it to the project; its clips refer by id to the sources added
  // in SetUp.
  static std::shared_ptr<const engine::Timeline> cut(std::vector<engine::Track> tracks,
                                                     std::vector<engine::Clip> clips) {
    auto t = std::make_shared<engine::Timeline>();
    t->fps = 25;
    t->tracks = std::move(tracks);
    for (auto& c : clips) t->clips.push_back(std::move(c));
    return t;
  }
  json mixOf(std::shared_ptr<const engine::Timeline> t, int64_t from, int64_t to) {
    auto got = MixGet(p->View, e, t, from, to);
    // The message is evaluated just when the check fails, so error() is not asked of a good
    // result.
    EXPECT_TRUE(got) << got.error().message();
    // After a failure the test goes on with a null value, so its own checks fail as well instead
    // of reading a result that isn't there.
    return got ? *got : json();
  }
};

TEST_F(Mix, ASineAtMinus20AndEachTracksRow) {
  // Each track tests one way into or out of the rows: V1 is not audio, A3 has no clip and A4 has
  // one that is off, so none of them gets a row. A1 is measured, and the muted A2 is listed
  // without levels.
  engine::Clip off = SoundClip("c4", "A4", "tone", 0, 250);
  off.off = true;
  auto t = cut({{.id = "V1", .kind = "video"},
                {.id = "A1", .kind = "audio"},
                {.id = "A2", .kind = "audio", .mute = true},
                {.id = "A3", .kind = "audio"},
                {.id = "A4", .kind = "audio"}},
               {SoundClip("c1", "A1", "tone", 0, 250), SoundClip("c2", "A2", "loud", 0, 250), off});
  const json m = mixOf(t, 0, 250);
  // The loud clip on the muted A2 does not raise the mix above the tone's -20.
  EXPECT_NEAR(m["lufs"].get<double>(), -20, 0.3) << m.dump();
  EXPECT_NEAR(m["true_peak"].get<double>(), -20, 0.3);
  EXPECT_NEAR(m["lra"].get<double>(), 0, 0.5);
  EXPECT_EQ(m["over_limit"], json({{"share", 0}, {"longest", json::array()}}));
  // The meter's first 0.4 s reads nothing, under half a second.
  EXPECT_EQ(m["quiet"], json::array());
  // 250 frames are 10 s, or 100 steps, and one in five becomes a point.
  ASSERT_EQ(m["loudness"].size(), 20u);
  for (const json& l : m["loudness"]) EXPECT_NEAR(l["lufs"].get<double>(), -20, 0.3) << l;
  // FFmpeg prints step times slightly under the tenth, like the 0.0999792 in the text above, so
  // half a second comes to just under 12.5 frames and rounds to 12, not 13. The last step, just
  // under 10 s, still rounds to 250.
  EXPECT_EQ(m["loudness"][0]["at"], 12);
  EXPECT_EQ(m["loudness"][19]["at"], 250);
  ASSERT_EQ(m["tracks"].size(), 2u) << m["tracks"];
  const json& a1 = m["tracks"][0];
  EXPECT_EQ(a1["track"], "A1");
  EXPECT_EQ(a1["clips"], 1);
  EXPECT_NEAR(a1["lufs"].get<double>(), -20, 0.3);
  EXPECT_NEAR(a1["true_peak"].get<double>(), -20, 0.3);
  EXPECT_NEAR(a1["loudest_moment"].get<double>(), -20, 0.3);
  EXPECT_EQ(m["tracks"][1], json({{"track", "A2"}, {"clips", 1}, {"muted", true}}));
  EXPECT_NE(m["note"].get<std::string>().find("Measured before the master limiter"),
            std::string::npos);
}

TEST_F(Mix, SilenceReadsSilentAndIsOneQuietRun) {
  auto t = cut({{.id = "A1", .kind = "audio"}}, {SoundClip("c1", "A1", "hush", 0, 250)});
  const json m = mixOf(t, 0, 250);
  EXPECT_EQ(m["lufs"], "silent");
  EXPECT_EQ(m["true_peak"], "silent");
  // The first step, at about 0.1 s, is just under 2.5 frames and rounds to 2. Nothing before it is
  // known to be quiet, so the run starts there and, never closed by a louder step, ends at to.
  EXPECT_EQ(m["quiet"], json({{2, 250}}));
  EXPECT_EQ(m["over_limit"], json({{"share", 0}, {"longest", json::array()}}));
  ASSERT_EQ(m["loudness"].size(), 20u);
  for (const json& l : m["loudness"]) EXPECT_EQ(l["lufs"], "silent");
  EXPECT_EQ(m["tracks"][0]["loudest_moment"], "silent");

  // With no clip at all the mix is measured over lavfi's silence.
  const json none = mixOf(cut({{.id = "A1", .kind = "audio"}}, {}), 0, 50);
  EXPECT_EQ(none["lufs"], "silent");
  EXPECT_EQ(none["quiet"], json({{2, 50}}));
  // The track exists but has no clip, so it gets no row even though the mix itself was measured.
  EXPECT_EQ(none["tracks"], json::array());
}

TEST_F(Mix, OneSidedOversAndADropOut) {
  const json left =
      mixOf(cut({{.id = "A1", .kind = "audio"}}, {SoundClip("c1", "A1", "left", 0, 250)}), 0, 250);
  // One channel of two carries the tone: 3 dB under both.
  EXPECT_NEAR(left["lufs"].get<double>(), -23, 0.3);
  EXPECT_NEAR(left["true_peak"].get<double>(), -20, 0.3);

  // Loud for 2 s, the tone to 4 s, nothing for 2 s, the tone again; the
  // record frames start at 100.
  auto t = cut({{.id = "A1", .kind = "audio"}},
               {SoundClip("c1", "A1", "loud", 0, 50), SoundClip("c2", "A1", "tone", 50, 50),
                SoundClip("c3", "A1", "tone", 150, 100)});
  const json m = mixOf(t, 0, 250);
  const json& over = m["over_limit"];
  // The meter prints a step's frame peak a step late: the run ends at
  // about 2.2 s.
  EXPECT_NEAR(over["share"].get<double>(), 0.21, 0.02) << over;
  ASSERT_EQ(over["longest"].size(), 1u);
  EXPECT_LE(over["longest"][0][0].get<int64_t>(), 3);
  EXPECT_NEAR(over["longest"][0][1].get<double>(), 53, 3);
  ASSERT_EQ(m["quiet"].size(), 1u) << m["quiet"];
  // Momentary loudness averages the last 0.4 s, so it falls below -45 once the tone has left that
  // window, about 10 frames after frame 100. The first step that hears the tone again comes 0.1 s
  // after frame 150, at about 152.
  EXPECT_NEAR(m["quiet"][0][0].get<double>(), 110, 3);
  EXPECT_NEAR(m["quiet"][0][1].get<double>(), 152, 3);

  // From frame 100 the meter starts in the drop-out.
  const json later = mixOf(t, 100, 250);
  ASSERT_EQ(later["quiet"].size(), 1u) << later["quiet"];
  // Runs are told in the timeline's frames, not counted from the stretch: the first step's 2 is
  // added to 100.
  EXPECT_EQ(later["quiet"][0][0], 102);
  EXPECT_NEAR(later["quiet"][0][1].get<double>(), 152, 3);
  // The loud clip ends at frame 50, before the measured range.
  EXPECT_EQ(later["over_limit"]["share"], 0);
}

TEST_F(Mix, SoundChecksOfAOneSidedCutWithDeadAir) {
  // 10 s of the left alone, 8 s of nothing, 10 s more.
  auto t = cut({{.id = "A1", .kind = "audio"}},
               {SoundClip("c1", "A1", "left", 0, 250), SoundClip("c2", "A1", "left", 450, 250)});
  auto found = SoundChecks(p->View, e, t);
  ASSERT_TRUE(found) << found.error().message();
  ASSERT_EQ(found->size(), 2u) << json(messages(*found));
  // The meter hears nothing from 0.4 s into the gap to 0.1 s after it.
  EXPECT_EQ((*found)[0].check, "dead-air");
  // The gap starts at frame 250 and the meter's window needs 10 more frames to empty. Quiet from
  // about 260 to 452 is 192 frames, the 7.7 s in the message.
  EXPECT_NEAR(double((*found)[0].at), 260, 3);
  EXPECT_EQ((*found)[0].msg.rfind("7.7 s with nothing heard from 00:00:10:", 0), 0u)
      << (*found)[0].msg;
  // The silent steps of the gap don't hide the imbalance, since the average passes over them.
  EXPECT_EQ((*found)[1].msg, "only the left channel has sound; the right is all but silent");

  auto hushed = SoundChecks(
      p->View, e, cut({{.id = "A1", .kind = "audio"}}, {SoundClip("c1", "A1", "hush", 0, 250)}));
  ASSERT_TRUE(hushed) << hushed.error().message();
  // The quiet run from frame 2 to 250 covers 248 of 250 frames, 99%. The cut gets this single
  // finding and no dead air beside it.
  EXPECT_EQ(messages(*hushed),
            std::vector<std::string>{"silent@0 0 the cut is silent for 99% of its length"});
}

TEST_F(Mix, ACutWithoutLengthRunsNoFFmpeg) {
  testdir::NotedProgram noted(tmp.path, "ffmpeg", osproc::LookPath("ffmpeg"));
  auto found = SoundChecks(p->View, e, cut({{.id = "A1", .kind = "audio"}}, {}));
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_TRUE(found->empty());
  // An empty result alone could also come from a measurement, so the test checks that ffmpeg was
  // not started.
  EXPECT_TRUE(noted.Runs().empty());
}

TEST_F(Mix, FailuresTellWhatFFmpegSaidOrThatItWasStopped) {
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before FFmpeg opens the file.
  std::ofstream(e->Dir() + "/cache/broken.wav") << "not a sound file";
  e->AddSources({.id = "b1", .name = "Media"},
                {{.id = "broken", .frames = 250, .fps = 25, .audio = "cache/broken.wav"}});
  auto broken = cut({{.id = "A1", .kind = "audio"}}, {SoundClip("c1", "A1", "broken", 0, 250)});
  auto failed = MixGet(p->View, e, broken, 0, 250);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message().rfind("the mix could not be measured: ", 0), 0u);
  // FFmpeg's own words reach the caller because measure adds the end of its output to the error.
  EXPECT_NE(failed.error().message().find("Invalid data"), std::string::npos)
      << failed.error().message();

  auto tone = cut({{.id = "A1", .kind = "audio"}}, {SoundClip("c1", "A1", "tone", 0, 250)});
  // Created after the broken file's case, which needs the real FFmpeg to complain; the runs below
  // get the stuck one.
  StuckFFmpeg stuck(tmp.path);
  // A limit of 300 ms in place of the default 300 s lets the deadline pass quickly.
  auto late = MixGet(p->View, e, tone, 0, 250, std::chrono::milliseconds(300));
  ASSERT_FALSE(late);
  // measure rewords the message but carries the kind over, so callers can still tell a timeout
  // from a bad file.
  EXPECT_EQ(late.error().kind(), errs::Kind::deadline);
  EXPECT_EQ(late.error().message().rfind("the mix could not be measured: ffmpeg gave no answer "
                                         "after ",
                                         0),
            0u)
      << late.error().message();
  auto checks = SoundChecks(p->View, e, tone, std::chrono::milliseconds(300));
  ASSERT_FALSE(checks);
  EXPECT_EQ(checks.error().kind(), errs::Kind::deadline);
}

}  // namespace
}  // namespace tulvo::audiofx
