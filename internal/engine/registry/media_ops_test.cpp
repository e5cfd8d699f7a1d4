/*
 * Pins the media ops as a caller meets them: their names and order, defaults, enum words,
 * validation errors and search ranking. Some tests walk the list mediaOps() builds, others go
 * through ByName, current() or SearchOps, so a definition has to be registered as well as built.
 * No op is run here; arguments get no further than Validate.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/colour/inputs.h"
#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/grade_ops.h"
#include "internal/engine/registry/registry.h"
#include "internal/engine/registry/search.h"
#include "internal/jsonform/record.h"

namespace tulvo::registry {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;

TEST(MediaOps, DefinitionsInTheirOrder) {
  std::vector<std::string> names, documented;
  for (const auto& o : mediaOps()) {
    SCOPED_TRACE(o.Name);
    names.push_back(o.Name);
    if (!o.Doc.empty()) documented.push_back(o.Name);
    EXPECT_TRUE(o.Call);
    EXPECT_FALSE(o.Undo);
    EXPECT_TRUE(o.Engine.empty());
    auto j = json::parse(jsonform::toJSON(*ByName(o.Name)));
    // The JSON is made from the registered op, not the loop's copy. contains looks for the key
    // itself, so an op that does not ask has to leave "asks" out; writing it as false would fail.
    EXPECT_EQ(j.contains("asks"), o.Name == "media.transcribe");
    EXPECT_EQ(j["domain"], "media");
  }
  EXPECT_THAT(
      names, ElementsAre("media.import", "media.sequence", "media.find", "media.relink",
                         "media.remove", "media.generate", "media.sfx", "media.sfx_add",
                         "media.fonts", "media.font_import", "media.lut_import", "media.transcribe",
                         "media.colour", "media.describe", "media.subtitles"));
  EXPECT_THAT(documented, ElementsAre("media.transcribe", "media.colour", "media.describe"));
  // Registered right after the host ops, before the timeline's.
  EXPECT_EQ(current()->list.at(9)->Name, "media.import");
}

TEST(MediaOps, DefaultsShownToCallers) {
  std::map<std::string, json> defaults;
  for (const auto& o : mediaOps())
    for (const auto& p : o.params())
      if (!p.Default.is_null()) defaults[o.Name + "." + p.Name] = p.Default;
  // The whole map is compared, so a default that is added, dropped or changed fails here. The map
  // sorts by key, which makes this independent of the order of ops and params.
  EXPECT_EQ(defaults, (std::map<std::string, json>{{"media.find.limit", 20},
                                                   {"media.import.wait", 120},
                                                   {"media.transcribe.chars", 84},
                                                   {"media.transcribe.engine", "os"},
                                                   {"media.transcribe.pause", 0.7}}));
}

TEST(MediaOps, ColourInputFollowsTheColourTable) {
  const Param* input = ByName("media.colour")->param("input");
  ASSERT_TRUE(input);
  std::vector<std::string> ids;
  for (const auto& in : colour::Inputs()) ids.push_back(in.id);
  // Vectors compare by position, so the enum has to keep the colour table's order as well as its
  // ids.
  EXPECT_EQ(input->Enum, ids);
  EXPECT_EQ(input->Doc, "The colour: " + colourInputs());
  EXPECT_THAT(input->Doc, ::testing::HasSubstr(", srgb (sRGB), "));
}

TEST(MediaOps, ValidateRequiredFieldsAndWords) {
  struct Case {
    const char* op;
    const char* args;
    const char* error;  // empty: valid
  };
  // The cases cover missing fields, a bare string where a list is wanted (it is not wrapped into
  // one), unknown words, fields inside a list's objects, and a name that is only a space.
  for (const Case& c : {
           Case{"media.relink", "{}", ""},
           Case{"media.fonts", "{}", ""},
           Case{"media.import", "{}", "media.import needs paths (Full paths of files or folders)"},
           Case{"media.import", R"({"paths": "/Volumes/Shoot"})",
                "media.import.paths is a list, not \"/Volumes/Shoot\""},
           Case{"media.colour", R"({"srcs": ["a"]})", "media.colour needs input (The colour: "},
           Case{"media.colour", R"({"srcs": ["a"], "input": "rec2020"})",
                "media.colour.input is one of rec709, "},
           Case{"media.colour", R"({"srcs": ["a"], "input": "acescct"})", ""},
           Case{"media.describe", R"({"src": "itw_a", "shots": [{"from": 0, "to": 10}]})",
                "media.describe.shots[] needs text (What is seen)"},
           Case{"media.describe",
                R"({"src": "itw_a", "shots": [{"from": 0, "to": 10, "text": "a", "who": "b"}]})",
                "media.describe.shots[] has no field \"who\""},
           Case{"media.subtitles", R"({"src": "interview_a"})",
                "media.subtitles needs path (The subtitle file)"},
           Case{"media.transcribe", R"({"src": " "})", "media.transcribe.src is named, not \" \""},
       }) {
    SCOPED_TRACE(std::string(c.op) + " " + c.args);
    Args args = json::parse(c.args);
    auto bad = ByName(c.op)->Validate(args);
    if (std::string_view(c.error).empty()) {
      EXPECT_FALSE(bad) << bad->text();
      continue;
    }
    // Stops the test before bad is read when there is no error.
    ASSERT_TRUE(bad);
    // Only the start is compared, because some expected texts are cut short: "media.colour needs
    // input (The colour: " goes on with the colour table's own list.
    EXPECT_THAT(bad->Msg, ::testing::StartsWith(c.error));
  }
}

TEST(MediaOps, SearchFindsThem) {
  struct Case {
    const char* query;
    const char* first;
  };
  for (const Case& c :
       {Case{"subtitle file", "media.subtitles"}, Case{"transcript", "media.transcribe"},
        Case{"install font", "media.font_import"}, Case{"colour space", "media.colour"},
        Case{"relink offline", "media.relink"}}) {
    // Only the first hit is pinned; the order of the rest may change freely.
    auto hits = SearchOps(c.query);
    ASSERT_FALSE(hits.empty()) << c.query;
    EXPECT_EQ(hits.front()->Name, c.first) << c.query;
  }
}

}  // namespace
}  // namespace tulvo::registry
