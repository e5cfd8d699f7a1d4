/*
 * Runs check.run through the op route on timelines built for each test and looks at which findings
 * come back and in what order. Shots are laid on the fixture's own timeline with cut, while the
 * sound tests build separate timelines and name them in the request. Several tests compare the
 * number of findings with and without sound, so they do not depend on what the engine's own checks
 * report.
 */
#include "internal/server/oprun/check_runners.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/server/audiofx/sound_fixture_test.h"
#include "internal/server/oprun/landing_fixture_test.h"
#include "internal/server/oprun/runners.h"

namespace tulvo::oprun {
namespace {

using nlohmann::json;

struct CheckOps : testing::Landing {
  void SetUp() override {
    Landing::SetUp();
    StartUp();
  }
  // Shots of s1 (25 fps) one after another on V1, lengths in frames.
  void cut(const std::vector<int64_t>& lengths) {
    // Each shot starts where the one before ended: lengths 50, 50, 50 and 175 start at 0, 50, 100
    // and 150.
    int64_t at = 0;
    for (int64_t len : lengths) {
      ASSERT_EQ(post("/api/ops/timeline.insert", testing::insertArgs(at, len).dump())["status"],
                "ok");
      at += len;
    }
  }
  json findings(const json& args) {
    json env = post("/api/ops/check.run", args.dump());
    EXPECT_EQ(env["status"], "ok") << env.dump();
    return env["result"]["findings"];
  }
  static std::vector<std::string> ofCheck(const json& found, const std::string& check) {
    std::vector<std::string> msgs;
    for (const json& f : found)
      if (f["check"] == check) msgs.push_back(f["msg"]);
    return msgs;
  }
};

TEST_F(CheckOps, ShotOutliersJoinTheEnginesFindings) {
  // At 25 fps these are three shots of 2.0 s and one of 7.0 s, so the median is 2.0 s.
  cut({50, 50, 50, 175});
  json found = findings(json::object());
  EXPECT_EQ(ofCheck(found, "shot-length"),
            std::vector<std::string>{"interview runs 7.0 s against the cut's median 2.0 s"});

  // The brief's length takes the place of the median. The 2.0 s shots are near enough to 1.5 s to
  // go unreported.
  found = findings({{"brief_shot", 1.5}});
  EXPECT_EQ(ofCheck(found, "shot-length"),
            std::vector<std::string>{"interview runs 7.0 s against the brief's 1.5 s"});
}

TEST_F(CheckOps, TheMixsFindingsComeLast) {
  // The cut's sound: 10 s of a tone on the left alone, 8 s of nothing,
  // 10 s more.
  e->AddSources({.id = "b1", .name = "Media"},
                {audiofx::testing::SoundSource(e, "left", audiofx::testing::kLeft, 10)});
  engine::Timeline sound;
  sound.fps = 25;
  sound.tracks = {{.id = "V1", .kind = "video"}, {.id = "A1", .kind = "audio"}};
  // The first clip ends at frame 250 and the second starts at 450, a gap of 200 frames or 8 s.
  for (auto c : {audiofx::testing::SoundClip("c1", "A1", "left", 0, 250),
                 audiofx::testing::SoundClip("c2", "A1", "left", 450, 250)})
    sound.clips.push_back(c);
  const std::string id = e->NewTimelineFrom("Sound", std::move(sound))->id;

  json found = findings({{"timeline", id}, {"sound", true}});
  ASSERT_GE(found.size(), 2u) << found.dump();
  // Asking for sound adds exactly two findings, the gap and the one-sided channel, behind those
  // found without it.
  EXPECT_EQ(found.size(), findings({{"timeline", id}}).size() + 2);
  const json dead = found[found.size() - 2];
  EXPECT_EQ(dead["check"], "dead-air") << dead;
  EXPECT_EQ(dead["id"], "dead-air@" + std::to_string(dead["at"].get<int64_t>()));
  // The finding is placed some ten frames into the gap, not on the frame where the clip ends.
  EXPECT_NEAR(dead["at"].get<double>(), 260, 3);
  EXPECT_EQ(found.back(), json({{"id", "imbalance@0"},
                                {"check", "imbalance"},
                                {"at", 0},
                                {"msg",
                                 "only the left channel has sound; the right is all but "
                                 "silent"}}));

  // A cut with no sound at all is silent, heard over lavfi's silence.
  cut({50, 50, 50, 175});
  EXPECT_EQ(ofCheck(findings({{"sound", true}}), "silent"),
            std::vector<std::string>{"the cut is silent for 99% of its length"});
}

TEST_F(CheckOps, AMixThatCannotBeHeardIsOneFindingAtTheEnd) {
  // The file has to exist and be unreadable as sound, so that listening to the mix fails while the
  // source itself looks complete.
  std::ofstream(e->Dir() + "/cache/broken.wav") << "not a sound file";
  e->AddSources({.id = "b1", .name = "Media"},
                {{.id = "broken", .frames = 100, .fps = 25, .audio = "cache/broken.wav"}});
  engine::Timeline broken;
  broken.fps = 25;
  broken.tracks = {{.id = "A1", .kind = "audio"}};
  broken.clips.push_back(audiofx::testing::SoundClip("c1", "A1", "broken", 0, 100));
  const std::string id = e->NewTimelineFrom("Broken", std::move(broken))->id;
  json found = findings({{"timeline", id}, {"sound", true}});
  ASSERT_FALSE(found.empty());
  const json last = found.back();
  EXPECT_EQ(last["id"], "sound@0");
  EXPECT_EQ(last["check"], "sound");
  EXPECT_EQ(last["at"], 0);
  // The finding is made with an empty clip, and the JSON leaves an empty clip out.
  EXPECT_FALSE(last.contains("clip"));
  const std::string msg = last["msg"];
  EXPECT_EQ(msg.rfind("the mix could not be listened to: the mix could not be measured: ", 0), 0u)
      << msg;
  // Only the first line of the error goes into the message, however long the rest is.
  EXPECT_EQ(msg.find('\n'), std::string::npos);
  // The failure costs none of the other findings: the list is the one without sound plus this
  // entry.
  EXPECT_EQ(found.size(), findings({{"timeline", id}}).size() + 1);
}

TEST_F(CheckOps, ChecksOfAProposalSeeItsTimeline) {
  // The proposal is begun before any shot is laid, so its one insert of 50 frames comes on top of
  // the three shots cut below.
  engine::Op insert;
  insert.op = "insert";
  insert.src = "s1";
  insert.len = 50;
  insert.a = "-";
  auto begun = e->Begin(tl, "Longer", "agent", "", {insert}, false, "");
  ASSERT_TRUE(begun) << begun.error().message();
  cut({50, 50, 175});
  // Live there are three shots; laid over by the proposal's, four.
  EXPECT_TRUE(ofCheck(findings(json::object()), "shot-length").empty());
  // The proposal's cut is 50, 50, 50 and 175 frames. The median is 50 with or without the added
  // shot, so it is the fourth shot that brings the finding out.
  EXPECT_EQ(ofCheck(findings({{"proposal", begun->id}}), "shot-length").size(), 1u);
}

}  // namespace
}  // namespace tulvo::oprun
