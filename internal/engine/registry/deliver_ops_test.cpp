/*
 * Checks how the deliver ops are declared, which arguments they accept and whether a search finds
 * them; no render is started. The domain's own list is compared first, and ByName then reads
 * single ops from the registry, so an op has to be right in both. The shared helpers hold what
 * service ops have in common, and the tests add what is particular to this domain.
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

TEST(DeliverOps, DefinitionsInTheirOrder) {
  expectServiceOps(deliverOps(),
                   {"deliver.render", "deliver.status", "deliver.cancel", "deliver.cache"});
  const auto& render = *ByName("deliver.render");
  EXPECT_EQ(render.Permission, "outside");
  EXPECT_FALSE(render.Asks);
  EXPECT_EQ(render.Writes, (std::vector<std::string>{"files"}));
  EXPECT_EQ(render.paramNames(), (std::vector<std::string>{"preset", "from", "to", "path",
                                                           "deliver", "wait", "overwrite"}));
  EXPECT_EQ(render.param("preset")->Default, "h264");
  EXPECT_EQ(render.param("wait")->Default, 3600);
  // Stopping a render asks the artist first; reading them is a draft's.
  const auto& cancel = *ByName("deliver.cancel");
  EXPECT_TRUE(cancel.Asks);
  EXPECT_EQ(cancel.Permission, "outside");
  EXPECT_TRUE(cancel.Reads.empty());
  EXPECT_EQ(ByName("deliver.status")->Permission, "draft");
  // The params are compared as JSON text, which also shows what is absent: neither end of the
  // range carries a default or a mark as mandatory.
  EXPECT_EQ(
      jsonform::toJSON(ByName("deliver.cache")->params()),
      R"J([{"name":"from","type":"frames","doc":"First record frame"},{"name":"to","type":"frames","doc":"End record frame"}])J");
}

// The last field is the param the refusal must name, empty where the arguments pass. Leaving a
// param out matters only if it is mandatory: {} passes for deliver.render and fails on id for
// deliver.cancel.
TEST(DeliverOps, ValidateChecksOnlyWhatIsGiven) {
  expectValidation({
      {"deliver.render", json::object(), ""},
      {"deliver.render", {{"preset", "av1"}}, "preset"},
      {"deliver.render", {{"path", ""}}, "path"},
      {"deliver.render", {{"deliver", "fast"}}, "deliver"},
      {"deliver.render", {{"deliver", {{"crf", 18}, {"anything", true}}}, {"overwrite", true}}, ""},
      {"deliver.render", {{"wait", 0.5}}, "wait"},
      {"deliver.status", {{"id", "j1"}, {"wait", 30}}, ""},
      {"deliver.cancel", json::object(), "id"},
      {"deliver.cache", {{"from", -1.5}}, "from"},
  });
}

// The queries are an artist's words and need not match the op's name: "export mp4" has to lead to
// deliver.render, which has neither word in its name.
TEST(DeliverOps, SearchFindsThem) {
  expectFound("export mp4", "deliver.render", 1);
  expectFound("render progress", "deliver.status");
  expectFound("stop render", "deliver.cancel", 1);
  expectFound("render cache", "deliver.cache", 1);
}

}  // namespace
}  // namespace tulvo::registry
