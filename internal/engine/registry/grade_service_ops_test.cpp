/*
 * Checks the service-run grade ops as definitions only: their order, permissions, validation and
 * how search finds them. The shared helpers look the ops up by name, so no service runs and no
 * still or file is needed.
 */
#include <gtest/gtest.h>

#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/registry.h"
#include "internal/engine/registry/service_fixture_test.h"

namespace tulvo::registry {
namespace {

using nlohmann::json;
using testing::expectFound;
using testing::expectServiceOps;
using testing::expectValidation;

TEST(GradeServiceOps, DefinitionsInTheirOrder) {
  expectServiceOps(gradeServiceOps(), {"grade.still_save", "grade.stills", "grade.still_apply",
                                       "grade.still_remove", "grade.match", "grade.cdl"});
  for (const char* name : {"grade.still_save", "grade.still_remove", "grade.cdl"})
    EXPECT_EQ(ByName(name)->Permission, "outside") << name;
  for (const char* name : {"grade.stills", "grade.still_apply", "grade.match"})
    EXPECT_EQ(ByName(name)->Permission, "draft") << name;
  // The order in which the writes are declared is compared too.
  EXPECT_EQ(ByName("grade.still_apply")->Writes,
            (std::vector<std::string>{"clips.grade", "clips.secondaries"}));
  EXPECT_FALSE(ByName("grade.match")->Doc.empty());
  EXPECT_FALSE(ByName("grade.cdl")->param("clips")->Required);
}

// The third entry names the param that the error must point at; an empty one means the call is
// accepted. A frame of 0 passes where -1 and -3 fail, and an empty clips list counts as a missing
// one.
TEST(GradeServiceOps, ValidateChecksOnlyWhatIsGiven) {
  expectValidation({
      {"grade.still_save", {{"clip", "c4"}}, ""},
      {"grade.still_save", {{"clip", "c4"}, {"at", -1}}, "at"},
      {"grade.still_save", json::object(), "clip"},
      {"grade.still_apply", {{"clips", {"c5"}}}, "still"},
      {"grade.still_apply", {{"still", "day"}, {"clips", json::array()}}, "clips"},
      {"grade.still_remove", json::object(), "still"},
      {"grade.match", {{"clip", "c6"}}, "to"},
      {"grade.match", {{"clip", "c6"}, {"to", "c4"}, {"at", 0}, {"to_at", 12}}, ""},
      {"grade.match", {{"clip", "c6"}, {"to", "c4"}, {"to_at", -3}}, "to_at"},
      {"grade.cdl", json::object(), "path"},
      {"grade.cdl", {{"path", "/Volumes/Out/cdl"}, {"clips", {"c4", "c5"}}}, ""},
  });
}

// The word "paste" is nowhere in grade.still_apply's definition, so that query depends on more
// than its name and summary.
TEST(GradeServiceOps, SearchFindsThem) {
  expectFound("gallery", "grade.stills");
  expectFound("shot match", "grade.match", 1);
  expectFound("asc cdl", "grade.cdl", 1);
  expectFound("paste look", "grade.still_apply", 1);
}

}  // namespace
}  // namespace tulvo::registry
