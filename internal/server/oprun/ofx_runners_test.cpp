// The picture plug-in ops on a real project, through the real tulvo-ofx and
// its test bundles.
#include "internal/server/oprun/ofx_runners.h"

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

struct OFXOps : testing::Landing {
  static void SetUpTestSuite() {
    ::setenv("TULVO_OFX_BIN", TULVO_OFX_PROGRAM, 1);
    ::setenv("TULVO_OFX_PATH", TULVO_OFX_PLUGINS, 1);
    ::unsetenv("OFX_PLUGIN_PATH");
  }
  static void TearDownTestSuite() { plughost::Cleanup(); }

  void SetUp() override {
    Landing::SetUp();
    StartUp();
    ASSERT_EQ(op("timeline.insert", insertArgs(0, 25))["status"], "ok");
    clip = e->Get(tl)->timeline->clips[0].id;
  }

  std::vector<engine::PluginFX> chain() const { return e->Get(tl)->timeline->clips[0].ofx; }

  std::string clip;
};

TEST_F(OFXOps, ListsThePlugInsWithTheFieldsTheyOffer) {
  json env = op("effect.plugins", {{"rescan", true}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  const json& list = env["result"]["plugins"];
  ASSERT_EQ(list.size(), 9u) << list.dump();
  json invert, bytesOnly;
  for (const json& p : list) {
    if (p["id"] == "test.invert") invert = p;
    if (p["id"] == "test.bytes_only") bytesOnly = p;
  }
  ASSERT_TRUE(invert.is_object()) << list.dump();
  EXPECT_EQ(invert["name"], "Invert");
  EXPECT_EQ(invert["group"], "Tests");
  EXPECT_EQ(invert["version"], "1.2");
  // mark is secret: not offered.
  EXPECT_EQ(invert["params"], json::parse(R"([
      {"name":"amount","label":"Amount","kind":"number","default":1,"hint":"How far to invert",
       "min":[0],"max":[0.5]},
      {"name":"tint","label":"tint","kind":"rgba","default":[1,0.5,0.25,1]},
      {"name":"mode","label":"mode","kind":"choice","default":0,"choices":["Box","Gaussian"]},
      {"name":"note","label":"note","kind":"text","default":""}])"));
  EXPECT_EQ(bytesOnly["error"], "it doesn't take 32-bit float pictures");
  EXPECT_FALSE(bytesOnly.contains("params"));
}

TEST_F(OFXOps, AddsChangesAndTakesOffAPlugInAsOneEditEach) {
  json added = op("effect.ofx", {{"clip", clip},
                                 {"plugin", "test.invert"},
                                 {"params", {{"amount", 0.5}, {"mode", "gaussian"}}}});
  ASSERT_EQ(added["status"], "ok") << added.dump();
  ASSERT_EQ(chain().size(), 1u);
  EXPECT_EQ(json(chain()[0].params), json({{"amount", 0.5}, {"mode", 1}}));
  EXPECT_EQ(e->History(tl, 0)->undo, "Plug-ins on interview");

  // Merged in its place; a second plug-in added off goes at the end.
  ASSERT_EQ(
      op("effect.ofx", {{"clip", clip}, {"plugin", "test.identity"}, {"off", true}})["status"],
      "ok");
  json changed =
      op("effect.ofx", {{"clip", clip}, {"plugin", "test.invert"}, {"params", {{"amount", 1}}}});
  ASSERT_EQ(changed["status"], "ok") << changed.dump();
  ASSERT_EQ(chain().size(), 2u);
  EXPECT_EQ(chain()[0].plugin, "test.invert");
  EXPECT_EQ(json(chain()[0].params), json({{"amount", 1}, {"mode", 1}}));
  EXPECT_FALSE(chain()[0].off);
  EXPECT_EQ(chain()[1].plugin, "test.identity");
  EXPECT_TRUE(chain()[1].off);

  const int64_t before = rev();
  struct Refused {
    json args;
    std::string error, hint;
  } refused[] = {
      {{{"clip", clip}, {"plugin", "test.invert"}, {"params", {{"mark", true}}}},
       "test.invert has no field \"mark\"",
       "its fields: amount, mode, note, tint"},
      {{{"clip", clip}, {"plugin", "test.invert"}, {"params", {{"tint", {1, 1}}}}},
       "test.invert's tint is a list of 4 numbers",
       ""},
      {{{"clip", clip}, {"plugin", "test.nothing"}},
       "no OFX plug-in test.nothing on this machine",
       "effect.plugins lists the plug-ins here"},
      {{{"clip", clip}, {"plugin", "test.no_output"}},
       "the OFX plug-in test.no_output can't be used here: it has no source and output",
       "effect.plugins lists the plug-ins here"},
      {{{"clip", "c404"}, {"plugin", "test.invert"}},
       "no clip c404",
       "inspect what=clips lists them"},
      {{{"clip", clip}, {"plugin", "test.gone"}, {"remove", true}},
       clip + " has no OFX effect test.gone",
       ""},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.args.dump());
    json env = op("effect.ofx", r.args);
    EXPECT_EQ(env["status"], "error");
    EXPECT_EQ(env.value("error", ""), r.error);
    EXPECT_EQ(env.value("hint", ""), r.hint);
  }
  EXPECT_EQ(rev(), before) << "nothing landed";

  // Of a plug-in twice in the chain, the first is taken off; one no longer
  // installed can still be.
  ASSERT_EQ(op("effect.ofx_chain",
               {{"clip", clip},
                {"chain", json::array({{{"plugin", "test.gone"}, {"params", {{"a", 1}}}},
                                       {{"plugin", "test.invert"}},
                                       {{"plugin", "test.gone"}}})}})["status"],
            "ok");
  json removed = op("effect.ofx", {{"clip", clip}, {"plugin", "test.gone"}, {"remove", true}});
  ASSERT_EQ(removed["status"], "ok") << removed.dump();
  ASSERT_EQ(chain().size(), 2u);
  EXPECT_EQ(chain()[0].plugin, "test.invert");
  EXPECT_EQ(chain()[1].plugin, "test.gone");
  EXPECT_TRUE(chain()[1].params.empty());
}

}  // namespace
}  // namespace tulvo::oprun
