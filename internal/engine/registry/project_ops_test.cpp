/*
 * Pins the project ops in the live registry to literal expectations: their order, who may run
 * them, which arguments they take and which search words lead to them. The tables go through
 * shared fixture helpers or through loops that look an op up with ByName and call its Validate on
 * Args built from JSON. Refusals are compared by their whole message where the wording matters, so
 * a changed range or field name shows up as one failing row.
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

TEST(ProjectOps, DefinitionsInTheirOrder) {
  expectServiceOps(projectOps(),
                   {"project.set", "project.info", "project.devices", "project.keep",
                    "project.brief", "project.discard", "project.cleanup", "project.restore"});
  // One row for each of the eight ops above; Asks is set for cleanup and restore alone.
  const struct {
    const char* op;
    const char* permission;
    bool asks;
  } reach[] = {
      {"project.set", "outside", false},    {"project.info", "draft", false},
      {"project.devices", "draft", false},  {"project.keep", "gate", false},
      {"project.brief", "draft", false},    {"project.discard", "gate", false},
      {"project.cleanup", "outside", true}, {"project.restore", "outside", true},
  };
  for (const auto& r : reach) {
    SCOPED_TRACE(r.op);
    EXPECT_EQ(ByName(r.op)->Permission, r.permission);
    EXPECT_EQ(ByName(r.op)->Asks, r.asks);
  }
  // Vectors compare in order, so the sequence of the written names counts too.
  EXPECT_EQ(ByName("project.cleanup")->Writes,
            (std::vector<std::string>{"sources", "timelines", "files"}));
  EXPECT_EQ(ByName("project.brief")->Examples.size(), 3u);
}

// Ops without params publish params as null and take no argument at all.
TEST(ProjectOps, ParamlessOpsTakeNoArgument) {
  // grade.stills shows that the rule holds outside the project domain as well.
  for (const char* name : {"project.info", "project.devices", "grade.stills"}) {
    SCOPED_TRACE(name);
    const auto& op = *ByName(name);
    EXPECT_TRUE(json::parse(jsonform::toJSON(op))["params"].is_null());
    Args none;
    // Validate's result is true on a refusal, so false here means the empty Args pass.
    EXPECT_FALSE(op.Validate(none));
    Args some{{"verbose", true}};
    auto bad = op.Validate(some);
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->Msg, std::string(name) + R"( has no field "verbose")");
  }
}

TEST(ProjectOps, SetHoldsItsRanges) {
  // The sizes are tried on their bounds here, 16 and 16384, as are fps at 1 and 240 and proxy at
  // 320 and 16384; the loop below takes values outside them. A wrong element inside a list is
  // reported with a [] suffix, as for the 3 among the recording_hide texts.
  expectValidation({
      {"project.set", {{"width", 16}, {"height", 16384}}, ""},
      {"project.set", {{"fps", 1}}, ""},
      {"project.set", {{"fps", 240}}, ""},
      {"project.set", {{"proxy", 320}}, ""},
      {"project.set", {{"proxy", 16384}, {"name", "Trailer"}}, ""},
      {"project.set", {{"recording_hide", json::array()}}, ""},
      {"project.set", {{"recording_hide", {"Acme", 3}}}, "recording_hide[]"},
      {"project.set", {{"engine", "metal"}}, "engine"},
      {"project.set", {{"working", "aces"}}, "working"},
      {"project.set", {{"colour_space", "rec2020"}}, "colour_space"},
      {"project.set", {{"recording_names", "blur"}}, "recording_names"},
      {"project.set", {{"width", 1920.5}}, "width"},
  });
  const struct {
    const char* args;
    const char* msg;
  } refused[] = {
      {R"({"width": 15})", "project.set.width is 16 to 16384, not 15"},
      {R"({"height": 16385})", "project.set.height is 16 to 16384, not 16385"},
      {R"({"fps": 0.5})", "project.set.fps is 1 to 240, not 0.5"},
      {R"({"fps": 241})", "project.set.fps is 1 to 240, not 241"},
      {R"({"proxy": 319})", "project.set.proxy is 320 to 16384, not 319"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.args);
    // Parsed from text, so 15 arrives as a whole number and 0.5 as a fraction, and the message
    // must print each as it was given.
    Args args = json::parse(r.args);
    auto bad = ByName("project.set")->Validate(args);
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->Msg, r.msg);
  }
}

TEST(ProjectOps, BriefAndCleanupValidate) {
  // Brace depth decides the JSON shape: {{"item", 4}} becomes an object, so marks gets an object,
  // while the first items row has one more level and becomes a list holding one object.
  expectValidation({
      {"project.keep", {{"proposal", "p2"}}, ""},
      {"project.brief", {{"items", {{{"kind", "length"}, {"seconds", 30}}}}}, ""},
      {"project.brief", {{"items", {"about 30 s"}}}, "items[]"},
      {"project.brief", {{"marks", {{"item", 4}}}}, "marks"},
      {"project.cleanup", {{"what", {"media"}}, {"preview", true}}, ""},
      {"project.cleanup", {{"items", "Scratch reel"}}, "items"},
      {"project.restore", {{"cleanup", "c1"}}, ""},
      {"project.restore", {{"cleanup", 1}}, "cleanup"},
  });
}

TEST(ProjectOps, SearchFindsThem) {
  // None of these queries contains the name of its op, so the name alone cannot give the hit.
  expectFound("proxy", "project.set", 1);
  expectFound("approve proposal", "project.keep", 1);
  expectFound("checklist", "project.brief", 1);
  expectFound("tidy unused", "project.cleanup", 1);
  expectFound("recover", "project.restore", 1);
  expectFound("graphics card", "project.devices", 1);
}

}  // namespace
}  // namespace tulvo::registry
