// The picture plug-in ops on a real project, through the real tulvo-ofx and
// its test bundles.
#include "internal/server/oprun/ofx_runners.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <stop_token>
#include <string>
#include <vector>

#include "internal/osproc/run.h"
#include "internal/plughost/shared_file.h"
#include "internal/server/oprun/landing_fixture_test.h"
#include "internal/server/oprun/runners.h"
#include "internal/server/services.h"

namespace tulvo::oprun {
namespace {

using testing::insertArgs;
using testing::json;

// Starts each test with one clip on the timeline, its id kept in clip. The environment is set once
// for the suite, and OFX_PLUGIN_PATH is cleared so that a value from the surrounding shell doesn't
// reach the code under test.
struct OFXOps : testing::Landing {
  static void SetUpTestSuite() {
    ::setenv("TULVO_OFX_BIN", TULVO_OFX_PROGRAM, 1);
    ::setenv("TULVO_OFX_PATH", TULVO_OFX_PLUGINS, 1);
    ::unsetenv("OFX_PLUGIN_PATH");
  }
  static void TearDownTestSuite() { plughost::Cleanup(); }

  void SetUp() override {
    // The frame routes too.
    h.Near.MakeServices = server::MakeServices;
    Landing::SetUp();
    StartUp();
    // A failed ASSERT returns from SetUp here, before clips[0] is read, and gtest then skips the
    // test's body.
    ASSERT_EQ(op("timeline.insert", insertArgs(0, 25))["status"], "ok");
    clip = e->Get(tl)->timeline->clips[0].id;
  }

  // Reads the first clip afresh from the engine on each call and returns a copy, so two calls
  // around an op show the chain before and after it.
  std::vector<engine::PluginFX> chain() const { return e->Get(tl)->timeline->clips[0].ofx; }

  std::string clip;

  // ASSERT_TRUE needs a function that returns void. It ends only this helper, so the caller goes
  // on after a failed run and has to check what it reads. The -y matters because frame() writes
  // the same two files on each call.
  static void ffmpeg(std::vector<std::string> args) {
    args.insert(args.begin(), {"-v", "error", "-y", "-nostdin"});
    auto ran = osproc::CombinedOutput(std::stop_token(), osproc::ProbeTime, "ffmpeg", args);
    ASSERT_TRUE(ran.status) << ran.output;
  }

  // The frame route's JPEG of the timeline at the frame, as RGB rows.
  std::vector<unsigned char> frame(int64_t at, int w) {
    testing::Reply r =
        srv->Get("/api/frame?tl=" + tl + "&at=" + std::to_string(at) + "&w=" + std::to_string(w),
                 {{"Authorization", "Bearer tok"}});
    EXPECT_EQ(r.result_int(), 200) << r.body();
    const std::string jpeg = tmp / "frame.jpg", raw = tmp / "frame.rgb";
    // The stream is a temporary, so the JPEG is flushed and closed by the end of this statement,
    // before ffmpeg opens it.
    std::ofstream(jpeg, std::ios::binary) << r.body();
    ffmpeg({"-i", jpeg, "-f", "rawvideo", "-pix_fmt", "rgb24", raw});
    std::ifstream in(raw, std::ios::binary);
    // The empty braces are the end-of-stream iterator. If the file couldn't be opened the result
    // is empty, which the size checks in the test catch.
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

// The parameters of test.invert are compared as a whole array, so a changed order, a secret
// parameter let through or an empty hint sent along would each fail. Its amount shows both kinds
// of limit: "max" is 0.5 while "hard_max" is 1.
TEST_F(OFXOps, ListsThePlugInsWithTheFieldsTheyOffer) {
  json env = op("effect.plugins", {{"rescan", true}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  const json& list = env["result"]["plugins"];
  ASSERT_EQ(list.size(), 9u) << list.dump();
  // These start as null, so the is_object check below tells a plug-in that wasn't listed from one
  // with wrong fields.
  json invert, bytesOnly, general;
  for (const json& p : list) {
    if (p["id"] == "test.invert") invert = p;
    if (p["id"] == "test.bytes_only") bytesOnly = p;
    if (p["id"] == "test.general_only") general = p;
  }
  ASSERT_TRUE(invert.is_object()) << list.dump();
  EXPECT_EQ(invert["name"], "Invert");
  EXPECT_EQ(invert["group"], "Tests");
  EXPECT_EQ(invert["version"], "1.2");
  // mark is secret: not offered.
  EXPECT_EQ(invert["params"], json::parse(R"([
      {"name":"amount","label":"Amount","kind":"number","default":1,"hint":"How far to invert",
       "min":[0],"max":[0.5],"hard_min":[0],"hard_max":[1]},
      {"name":"tint","label":"tint","kind":"rgba","default":[1,0.5,0.25,1]},
      {"name":"mode","label":"mode","kind":"choice","default":0,"choices":["Box","Gaussian"]},
      {"name":"note","label":"note","kind":"text","default":""},
      {"name":"keep_alpha","label":"Keep alpha","kind":"bool","default":false}])"));
  EXPECT_EQ(bytesOnly["error"], "it doesn't take 32-bit float pictures");
  EXPECT_FALSE(bytesOnly.contains("params"));
  // Its mask clip never gets a picture here; a filter has no such clip.
  EXPECT_EQ(general["unconnected"], json::array({"Mask"})) << general.dump();
  EXPECT_FALSE(invert.contains("unconnected"));
}

// Follows one clip's chain through adding, merging, refusals and removal. The chain is read from
// the engine after the steps, so an op that answers "ok" without landing its edit fails too.
TEST_F(OFXOps, AddsChangesAndTakesOffAPlugInAsOneEditEach) {
  json added = op("effect.ofx", {{"clip", clip},
                                 {"plugin", "test.invert"},
                                 {"params", {{"amount", 0.5}, {"mode", "gaussian"}}}});
  ASSERT_EQ(added["status"], "ok") << added.dump();
  ASSERT_EQ(chain().size(), 1u);
  // The choice was given as "gaussian" and is kept as its index: Box is 0, Gaussian is 1. Only the
  // two parameters given are stored, not the defaults of the rest.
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
  // Only amount was given this time, so mode must still be 1 from the first call.
  EXPECT_EQ(json(chain()[0].params), json({{"amount", 1}, {"mode", 1}}));
  EXPECT_FALSE(chain()[0].off);
  EXPECT_EQ(chain()[1].plugin, "test.identity");
  EXPECT_TRUE(chain()[1].off);

  // Taken once before the table, so a single comparison after the loop shows that no refused call
  // changed the revision.
  const int64_t before = rev();
  // An empty hint stands for a reply without one, since value() below gives "" for an absent key.
  // For amount the limit that counts is the hard one: 20 and -3 both fall outside 0 to 1.
  struct Refused {
    json args;
    std::string error, hint;
  } refused[] = {
      {{{"clip", clip}, {"plugin", "test.invert"}, {"params", {{"mark", true}}}},
       "test.invert has no field \"mark\"",
       "its fields: amount, keep_alpha, mode, note, tint"},
      {{{"clip", clip}, {"plugin", "test.invert"}, {"params", {{"tint", {1, 1}}}}},
       "test.invert's tint is a list of 4 numbers",
       ""},
      // Past what the slider shows is kept; past what the plug-in takes is not.
      {{{"clip", clip}, {"plugin", "test.invert"}, {"params", {{"amount", 20}}}},
       "test.invert's amount is 0 to 1",
       ""},
      {{{"clip", clip}, {"plugin", "test.invert"}, {"params", {{"amount", -3}}}},
       "test.invert's amount is 0 to 1",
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
  // The chain is now gone, invert, gone, and must become invert, gone.
  json removed = op("effect.ofx", {{"clip", clip}, {"plugin", "test.gone"}, {"remove", true}});
  ASSERT_EQ(removed["status"], "ok") << removed.dump();
  ASSERT_EQ(chain().size(), 2u);
  EXPECT_EQ(chain()[0].plugin, "test.invert");
  EXPECT_EQ(chain()[1].plugin, "test.gone");
  // Only the first test.gone was given a parameter, so empty params here prove that the first was
  // taken and the last one stayed.
  EXPECT_TRUE(chain()[1].params.empty());
}

// A clip of a film made by FFmpeg through the plug-in, as the frame route
// serves the timeline.
TEST_F(OFXOps, AFrameOfAnInvertedClipIsTheInversePicture) {
  // Two colours side by side, kept as RGB.
  const std::string film = tmp / "film.mkv";
  // Draws 64 by 36 pixels, the left half 0xC86432 and the right half 0x1EDC78. FFV1 is lossless,
  // so the film itself adds no colour error to the comparison below.
  ffmpeg({"-f", "lavfi", "-i", "color=c=0xC86432:s=64x36:r=25:d=2", "-vf",
          "drawbox=x=32:y=0:w=32:h=36:color=0x1EDC78:t=fill,format=bgr0", "-c:v", "ffv1", film});
  engine::Source s;
  s.id = "film";
  s.name = "film";
  // Two seconds at 25 frames a second, matching the d=2 and r=25 given to ffmpeg.
  s.frames = 50;
  s.fps = 25;
  s.media = {engine::Media{.key = "plate", .kind = "video", .label = "Original", .url = film}};
  e->AddSources(engine::Bin{.id = "media", .name = "Media"}, {s});
  ASSERT_EQ(op("timeline.insert",
               {{"src", "film"}, {"in", 0}, {"len", 50}, {"at", 25}, {"a", "-"}})["status"],
            "ok");
  std::string id;
  // The clip member is the fixture's own clip, so the film's clip is looked up by its source.
  for (const engine::Clip& c : e->Get(tl)->timeline->clips)
    if (c.src == "film") id = c.id;
  ASSERT_FALSE(id.empty());

  // The same shape as the film, five times its size, so the two colours meet at x = 160.
  constexpr int W = 320, H = 180;
  // The film was inserted at 25, so timeline frame 40 falls 15 frames into it.
  const std::vector<unsigned char> plain = frame(40, W);
  ASSERT_EQ(plain.size(), size_t(W) * H * 3);
  // No amount is given, so its default of 1 applies and a full inversion is expected: each channel
  // becomes 255 minus its plain value.
  json added = op("effect.ofx",
                  {{"clip", id}, {"plugin", "test.invert"}, {"params", {{"keep_alpha", true}}}});
  ASSERT_EQ(added["status"], "ok") << added.dump();
  const std::vector<unsigned char> inverted = frame(40, W);
  ASSERT_EQ(inverted.size(), plain.size());
  // The middles of the two halves, and near the corners.
  for (auto [x, y] : {std::pair{80, 90}, {240, 90}, {10, 10}, {310, 170}}) {
    // Three bytes a pixel with no padding between rows: (80, 90) starts at (90 * 320 + 80) * 3 =
    // 86640.
    const size_t at = (size_t(y) * W + x) * 3;
    // Both pictures went through a lossy JPEG, hence the tolerance of 8 levels. The points keep
    // away from the seam at x = 160, where the colours blend.
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(int(inverted[at + c]), 255 - int(plain[at + c]), 8)
          << "channel " << c << " at " << x << ", " << y;
  }
  // And the picture was the film's: one colour on the left, another on the right.
  EXPECT_NEAR(int(plain[(90 * W + 80) * 3]), 0xC8, 8);
  // The + 1 picks green, 0xDC in the right half's colour; the check above read red on the left.
  EXPECT_NEAR(int(plain[(90 * W + 240) * 3 + 1]), 0xDC, 8);
}

}  // namespace
}  // namespace tulvo::oprun
