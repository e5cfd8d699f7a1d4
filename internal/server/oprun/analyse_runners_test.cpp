#include "internal/server/oprun/analyse_runners.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/osproc/run.h"
#include "internal/server/audiofx/sound_fixture_test.h"
#include "internal/server/oprun/landing_fixture_test.h"
#include "internal/server/oprun/runners.h"
#include "internal/server/services.h"

namespace tulvo::oprun {
namespace {

using nlohmann::json;

void ffmpeg(std::vector<std::string> args) {
  args.insert(args.begin(), {"-v", "error", "-y", "-nostdin"});
  auto ran = osproc::CombinedOutput(std::stop_token(), osproc::ProbeTime, "ffmpeg", args);
  ASSERT_TRUE(ran.status) << ran.output;
}

// Sources imported as the artist imports them, the ops sent to the op route.
struct AnalyseOps : testing::Landing {
  void SetUp() override {
    h.Near.MakeServices = server::MakeServices;
    Landing::SetUp();
    StartUp();
  }
  std::string import(const std::string& path) {
    json env = post("/api/ops/media.import", json{{"paths", {path}}}.dump());
    EXPECT_EQ(env["status"], "ok") << env.dump();
    const json& imp = env["result"]["imports"][0];
    EXPECT_EQ(imp["status"], "done") << imp.dump();
    return imp.value("src", imp.value("id", ""));
  }
  // 1 s at 25 fps, 320 × 180: a screen of the edge colour with a red card
  // in the middle.
  std::string screen(const std::string& name, const std::string& colour, bool still) {
    const std::string path = tmp / name;
    std::vector<std::string> args = {"-f",  "lavfi",
                                     "-i",  "color=c=" + colour + ":s=320x180:d=1:r=25",
                                     "-vf", "drawbox=x=80:y=45:w=160:h=90:color=red:t=fill"};
    if (still)
      args.insert(args.end(), {"-frames:v", "1"});
    else
      args.insert(args.end(), {"-pix_fmt", "yuv420p"});
    args.push_back("file:" + path);
    ffmpeg(args);
    return path;
  }
  json op(const std::string& name, const json& args) {
    return post("/api/ops/" + name, args.dump());
  }
};

int channel(const std::string& hex, int i) {
  return std::stoi(hex.substr(1 + 2 * i, 2), nullptr, 16);
}

TEST_F(AnalyseOps, KeyColourNamesTheScreenRoundTheEdges) {
  const std::string green = import(screen("green.mp4", "0x00ff00", false));
  const std::string grey = import(screen("grey.png", "gray", true));

  json env = op("analyse.key_colour", {{"src", green}, {"frame", 12}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  const std::string colour = env["result"]["color"];
  ASSERT_EQ(colour.size(), 7u) << colour;
  // Read back through the source's plate, a little off pure green.
  EXPECT_LT(channel(colour, 0), 0x30) << colour;
  EXPECT_GT(channel(colour, 1), 0xc0) << colour;
  EXPECT_LT(channel(colour, 2), 0x30) << colour;
  EXPECT_GT(env["result"]["share"].get<double>(), 0.9);
  EXPECT_EQ(env["result"]["src"], green);

  // A still needs no frame; its grey border holds no screen.
  env = op("analyse.key_colour", {{"src", grey}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  EXPECT_EQ(env["result"], json({{"src", grey}, {"color", ""}, {"share", 0}}));
  EXPECT_EQ(env["note"], "no saturated colour round the edges: no screen to key");

  env = op("analyse.key_colour", {{"src", green}, {"frame", 5000}});
  EXPECT_EQ(env["error"], green + " has no frame there");
  env = op("analyse.key_colour", {{"src", "s1"}});
  EXPECT_EQ(env["status"], "error") << "s1 has no file";
}

TEST_F(AnalyseOps, ScopesReadASourceOrWhatTheTimelineShows) {
  const std::string green = import(screen("green.mp4", "0x00ff00", false));

  json env = op("analyse.scopes", {{"src", green}, {"from", 2}, {"to", 10}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  EXPECT_EQ(env["result"]["src"], green);
  EXPECT_EQ(env["result"]["from"], 2);
  EXPECT_EQ(env["result"]["to"], 10);
  EXPECT_GT(env["result"]["mean"].get<double>(), 0.3);

  // The clip plays source frames 3 to 22 from timeline frame 10; a stretch
  // asked past its end stops at its last frame.
  ASSERT_EQ(op("timeline.insert",
               {{"src", green}, {"in", 3}, {"len", 20}, {"at", 10}, {"a", "-"}})["status"],
            "ok");
  struct Case {
    int64_t from, to;
    int64_t srcFrom, srcTo;
  } cases[] = {{12, 100, 5, 22}, {12, 15, 5, 8}, {10, -1, 3, 22}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    env = op("analyse.scopes", {{"from", c.from}, {"to", c.to}});
    ASSERT_EQ(env["status"], "ok") << env.dump();
    EXPECT_EQ(env["result"]["src"], green);
    EXPECT_EQ(env["result"]["from"], c.srcFrom);
    EXPECT_EQ(env["result"]["to"], c.srcTo);
  }
  EXPECT_EQ(op("analyse.scopes", {{"from", 500}})["error"], "nothing is seen at frame 500");
}

// The frame the timeline composes: a green screen with a red card in its
// middle quarter, against the black of a frame where nothing plays.
TEST_F(AnalyseOps, FrameReadsTheLevelsOfTheComposedFrame) {
  const std::string green = import(screen("green.mp4", "0x00ff00", false));
  ASSERT_EQ(op("timeline.insert",
               {{"src", green}, {"in", 0}, {"len", 20}, {"at", 10}, {"a", "-"}})["status"],
            "ok");

  json env = op("analyse.frame", {{"at", 12}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  const json& f = env["result"];
  EXPECT_EQ(f["at"], 12);
  EXPECT_NEAR(f["r"]["mean"].get<double>(), 0.25, 0.05) << f.dump();
  // Green fills three quarters, a little under full through the plate.
  EXPECT_NEAR(f["g"]["mean"].get<double>(), 0.65, 0.1) << f.dump();
  EXPECT_LT(f["b"]["mean"].get<double>(), 0.05) << f.dump();
  EXPECT_GT(f["saturation"].get<double>(), 0.3);
  ASSERT_EQ(f["cast"].size(), 2u);
  EXPECT_LT(f["cast"][0].get<double>(), 0) << "green and red lean away from blue";
  for (const char* gone : {"histogram", "pictures", "hdr"}) EXPECT_FALSE(f.contains(gone)) << gone;

  env = op("analyse.frame", {{"at", 40}, {"hdr", "pq"}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  EXPECT_EQ(env["result"]["hdr"], "pq");
  EXPECT_LT(env["result"]["luma"]["max"].get<double>(), 0.1) << "nothing plays at 40";

  EXPECT_EQ(op("analyse.frame", {{"at", 12}, {"timeline", "nope"}})["status"], "error");
}

// Ten seconds of 5 ms bursts of 2 kHz every half second, imported; the op
// counts in the op's timeline's frames from the source's start.
TEST_F(AnalyseOps, SoundHearsTheBeatOfASourceOrAStretch) {
  const std::string path = tmp / "clicks.wav";
  ffmpeg({"-f", "lavfi", "-i", "aevalsrc=lt(mod(t\\,0.5)\\,0.005)*sin(2*PI*2000*t):s=48000:d=10",
          "-ac", "2", "file:" + path});
  const std::string id = import(path);
  const double fps = e->Get(tl)->timeline->fps;
  auto offClick = [fps](int64_t frame) {
    const double t = double(frame) / fps;
    return t - std::round(t / 0.5) * 0.5;
  };

  struct Case {
    json args;
    double from_s, to_s;
  } cases[] = {
      {{{"src", id}}, 0, 10},
      {{{"src", id}, {"from", 50}, {"to", 149}}, 50 / fps, 150 / fps},
      {{{"src", id}, {"from", 100}, {"to", nullptr}}, 100 / fps, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    json env = op("analyse.sound", c.args);
    ASSERT_EQ(env["status"], "ok") << env.dump();
    const json& h = env["result"];
    EXPECT_EQ(h["src"], id);
    EXPECT_EQ(h["fps"], fps);
    EXPECT_NEAR(h["from_s"].get<double>(), c.from_s, 0.001);
    EXPECT_NEAR(h["to_s"].get<double>(), c.to_s, 0.03);
    EXPECT_NEAR(h["bpm"].get<double>(), 120, 3) << h.dump();
    ASSERT_FALSE(h["beats"].empty());
    for (const json& beat : h["beats"])
      EXPECT_LE(std::abs(offClick(beat.get<int64_t>())), 0.02 + 0.5 / fps) << beat;
    EXPECT_TRUE(h["note"].get<std::string>().starts_with("Frames count from the source's start"));
  }
  EXPECT_EQ(op("analyse.sound", {{"src", id}, {"from", 240}, {"to", 243}})["error"],
            "too little sound in that range");
  EXPECT_EQ(op("analyse.sound", {{"src", "s1"}})["error"], "s1 has no sound");
  EXPECT_EQ(op("analyse.sound", {{"src", "nope"}})["error"], "no source nope");
}

TEST_F(AnalyseOps, MixMeasuresTheSpanOfTheOpsTimeline) {
  e->AddSources({.id = "b1", .name = "Media"},
                {audiofx::testing::SoundSource(e, "tone", audiofx::testing::kTone, 10)});
  engine::Timeline sound;
  sound.fps = 25;
  sound.tracks = {{.id = "A1", .kind = "audio"}};
  sound.clips.push_back(audiofx::testing::SoundClip("c1", "A1", "tone", 0, 250));
  const std::string id = e->NewTimelineFrom("Sound", std::move(sound))->id;

  json env = op("analyse.mix", {{"timeline", id}, {"from", 50}, {"to", 175}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  const json& m = env["result"];
  EXPECT_EQ(m["from"], 50);
  EXPECT_EQ(m["to"], 175);
  EXPECT_NEAR(m["lufs"].get<double>(), -20, 0.3) << m.dump();
  EXPECT_EQ(m["loudness"].size(), 10u);
  EXPECT_EQ(m["tracks"][0]["track"], "A1");
  // Without a range, the whole timeline.
  EXPECT_EQ(op("analyse.mix", {{"timeline", id}})["result"]["to"], 250);
  EXPECT_EQ(op("analyse.mix", {{"timeline", id}, {"from", 300}})["error"],
            "the range is empty: from 300 to 250 of a 250-frame timeline");
}

// The op reads frames of the source at the op's rate: the timeline's here.
TEST_F(AnalyseOps, MotionReadsAPictureSourceAtTheOpsRate) {
  const std::string pan = tmp / "pan.mp4";
  ffmpeg({"-f", "lavfi", "-i",
          "testsrc2=size=1280x720:rate=25,loop=loop=-1:size=1,crop=640:360:x='t*200':y=180", "-t",
          "2", "-pix_fmt", "yuv420p", "file:" + pan});
  const std::string id = import(pan);

  json env = op("analyse.motion", {{"src", id}, {"from", 10}, {"to", 30}, {"top", 1}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  const json& r = env["result"];
  EXPECT_EQ(r["src"], id);
  EXPECT_EQ(r["from"], 10);
  EXPECT_EQ(r["to"], 33);  // its steps end at 1.3 s
  ASSERT_EQ(r["highlights"].size(), 1u) << r.dump();
  EXPECT_EQ(r["highlights"][0]["how"], "moving left");
  EXPECT_EQ(r["steps"].size(), 2u);

  EXPECT_EQ(op("analyse.motion", {{"src", "nope"}})["error"], "no source nope");
}

// Half a second of black, two seconds of a pan to the left, then a second
// and a half of one still colour; its second clip cuts from the still to
// the pan.
TEST_F(AnalyseOps, WatchFindsBlackStillAndHowTheMovementCarriesAcrossACut) {
  const std::string path = tmp / "watch.mp4";
  ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=320x180:r=25:d=0.5,setsar=1", "-f", "lavfi", "-i",
          "testsrc2=size=1280x720:rate=25,loop=loop=-1:size=1,crop=640:360:x='t*200':y=180,"
          "scale=320:180,setsar=1,trim=duration=2",
          "-f", "lavfi", "-i", "color=c=0x3366aa:s=320x180:r=25:d=1.5,setsar=1", "-filter_complex",
          "[0][1][2]concat=n=3:v=1:a=0,format=yuv420p", "file:" + path});
  const std::string id = import(path);
  ASSERT_EQ(op("timeline.insert",
               {{"src", id}, {"in", 0}, {"len", 100}, {"at", 0}, {"a", "-"}})["status"],
            "ok");
  ASSERT_EQ(op("timeline.insert",
               {{"src", id}, {"in", 20}, {"len", 30}, {"at", 100}, {"a", "-"}})["status"],
            "ok");

  json env = op("analyse.watch", {{"from", 0}, {"to", 130}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  const json& w = env["result"];
  EXPECT_EQ(w["from"], 0);
  EXPECT_EQ(w["to"], 130);
  ASSERT_EQ(w["black"].size(), 1u) << w.dump();
  EXPECT_EQ(w["black"][0], json({0, 13}));
  ASSERT_EQ(w["still"].size(), 1u) << w.dump();
  EXPECT_NEAR(w["still"][0][0].get<int64_t>(), 63, 1);
  EXPECT_NEAR(w["still"][0][1].get<int64_t>(), 100, 1);
  EXPECT_NEAR(w["still_share"].get<double>(), 37.0 / 130, 0.02);

  // Thirteen frames a stretch; the first has no change before its first frame.
  ASSERT_EQ(w["motion"].size(), 10u);
  EXPECT_EQ(w["motion"][0], json({{"at", 0}, {"motion", 0}}));
  EXPECT_EQ(w["motion"][2]["at"], 26);
  EXPECT_GT(w["motion"][2]["motion"].get<double>(), 0.5) << "the pan";
  EXPECT_LT(w["motion"][6]["motion"].get<double>(), 0.1) << "the still";

  ASSERT_EQ(w["cuts"].size(), 1u) << w.dump();
  const json& cut = w["cuts"][0];
  EXPECT_EQ(cut["at"], 100);
  EXPECT_EQ(cut["before"], "steady");
  // The grey samples are single pixels of a busy pattern: the quarters
  // agree on the way, less on zoom and roll.
  EXPECT_THAT(cut["after"].get<std::string>(), ::testing::StartsWith("moving left")) << cut;
  EXPECT_EQ(cut["carries"], "one shot moves, the other is steady");
  EXPECT_TRUE(w["burnt_in"].is_array());
  EXPECT_THAT(w["note"].get<std::string>(), ::testing::StartsWith("Watched as a render puts it"));

  EXPECT_EQ(op("analyse.watch", {{"from", 500}})["error"],
            "the range is empty: from 500 to 130 of a 130-frame timeline");
}

}  // namespace
}  // namespace tulvo::oprun
