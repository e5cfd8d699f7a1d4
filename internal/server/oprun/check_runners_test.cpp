#include "internal/server/oprun/check_runners.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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
  cut({50, 50, 50, 175});
  json found = findings(json::object());
  EXPECT_EQ(ofCheck(found, "shot-length"),
            std::vector<std::string>{"interview runs 7.0 s against the cut's median 2.0 s"});

  found = findings({{"brief_shot", 1.5}});
  EXPECT_EQ(ofCheck(found, "shot-length"),
            std::vector<std::string>{"interview runs 7.0 s against the brief's 1.5 s"});
}

TEST_F(CheckOps, AMixThatCannotBeHeardIsOneFindingAtTheEnd) {
  cut({50, 50, 50, 175});
  json found = findings({{"sound", true}});
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.back(), json({{"id", "sound@0"},
                                {"check", "sound"},
                                {"at", 0},
                                {"msg",
                                 "the mix could not be listened to: the mix's sound "
                                 "checks are not built here yet"}}));
  EXPECT_EQ(found.size(), findings(json::object()).size() + 1);
}

TEST_F(CheckOps, ChecksOfAProposalSeeItsTimeline) {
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
  EXPECT_EQ(ofCheck(findings({{"proposal", begun->id}}), "shot-length").size(), 1u);
}

}  // namespace
}  // namespace tulvo::oprun
