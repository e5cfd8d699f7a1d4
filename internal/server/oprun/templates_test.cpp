/*
 * Tests the field paths on clips built from JSON, the list and name lookup on a project with good
 * and bad template folders, and the built-in templates themselves. The listing test writes its
 * files first and then calls template.list as an op, so decoding, order and row building are
 * covered together. The last test runs over the whole built-in table, so a template added there is
 * checked without a new test.
 */
#include "internal/server/oprun/templates.h"

#include <gtest/gtest.h>

#include "internal/server/oprun/template_fixture_test.h"

namespace tulvo::oprun {
namespace {

using testing::json;
using testing::writeFile;

// A clip that does not read marks the test failed but still returns, so later failures may only
// follow from this one.
engine::Clip clipFrom(const json& j) {
  engine::Clip c;
  EXPECT_TRUE(jsonform::fromValue(j, c));
  return c;
}

TEST(FieldPaths, ReadAndWriteThroughTheClipsJSONForm) {
  const engine::Clip shot = clipFrom({{"id", "c1"}, {"track", "V1"}, {"src", "s1"}, {"len", 10}});
  const engine::Clip bare =
      clipFrom({{"id", "c2"}, {"track", "V2"}, {"len", 10}, {"motion", {{"name", "m"}}}});
  const engine::Clip withParams = clipFrom({{"id", "c3"},
                                            {"track", "V2"},
                                            {"len", 10},
                                            {"motion", {{"name", "m"}, {"params", {{"a", 1}}}}}});
  // Two effects of the same kind with different amounts, to show that a read takes the first (0.2)
  // and a write changes both.
  const engine::Clip grained = clipFrom(
      {{"id", "c4"},
       {"track", "V1"},
       {"src", "s1"},
       {"len", 10},
       {"fx", {{{"kind", "grain"}, {"amount", 0.2}}, {{"kind", "grain"}, {"amount", 0.6}}}}});

  // One row for each outcome of FieldGet. An empty error means the read must succeed, and a null
  // want then means it found no value. withParams and bare differ only in having params: the
  // missing key b gives none on the first and an error on the second.
  struct Get {
    const engine::Clip* clip;
    const char* path;
    json want;  // null: no value
    const char* error;
  } gets[] = {
      {&shot, "src", "s1", ""},
      {&shot, "title.text", nullptr, "c1 has no title.text"},
      {&withParams, "motion.params.b", nullptr, ""},
      {&bare, "motion.params.b", nullptr, "c2 has no motion.params.b"},
      {&grained, "fx.grain.amount", 0.2, ""},
      {&shot, "fx.grain.amount", nullptr, "c1 has no grain effect"},
      {nullptr, "src", nullptr, "no such clip"},
  };
  for (const Get& g : gets) {
    SCOPED_TRACE(g.path);
    auto got = FieldGet(g.clip, g.path);
    if (*g.error) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message(), g.error);
      continue;
    }
    ASSERT_TRUE(got) << got.error().message();
    // Turns "no value" into null, so it can be compared with want.
    EXPECT_EQ(got->value_or(json()), g.want);
  }

  // bare has no params, so this write must create the object on the way.
  engine::Clip m = bare;
  ASSERT_TRUE(FieldSet(m, "motion.params.title", "Hi"));
  EXPECT_EQ(m.motion->params.at("title"), "Hi");

  engine::Clip g = grained;
  ASSERT_TRUE(FieldSet(g, "fx.grain.amount", 0.9));
  EXPECT_EQ(g.fx[0].amount, 0.9);
  EXPECT_EQ(g.fx[1].amount, 0.9);

  // len is a number, so "ten" is refused when the JSON is turned back into a clip. Only the start
  // of the message is compared, as the rest comes from the JSON reader.
  engine::Clip s = shot;
  auto bad = FieldSet(s, "len", "ten");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().message().starts_with("len can't take ten: ")) << bad.error().message();
  // The refused write must leave the clip exactly as it was.
  EXPECT_EQ(s, shot);
}

struct TemplateList : testing::TemplateOps {};

TEST_F(TemplateList, ListsTheProjectsFirstPassingOverWhatIsNoTemplate) {
  // JSON cut off in the middle, which must be skipped and not fail the list.
  writeFile(dir1() / "Templates" / "a-broken" / "template.json", "{\"name\": ");
  // A folder without any template.json.
  writeFile(dir1() / "Templates" / "b-empty" / "notes.txt", "nothing");
  // The name differs from a built-in one only in case, the rate is 0 and the first composition's
  // starter is empty, so this one file serves the checks on lookup, seconds and poster below.
  writeFile(dir1() / "Templates" / "c-own" / "template.json",
            json{{"name", "Documentary-Interview"},
                 {"fps", 0},
                 {"len", 90},
                 {"items",
                  {{{"id", "t1"},
                    {"track", "V1"},
                    {"src", ""},
                    {"len", 90},
                    {"motion", {{"name", "cards"}}}},
                   {{"id", "t2"},
                    {"track", "V2"},
                    {"src", ""},
                    {"len", 90},
                    {"motion", {{"name", "lt"}}}}}},
                 {"slots", {{{"name", "who"}, {"type", "text"}, {"targets", json::array()}}}},
                 {"starters", {{"cards", ""}, {"lt", "lower-third"}}}}
                .dump());

  json env = op("template.list", json::object());
  ASSERT_EQ(env["status"], "ok") << env.dump();
  const json& list = env["result"]["templates"];
  std::vector<std::string> names;
  for (const json& t : list) names.push_back(t["name"]);
  // The project's template leads and the built-in ones follow in name order. Neither a-broken nor
  // b-empty appears.
  EXPECT_EQ(names, (std::vector<std::string>{"Documentary-Interview", "documentary-interview",
                                             "film-title-sequence", "product-launch",
                                             "social-vertical", "tutorial-callouts"}));
  const json& own = list[0];
  EXPECT_EQ(own["seconds"], 90.0);  // no rate: len over 1
  EXPECT_EQ(own["built_in"], false);
  // An empty about is still listed, while an empty genre is left out, as checked below.
  EXPECT_EQ(own["about"], "");
  EXPECT_EQ(own["poster"], "lower-third");  // the first item's starter is empty
  EXPECT_EQ(own["slots"], json::parse(R"([{"name": "who", "type": "text"}])"));
  EXPECT_FALSE(own.contains("genre"));

  // The project's template takes index 0, so the built-in ones start at 1.
  const json& film = list[2];
  // 300 frames at 25 a second.
  EXPECT_EQ(film["seconds"], 12.0);
  EXPECT_EQ(film["clips"], 3);
  EXPECT_EQ(film["fps"], 25);
  // Stops the test here if the size is wrong, since the next line reads the first place.
  ASSERT_EQ(film["places"].size(), 3u);
  EXPECT_EQ(film["places"][0], json::parse(R"({"track": "V1", "at": 0, "len": 300})"));
  EXPECT_EQ(film["built_in"], true);
  EXPECT_EQ(film["genre"], "film");
  EXPECT_EQ(film["poster"], "title-card");
  EXPECT_EQ(list[4]["aspect"], "9:16");
  EXPECT_EQ(film["slots"][5], json::parse(R"j({"name": "grain", "type": "number",
      "label": "How much film grain (0 to 1)", "default": 0.35})j"));

  // Names are matched without regard to case, the project's first.
  auto found = templateOf(p->View, "DOCUMENTARY-interview");
  // Both templates match the asked name when case is ignored; built_in and folder show that the
  // project's was chosen.
  ASSERT_TRUE(found);
  EXPECT_FALSE(found->built_in);
  EXPECT_EQ(found->folder, "c-own");
  // The error must name the whole list, in list order.
  auto none = templateOf(p->View, "intro");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(),
            "no template \"intro\": there are Documentary-Interview, documentary-interview, "
            "film-title-sequence, product-launch, social-vertical, tutorial-callouts");
}

TEST(BuiltInTemplates, EachReadsWithItsStartersAndSlotTargets) {
  for (const auto& [name, text] : builtInTemplateFiles()) {
    SCOPED_TRACE(name);
    MotionTemplate t;
    ASSERT_TRUE(jsonform::fromJSON(text, t));
    // The table's key and the name inside the JSON must agree, as the lookup goes by the name
    // inside.
    EXPECT_EQ(t.name, name);
    EXPECT_EQ(t.fps, 25);
    for (const engine::Clip& item : t.items) {
      // A built-in template belongs to no project, so its clips carry no source, and its media
      // slots below no default.
      EXPECT_TRUE(item.src.empty());
      EXPECT_LE(item.at + item.len, t.len);
      // A composition used by a clip must have an entry in starters.
      if (item.motion) {
        EXPECT_TRUE(t.starters.count(item.motion->name)) << item.motion->name;
      }
    }
    for (const Slot& s : t.slots)
      for (const SlotTarget& target : s.targets) {
        // Stays null when a target names no item of the template, which the ASSERT below turns
        // into a failure before the pointer is used.
        const engine::Clip* item = nullptr;
        for (const engine::Clip& i : t.items)
          if (i.id == target.item) item = &i;
        ASSERT_TRUE(item) << s.name;
        if (s.type == "media") {
          EXPECT_TRUE(s.default_.is_null()) << s.name;
        }
        // Every target can be written, and reads back what was written.
        engine::Clip copy = *item;
        // The value must suit the field, or FieldSet would refuse it: 0.5 for a number slot and a
        // text for the other types.
        const json v = s.type == "number" ? json(0.5) : json("x");
        ASSERT_TRUE(FieldSet(copy, target.field, v)) << s.name;
        EXPECT_EQ(FieldGet(&copy, target.field)->value_or(json()), v) << s.name;
      }
  }
}

}  // namespace
}  // namespace tulvo::oprun
