/*
 * Checks the analysis ops as callers meet them: their order, what they read, how their arguments
 * are validated and which search words lead to them. The list that analyseOps builds is checked
 * directly, while the other tests look ops up by name in the registry, so a definition that was
 * never registered fails too. The repeated comparisons are left to helpers from the service
 * fixture.
 */
#include <gtest/gtest.h>

#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/registry.h"
#include "internal/engine/registry/service_fixture_test.h"
#include "internal/jsonform/record.h"

namespace tulvo::registry {
namespace {

using nlohmann::json;
using testing::expectFound;
using testing::expectServiceOps;
using testing::expectValidation;

TEST(AnalyseOps, DefinitionsInTheirOrder) {
  const auto ops = analyseOps();
  expectServiceOps(ops, {"analyse.sound", "analyse.motion", "analyse.scopes", "analyse.frame",
                         "analyse.mix", "analyse.watch", "analyse.key_colour", "analyse.sync"});
  for (const auto& o : ops) {
    SCOPED_TRACE(o.Name);
    EXPECT_EQ(o.Permission, "draft");
    EXPECT_FALSE(o.Asks);
    EXPECT_TRUE(o.Writes.empty());
  }
  // Compared as vectors, so the order of the names counts as well.
  EXPECT_EQ(ByName("analyse.scopes")->Reads, (std::vector<std::string>{"timeline", "sources"}));
  EXPECT_EQ(ByName("analyse.sync")->Reads, (std::vector<std::string>{"sources"}));
  // The mix, the watch and the render cache read the same record range.
  const std::string range = jsonform::toJSON(ByName("deliver.cache")->params());
  // Comparing the JSON text covers names, types, docs and order at once. A change made for just
  // one of the three ops breaks the match.
  EXPECT_EQ(jsonform::toJSON(ByName("analyse.mix")->params()), range);
  EXPECT_EQ(jsonform::toJSON(ByName("analyse.watch")->params()), range);
  // Attributes that are not set are left out of the JSON: only src has "required" and only top has
  // "default".
  EXPECT_EQ(
      jsonform::toJSON(ByName("analyse.motion")->params()),
      R"J([{"name":"src","type":"src","required":true,"doc":"The source's id, as inspect what=sources gives it"},{"name":"from","type":"src_frames","doc":"First frame, as a clip's in counts it"},{"name":"to","type":"src_frames","doc":"Last frame"},{"name":"top","type":"int","default":24,"doc":"How many highlights"}])J");
}

TEST(AnalyseOps, ValidateChecksOnlyWhatIsGiven) {
  // The last column names the argument a refusal points at, and is empty for a valid call. A frame
  // of 2.5 is refused because frames are whole numbers, an argument the op doesn't declare is
  // refused under its own name, and a bad list element is reported as "srcs[]", not "srcs".
  expectValidation({
      {"analyse.sound", json::object(), "src"},
      {"analyse.sound", {{"src", "Rocket"}, {"from", 10}, {"to", 200}}, ""},
      {"analyse.sound", {{"src", "Rocket"}, {"from", 2.5}}, "from"},
      {"analyse.motion", {{"src", "dance_01"}, {"top", "many"}}, "top"},
      {"analyse.scopes", json::object(), ""},
      {"analyse.frame", json::object(), "at"},
      {"analyse.frame", {{"at", 96}, {"hdr", "pq"}}, ""},
      {"analyse.frame", {{"at", 96}, {"hdr", "hdr10"}}, "hdr"},
      {"analyse.mix", {{"from", 0}, {"to", 48}, {"track", "A1"}}, "track"},
      {"analyse.key_colour", {{"src", "gs_01"}, {"frame", 12}}, ""},
      {"analyse.sync", json::object(), "srcs"},
      {"analyse.sync", {{"srcs", {"camA", 2}}}, "srcs[]"},
      {"analyse.sync", {{"srcs", {"camA", "camB"}}, {"by", "timecode"}, {"fps", 25}}, ""},
      {"analyse.sync", {{"srcs", {"camA", "camB"}}, {"by", "clap"}}, "by"},
  });
  // A declared default is published, never put into the call.
  Args args{{"src", "dance_01"}};
  // Validate gives back something that tests true only when it refuses the call.
  ASSERT_FALSE(ByName("analyse.motion")->Validate(args));
  EXPECT_EQ(json(args).dump(), R"({"src":"dance_01"})");
  EXPECT_EQ(ByName("analyse.sync")->param("by")->Default, "sound");
  EXPECT_EQ(ByName("analyse.key_colour")->param("frame")->Default, 0);
}

// "lufs", "waveform" and "eyedropper" appear nowhere in these ops' names, summaries, params or
// examples, so the search has to connect them by other means than the definition's text.
TEST(AnalyseOps, SearchFindsThem) {
  expectFound("beats", "analyse.sound");
  expectFound("lufs", "analyse.mix");
  expectFound("waveform", "analyse.scopes");
  expectFound("eyedropper", "analyse.key_colour");
  expectFound("line up cameras", "analyse.sync");
  expectFound("black frames", "analyse.watch");
}

}  // namespace
}  // namespace tulvo::registry
