#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/edit_fixture_test.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/registry.h"
#include "internal/jsonform/record.h"

namespace tulvo::registry {
namespace {

using nlohmann::json;
using namespace engine::testing;

engine::Sources retimeSources() {
  engine::Source pic = sourceOf("pic", 1);
  pic.still = true;
  // 101 frames after the in point of t101.
  return tableOf({sourceOf("long", 1000), sourceOf("tight", 151), pic});
}

// V1: r (0–100) with n after it. V2: t101 (0–101) whose source ends with
// it; fast (200–300) at speed 2. V3: frozen (0–100); a still (200–300).
// V4: a title.
engine::Timeline retimeCut() {
  auto t = timelineOf(
      {trackOf("V1"), trackOf("V2"), trackOf("V3"), trackOf("V4")},
      {clipOn("r", "V1", 0, 100, 0, "long"), clipOn("n", "V1", 100, 100, 500, "long"),
       clipOn("t101", "V2", 0, 101, 50, "tight"), clipOn("fast", "V2", 200, 100, 300, "long"),
       clipOn("frozen", "V3", 0, 100, 100, "long"), clipOn("still", "V3", 200, 100, 0, "pic"),
       titleOn("title", "V4", 0, 50)});
  engine::clip(t, "fast")->speed = 2;
  engine::clip(t, "frozen")->freeze = true;
  return t;
}

Lowered lowerOn(const engine::Timeline& t, const std::string& name, const std::string& args) {
  const auto& op = *ByName(name);
  Args a = json::parse(args);
  if (auto bad = op.Validate(a)) return bad->error();
  return op.Lower(t, retimeSources(), a);
}

std::string lines(const std::vector<engine::Op>& ops) {
  std::string out;
  for (const auto& o : ops) out += (out.empty() ? "" : "\n") + jsonform::toJSON(o);
  return out;
}

TEST(RetimeOps, DefinitionsInTheirOrder) {
  std::vector<std::string> names;
  for (const auto& o : retimeOps()) names.push_back(o.Name);
  EXPECT_THAT(names, ::testing::ElementsAre("retime.speed", "retime.freeze", "retime.hold",
                                            "retime.ramp", "retime.land"));
  const auto& ramp = *ByName("retime.ramp");
  EXPECT_THAT(ramp.Keyframable, ::testing::ElementsAre("speed"));
  EXPECT_EQ(ramp.param("keys")->Min, -20);
  EXPECT_EQ(ramp.param("keys")->Max, 20);
  EXPECT_TRUE(ByName("retime.land")->Keywords.empty());
}

// Each call's exact commands, then the commands applied to the cut:
// accepted (and the clip's new length where it changes), or refused with
// the command's sentence.
TEST(RetimeOps, LowerToTheEngineCommands) {
  struct Case {
    const char* op;
    const char* args;
    const char* want;
    const char* refused;  // "" when the engine takes it
    const char* clip;     // the clip whose length is checked, or ""
    int64_t len;
  };
  const Case cases[] = {
      // Fit: a shortening trims first, a lengthening sets the speed first.
      {"retime.speed", R"({"clip": "r", "speed": 2, "fit": true})",
       "{\"op\":\"trim\",\"clip\":\"r\",\"edge\":\"tail\",\"delta\":-50,\"ripple\":true}\n"
       "{\"op\":\"set\",\"clip\":\"r\",\"speed\":2}",
       "", "r", 50},
      {"retime.speed", R"({"clip": "r", "speed": 0.5, "fit": true})",
       "{\"op\":\"set\",\"clip\":\"r\",\"speed\":0.5}\n"
       "{\"op\":\"trim\",\"clip\":\"r\",\"edge\":\"tail\",\"delta\":100,\"ripple\":true}",
       "", "r", 200},
      // 50.5 rounds up to 51, but the source has room for 50 only.
      {"retime.speed", R"({"clip": "t101", "speed": 2, "fit": true})",
       "{\"op\":\"trim\",\"clip\":\"t101\",\"edge\":\"tail\",\"delta\":-51,\"ripple\":true}\n"
       "{\"op\":\"set\",\"clip\":\"t101\",\"speed\":2}",
       "", "t101", 50},
      // Already at 2: backwards at real speed is twice as long.
      {"retime.speed", R"({"clip": "fast", "speed": -1, "fit": true})",
       "{\"op\":\"set\",\"clip\":\"fast\",\"speed\":-1}\n"
       "{\"op\":\"trim\",\"clip\":\"fast\",\"edge\":\"tail\",\"delta\":100,\"ripple\":true}",
       "", "fast", 200},
      // A still and a frozen clip have no source limit.
      {"retime.speed", R"({"clip": "still", "speed": 0.1, "fit": true})",
       "{\"op\":\"set\",\"clip\":\"still\",\"speed\":0.1}\n"
       "{\"op\":\"trim\",\"clip\":\"still\",\"edge\":\"tail\",\"delta\":900,\"ripple\":true}",
       "", "still", 1000},
      {"retime.speed", R"({"clip": "frozen", "speed": 0.1, "fit": true})",
       "{\"op\":\"set\",\"clip\":\"frozen\",\"speed\":0.1}\n"
       "{\"op\":\"trim\",\"clip\":\"frozen\",\"edge\":\"tail\",\"delta\":900,\"ripple\":true}",
       "", "frozen", 1000},
      // No change of length, no fit, or speed 0 (normal): the set alone.
      {"retime.speed", R"({"clip": "r", "speed": 1, "fit": true})",
       R"({"op":"set","clip":"r","speed":1})", "", "r", 100},
      {"retime.speed", R"({"clip": "r", "speed": 0.5})", R"({"op":"set","clip":"r","speed":0.5})",
       "", "r", 100},
      {"retime.speed", R"({"clip": "fast", "speed": 0, "fit": true})",
       R"({"op":"set","clip":"fast","speed":0})", "", "fast", 100},
      // Below the command's least the length is left alone and the command
      // says why.
      {"retime.speed", R"({"clip": "r", "speed": 0.001, "fit": true})",
       R"({"op":"set","clip":"r","speed":0.001})", "speed is 0.01 to 100 (below 0 plays backwards)",
       "", 0},
      {"retime.speed", R"({"clip": "title", "speed": 2})",
       R"({"op":"set","clip":"title","speed":2})", "the title “Hello” on V4 has no speed", "", 0},

      {"retime.freeze", R"({"clip": "r", "on": true})", R"({"op":"set","clip":"r","freeze":true})",
       "", "", 0},
      {"retime.freeze", R"({"clip": "r", "on": true, "last": true})",
       R"({"op":"set","clip":"r","freeze":true,"hold_at":99})", "", "", 0},
      {"retime.freeze", R"({"clip": "r", "on": true, "frame": 30})",
       R"({"op":"set","clip":"r","freeze":true,"hold_at":30})", "", "", 0},
      {"retime.freeze", R"({"clip": "frozen", "on": false, "frame": 30})",
       R"({"op":"set","clip":"frozen","freeze":false,"hold_at":30})", "", "", 0},
      {"retime.freeze", R"({"clip": "r", "on": true, "frame": 100})",
       R"({"op":"set","clip":"r","freeze":true,"hold_at":100})",
       "src long on V1 is 100 frames long: the frame to hold is 0 to 99", "", 0},

      {"retime.hold", R"({"clip": "r", "at": 72})", R"({"op":"hold","clip":"r","at":72})", "", "r",
       72},
      {"retime.hold", R"({"clip": "r", "at": 40, "len": 8})",
       R"({"op":"hold","clip":"r","len":8,"at":40})", "", "", 0},
      {"retime.hold", R"({"clip": "r", "at": 150})", R"({"op":"hold","clip":"r","at":150})",
       "frame 150 is not on src long on V1 (0–99)", "", 0},

      {"retime.ramp",
       R"({"clip": "r", "keys": [{"f": 0, "v": 3}, {"f": 10, "v": 0.3, "ease": "inout"}, {"f": 20, "v": 3}]})",
       R"({"op":"set","clip":"r","anim":{"speed":[{"f":0,"v":3},{"f":10,"v":0.3,"ease":"inout"},{"f":20,"v":3}]}})",
       "", "", 0},
      // Validation checks each key by its fields only; the range is the
      // command's.
      {"retime.ramp", R"({"clip": "r", "keys": [{"f": 0, "v": 25}]})",
       R"({"op":"set","clip":"r","anim":{"speed":[{"f":0,"v":25}]}})",
       "keyframed speed is -20 to 20: below 0 runs backwards, 0 holds", "", 0},

      {"retime.land", R"({"clip": "n", "in": 540, "at": 120})",
       R"({"op":"land","clip":"n","in":540,"at":120})", "", "", 0},
      {"retime.land", R"({"clip": "n", "in": 540, "at": 20})",
       R"({"op":"land","clip":"n","in":540,"at":20})",
       "at 20 is outside src long on V1 (100 to 199)", "", 0},
  };
  const engine::Timeline cut = retimeCut();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + c.args);
    auto lowered = lowerOn(cut, c.op, c.args);
    ASSERT_TRUE(lowered) << lowered.error().message();
    EXPECT_EQ(lines(*lowered), c.want);
    auto applied = engine::Apply(retimeSources(), cut, *lowered);
    if (*c.refused != '\0') {
      ASSERT_FALSE(applied);
      EXPECT_EQ(applied.error().Msg, c.refused);
      continue;
    }
    ASSERT_TRUE(applied) << applied.error().message();
    if (*c.clip != '\0') {
      EXPECT_EQ(engine::clip(applied.timeline(), c.clip)->len, c.len);
    }
  }
}

TEST(RetimeOps, FitCarriesWhatFollowsAndFreezeHoldsTheLastFrame) {
  // r's sound on A1 is linked to it: trimmed and sped up with it, in either
  // order of the two commands.
  engine::Timeline cut = retimeCut();
  cut.tracks.push_back(trackOf("A1"));
  cut.clips.push_back(clipOn("rs", "A1", 0, 100, 0, "long"));
  engine::clip(cut, "r")->link = engine::clip(cut, "rs")->link = "lr";
  for (const auto& [args, len] : {std::pair{R"({"clip": "r", "speed": 2, "fit": true})", 50},
                                  std::pair{R"({"clip": "r", "speed": 0.5, "fit": true})", 200}}) {
    auto lowered = lowerOn(cut, "retime.speed", args);
    ASSERT_TRUE(lowered);
    auto applied = engine::Apply(retimeSources(), cut, *lowered);
    ASSERT_TRUE(applied) << applied.error().message();
    const engine::Timeline& t = applied.timeline();
    EXPECT_EQ(engine::clip(t, "n")->at, len) << args;
    for (const char* id : {"r", "rs"}) {
      EXPECT_EQ(engine::clip(t, id)->len, len) << args << " " << id;
      EXPECT_EQ(engine::clip(t, id)->speed, len == 50 ? 2 : 0.5) << args << " " << id;
    }
  }

  // The last frame of r, source frame 99, is what it holds.
  auto lowered = lowerOn(cut, "retime.freeze", R"({"clip": "r", "on": true, "last": true})");
  ASSERT_TRUE(lowered);
  auto applied = engine::Apply(retimeSources(), cut, *lowered);
  ASSERT_TRUE(applied) << applied.error().message();
  const engine::Clip& r = *engine::clip(applied.timeline(), "r");
  EXPECT_TRUE(r.freeze);
  EXPECT_EQ(r.in, 99);

  // An empty key list takes a ramp away.
  engine::Timeline ramped = cut;
  engine::clip(ramped, "r")->anim["speed"] = {engine::Key{0, 0.5}};
  lowered = lowerOn(ramped, "retime.ramp", R"({"clip": "r", "keys": []})");
  ASSERT_TRUE(lowered);
  applied = engine::Apply(retimeSources(), ramped, *lowered);
  ASSERT_TRUE(applied) << applied.error().message();
  EXPECT_FALSE(engine::clip(applied.timeline(), "r")->anim.contains("speed"));
}

TEST(RetimeOps, OwnErrors) {
  struct Case {
    const char* op;
    const char* args;
    const char* want;
  };
  for (const Case& c : {
           Case{"retime.speed", R"({"clip": "zz", "speed": 2, "fit": true})", "no clip zz"},
           Case{"retime.freeze", R"({"clip": "zz", "on": true})", "no clip zz"},
           Case{"retime.freeze", R"({"clip": "r", "on": true, "frame": 3, "last": true})",
                "frame or last, not both"},
           // on carries a default but is required: validation runs first.
           Case{"retime.freeze", R"({"clip": "r", "frame": 3})",
                "retime.freeze needs on (true turns it on, false off)"},
           Case{"retime.speed", R"({"clip": "r", "speed": 101})",
                "retime.speed.speed is -100 to 100, not 101"},
       }) {
    auto got = lowerOn(retimeCut(), c.op, c.args);
    ASSERT_FALSE(got) << c.op << " " << c.args;
    EXPECT_EQ(got.error().message(), c.want) << c.op << " " << c.args;
  }
}

}  // namespace
}  // namespace tulvo::registry
