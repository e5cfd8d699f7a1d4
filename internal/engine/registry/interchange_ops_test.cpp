#include <gtest/gtest.h>

#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/registry.h"
#include "internal/engine/registry/schema.h"
#include "internal/engine/registry/service_fixture_test.h"

namespace tulvo::registry {
namespace {

using nlohmann::json;
using testing::expectFound;
using testing::expectServiceOps;
using testing::expectValidation;

TEST(InterchangeOps, WriteAndReadFilesOutsideTheProject) {
  expectServiceOps(interchangeOps(), {"interchange.export", "interchange.import"});
  for (const char* name : {"interchange.export", "interchange.import"}) {
    SCOPED_TRACE(name);
    const auto& op = *ByName(name);
    EXPECT_EQ(op.Permission, "outside");
    EXPECT_FALSE(op.Asks);
    EXPECT_TRUE(op.Reads.empty());
    EXPECT_EQ(op.Interchange, interchangeOf("file"));
  }
  EXPECT_EQ(ByName("interchange.import")->Writes,
            (std::vector<std::string>{"timelines", "sources"}));
  expectValidation({
      {"interchange.export", json::object(), "format"},
      // Any name: a plug-in exporter may serve it.
      {"interchange.export", {{"format", 3}}, "format"},
      {"interchange.export", {{"format", "csv"}}, ""},
      {"interchange.export", {{"format", "edl"}, {"track", "V2"}}, ""},
      {"interchange.import", json::object(), "path"},
      {"interchange.import", {{"path", " "}}, "path"},
      // A number or a ratio's text: the import reads and bounds it.
      {"interchange.import", {{"path", "/Volumes/In/cut.edl"}, {"fps", "24000/1001"}}, ""},
      {"interchange.import", {{"path", "/Volumes/In/cut.edl"}, {"fps", 25}}, ""},
      {"interchange.import",
       {{"path", "/Volumes/In/offline.fcpxml"}, {"format", "otio"}},
       "format"},
  });
  expectFound("fcpxml", "interchange.import");
  // "otio" also lies inside motion.export's name, which scores above the
  // summary's word.
  expectFound("otio export", "interchange.export", 2);
}

}  // namespace
}  // namespace tulvo::registry
