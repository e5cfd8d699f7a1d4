/*
 * Checks the photo and template ops as catalogue entries, without lowering or running them. The
 * definitions are read both straight from photoOps() and templateOps(), to fix their order, and
 * through ByName, to see what the registry hands out. From there the tests cover the written form,
 * the exact validation messages and the first search hit.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/registry.h"
#include "internal/engine/registry/search.h"
#include "internal/jsonform/record.h"

namespace tulvo::registry {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;

// Keeps the order of the ops, so that ElementsAre can check order and count together.
std::vector<std::string> namesOf(const std::vector<OpDef>& ops) {
  std::vector<std::string> out;
  for (const auto& o : ops) out.push_back(o.Name);
  return out;
}

TEST(PhotoAndTemplateOps, DefinitionsInTheirOrder) {
  EXPECT_THAT(namesOf(photoOps()), ElementsAre("photo.parallax", "photo.cards"));
  EXPECT_THAT(namesOf(templateOps()),
              ElementsAre("template.save", "template.apply", "template.list", "analyse.reference"));
  // The last five names come from placed(), so a change to the shared placement params shows up in
  // both photo lists here.
  EXPECT_THAT(
      ByName("photo.parallax")->paramNames(),
      ElementsAre("layers", "move", "depth", "zoom", "at", "len", "track", "size", "aspect"));
  EXPECT_THAT(ByName("photo.cards")->paramNames(),
              ElementsAre("photos", "style", "background", "at", "len", "track", "size", "aspect"));
  // Default is a JSON value and null does not equal 0, so this also proves that a default is set.
  for (const char* name : {"photo.parallax", "photo.cards", "template.apply"})
    EXPECT_EQ(ByName(name)->param("at")->Default, 0) << name;
  // These ops carry the Call flag and neither Undo nor Asks; the loop holds for any op later added
  // to either list.
  for (const auto& ops : {photoOps(), templateOps()})
    for (const auto& o : ops) {
      EXPECT_TRUE(o.Call) << o.Name;
      EXPECT_FALSE(o.Undo || o.Asks) << o.Name;
    }
  EXPECT_EQ(ByName("template.save")->Permission, "outside");
  // Goes through the written JSON, because the point is how an absent param list is written: as
  // null, not as [].
  auto list = json::parse(jsonform::toJSON(*ByName("template.list")));
  EXPECT_TRUE(list["params"].is_null());
  // Listed among the template ops, yet its domain is analyse.
  EXPECT_EQ(ByName("analyse.reference")->Domain, "analyse");
}

// Each row is one call and the full message expected for it, so rewording a param's doc text can
// break a row: "needs from (First record frame)" quotes it. Errors inside a list's entries name
// the list with [], as in template.save.slots[].
TEST(PhotoAndTemplateOps, ValidateRangesWordsAndSlots) {
  struct Case {
    const char* op;
    const char* args;
    const char* error;  // empty: valid
  };
  // Rows on the edge show that both ends of a range are allowed: depth 0 and 1, zoom 0.4, len 1
  // and sensitivity 0.25 and 4 pass, while depth 1.2, zoom 0.5, len 0 and sensitivity 0.2 and 5
  // are refused.
  for (
      const Case& c : {
          Case{"photo.parallax", R"({"layers": ["a", "b"], "depth": 0, "zoom": 0.4, "len": 1})",
               ""},
          Case{"photo.parallax", R"({"layers": ["a", "b"], "depth": 1, "zoom": 0})", ""},
          Case{"photo.parallax", R"({"layers": ["a", "b"], "depth": 1.2})",
               "photo.parallax.depth is 0 to 1, not 1.2"},
          Case{"photo.parallax", R"({"layers": ["a", "b"], "zoom": 0.5})",
               "photo.parallax.zoom is 0 to 0.4, not 0.5"},
          Case{"photo.parallax", R"({"layers": ["a", "b"], "at": -1})",
               "photo.parallax.at is at least 0 (frames), not -1"},
          Case{"photo.cards", R"({"photos": ["p1"], "len": 0})",
               "photo.cards.len is at least 1 (frames), not 0"},
          Case{"photo.cards", R"({"photos": ["p1"], "style": "spin"})",
               "photo.cards.style is one of fan, stack, ring, not \"spin\""},
          Case{"photo.cards", R"({"photos": ["p1"], "size": "8k"})",
               "photo.cards.size is one of 1080p, 4k, not \"8k\""},
          Case{"photo.parallax", R"({"layers": ["a", "b"], "aspect": "3:2"})",
               "photo.parallax.aspect is one of 16:9, 9:16, 1:1, 4:3, 4:5, 2.39:1, 2:1, not "
               "\"3:2\""},
          Case{"photo.cards", R"({"photos": ["p1"], "background": "#A0b1C2"})", ""},
          Case{"photo.cards", R"({"photos": ["p1"], "background": "none"})",
               "photo.cards.background is a colour as #rrggbb, not \"none\""},
          Case{"photo.cards", R"({"photos": ["p1"], "background": "red"})",
               "photo.cards.background is a colour as #rrggbb, not \"red\""},
          Case{"template.save", R"({"name": "Open", "to": 240})",
               "template.save needs from (First record frame)"},
          Case{"template.save", R"({"from": 0, "to": 240})", "template.save needs name (Its name)"},
          Case{
              "template.save",
              R"({"name": "Open", "from": 0, "to": 240, "slots": [{"name": "t", "type": "text", "field": "title.text"}]})",
              "template.save.slots[] needs clip (A clip in the section)"},
          Case{
              "template.save",
              R"({"name": "Open", "from": 0, "to": 240, "slots": [{"name": "t", "type": "text", "clip": "c9", "field": "title.text", "size": 2}]})",
              "template.save.slots[] has no field \"size\""},
          Case{
              "template.save",
              R"({"name": "Open", "from": 0, "to": 240, "slots": [{"name": "t", "type": "words", "clip": "c9", "field": "title.text"}]})",
              "template.save.slots[].type is one of media, text, color, number, not \"words\""},
          Case{"template.list", "{}", ""},
          Case{"analyse.reference", R"({"src": "ref"})", ""},
          Case{"analyse.reference", R"({"src": "ref", "sensitivity": 0.25})", ""},
          Case{"analyse.reference", R"({"src": "ref", "sensitivity": 4})", ""},
          Case{"analyse.reference", R"({"src": "ref", "sensitivity": 0.2})",
               "analyse.reference.sensitivity is 0.25 to 4, not 0.2"},
          Case{"analyse.reference", R"({"src": "ref", "sensitivity": 5})",
               "analyse.reference.sensitivity is 0.25 to 4, not 5"},
      }) {
    // Names the row in a failure, as the rows share the same checks.
    SCOPED_TRACE(std::string(c.op) + " " + c.args);
    // Validate takes its arguments by non-const reference, so each row parses its own named
    // object.
    Args args = json::parse(c.args);
    auto bad = ByName(c.op)->Validate(args);
    if (std::string_view(c.error).empty()) {
      // The streamed text is evaluated only when the check fails, which is just when bad holds an
      // error to read.
      EXPECT_FALSE(bad) << bad->text();
      continue;
    }
    // Must be an ASSERT: the next line reads through bad, so the test has to stop if there is no
    // error.
    ASSERT_TRUE(bad);
    // Compares Msg alone; a hint, if there is one, is not checked.
    EXPECT_EQ(bad->Msg, c.error);
  }
}

// Only the first hit counts, so the ranking below it is free to change. Three of the queries are
// phrases a user might type and contain no op's full name.
TEST(PhotoAndTemplateOps, SearchFindsThem) {
  EXPECT_EQ(SearchOps("parallax").at(0)->Name, "photo.parallax");
  EXPECT_EQ(SearchOps("deck of photos").at(0)->Name, "photo.cards");
  EXPECT_EQ(SearchOps("reusable template").at(0)->Name, "template.save");
  EXPECT_EQ(SearchOps("copy style of a reference").at(0)->Name, "analyse.reference");
}

}  // namespace
}  // namespace tulvo::registry
