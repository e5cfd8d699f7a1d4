// The sound plug-in ops on a real project, through the real tulvo-vst and
// its test bundles.
#include "internal/server/oprun/sound_plugin_runners.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "internal/plughost/shared_file.h"
#include "internal/server/oprun/landing_fixture_test.h"
#include "internal/server/oprun/runners.h"

namespace tulvo::oprun {
namespace {

using testing::insertArgs;
using testing::json;

// The test gain's id; the tests find the plug-in by it, not by its place in the list.
constexpr const char* kGain = "vst3:7A1B0001111122223333444455556666";

// Each test starts from an open project with one clip inserted on its timeline, and keeps that
// clip's id in clip.
struct SoundPluginOps : testing::Landing {
  // Runs once, before the first test's ops; the last argument of 1 lets these values replace what
  // the shell had set.
  static void SetUpTestSuite() {
    ::setenv("TULVO_VST_BIN", TULVO_VST_PROGRAM, 1);
    ::setenv("TULVO_VST3_PATH", TULVO_VST_PLUGINS, 1);
    ::setenv("TULVO_VST3_ONLY", "1", 1);
    ::unsetenv("VST3_PATH");
  }
  static void TearDownTestSuite() { plughost::Cleanup(); }

  void SetUp() override {
    Landing::SetUp();
    StartUp();
    ASSERT_EQ(op("timeline.insert", insertArgs(0, 25))["status"], "ok");
    clip = e->Get(tl)->timeline->clips[0].id;
  }

  // Reads the engine afresh and returns a copy, so a call after an edit shows that edit. It takes
  // the clip at index 0, so a test that inserts another one ahead of it would read the wrong
  // chain.
  std::vector<engine::PluginFX> chain() const {
    return e->Get(tl)->timeline->clips[0].sound_plugins;
  }

  std::string clip;
};

TEST_F(SoundPluginOps, ListsThePlugInsOnThisMachine) {
  json env = op("audio.plugins", {{"rescan", true}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  const json& list = env["result"]["plugins"];
  ASSERT_EQ(list.size(), 6u) << list.dump();
  json gain;
  // If no entry has the id, gain stays null and the comparisons below fail instead of crashing.
  for (const json& p : list)
    if (p["id"] == kGain) gain = p;
  EXPECT_EQ(gain["name"], "Tulvo Test Gain");
  EXPECT_EQ(gain["version"], "1.0.0");
  EXPECT_EQ(
      gain["params"][0],
      json::parse(
          R"({"name":"gain","label":"Gain","kind":"number","units":"dB","default":0,"min":-48,"max":16})"));
}

TEST_F(SoundPluginOps, AddsChangesAndTakesOffAPlugInAsOneEditEach) {
  json added =
      op("audio.plugin",
         {{"clip", clip}, {"plugin", kGain}, {"params", {{"gain", -6}, {"channels", "left"}}}});
  ASSERT_EQ(added["status"], "ok") << added.dump();
  ASSERT_EQ(chain().size(), 1u);
  // The word left is stored as the number 1, and the fields not given, halvings and invert, are
  // left out of the chain and not filled with defaults.
  EXPECT_EQ(json(chain()[0].params), json({{"channels", 1.0}, {"gain", -6.0}}));
  EXPECT_FALSE(chain()[0].off);
  EXPECT_EQ(e->History(tl, 0)->undo, "Plug-ins on interview");

  // Merged: the channels stay, the gain changes, off is set.
  json changed = op("audio.plugin",
                    {{"clip", clip}, {"plugin", kGain}, {"params", {{"gain", -3}}}, {"off", true}});
  ASSERT_EQ(changed["status"], "ok") << changed.dump();
  EXPECT_EQ(json(chain()[0].params), json({{"channels", 1.0}, {"gain", -3.0}}));
  EXPECT_TRUE(chain()[0].off);
  // off left out keeps it.
  ASSERT_EQ(op("audio.plugin", {{"clip", clip}, {"plugin", kGain}})["status"], "ok");
  EXPECT_TRUE(chain()[0].off);

  // Taken after the accepted edits, so the comparison at the end measures the refused calls alone.
  const int64_t before = rev();
  // Each case breaks one thing: a value out of range, an unknown field, a plug-in not installed, a
  // missing clip, and the removal of a plug-in the chain does not hold.
  struct Refused {
    json args;
    std::string error, hint;
  } refused[] = {
      {{{"clip", clip}, {"plugin", kGain}, {"params", {{"gain", 100}}}},
       "Tulvo Test Gain's gain is -48 to 16 dB",
       ""},
      {{{"clip", clip}, {"plugin", kGain}, {"params", {{"width", 1}}}},
       "Tulvo Test Gain has no field \"width\"",
       "its fields: channels, gain, halvings, invert"},
      {{{"clip", clip}, {"plugin", "vst3:00000000000000000000000000000000"}},
       "no sound plug-in vst3:00000000000000000000000000000000 on this machine",
       "audio.plugins lists the plug-ins here"},
      {{{"clip", "c404"}, {"plugin", kGain}}, "no clip c404", "inspect what=clips lists them"},
      {{{"clip", clip}, {"plugin", "vst3:gone"}, {"remove", true}},
       clip + " has no sound plug-in vst3:gone",
       ""},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.args.dump());
    json env = op("audio.plugin", r.args);
    EXPECT_EQ(env["status"], "error");
    // value() falls back to an empty string, so a case with no hint passes whether the reply
    // leaves the key out or sends it empty.
    EXPECT_EQ(env.value("error", ""), r.error);
    EXPECT_EQ(env.value("hint", ""), r.hint);
  }
  EXPECT_EQ(rev(), before) << "nothing landed";

  // A plug-in no longer installed can still be taken off.
  ASSERT_EQ(
      op("audio.plugin_chain",
         {{"clip", clip},
          {"chain", json::array({{{"plugin", kGain}}, {{"plugin", "vst3:gone"}}})}})["status"],
      "ok");
  json removed = op("audio.plugin", {{"clip", clip}, {"plugin", "vst3:gone"}, {"remove", true}});
  ASSERT_EQ(removed["status"], "ok") << removed.dump();
  ASSERT_EQ(chain().size(), 1u);
  // The gain is what remains, so the removal went by id and did not clear the chain.
  EXPECT_EQ(chain()[0].plugin, kGain);
}

}  // namespace
}  // namespace tulvo::oprun
