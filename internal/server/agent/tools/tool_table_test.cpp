/*
 * Pins the tool table and the texts built for it, as the model receives them. The table tests turn
 * each Tool into JSON through written() and compare names, order, schemas, hints and examples with
 * literal values, so a change to the wording or order of a checked part has to be made here too.
 * The EditDescription tests check the edit tool's long text against the op registry, and how
 * opLine shortens one op's summary. The tests share no state of their own and can run in any
 * order.
 */
#include "internal/server/agent/tools/tool_table.h"

#include <gtest/gtest.h>

#include <set>

#include "internal/server/agent/tools/edit_description.h"

namespace tulvo::tools {
namespace {

using nlohmann::json;

// Goes through text and back, so the checks see the JSON names and the omissions set by
// Tool::fields; members not listed there, such as Asks and Run, have to be read from the Tool
// itself.
json written(const Tool& t) { return json::parse(jsonform::toJSON(t)); }

TEST(ToolTable, TheEightRecordsInOrder) {
  // One row per tool, in table order, since the loop pairs want[i] with list[i]. The order inside
  // required counts as well: run needs code before why.
  struct Want {
    const char* name;
    const char* title;
    bool asks;
    std::vector<bool> hints;  // readOnly, destructive, idempotent, openWorld
    std::vector<std::string> required;
    bool timeline;
    bool examples;
  } want[] = {
      {"inspect", "Read the project", false, {true, false, true, false}, {"what"}, true, true},
      {"edit", "Edit the timeline", false, {false, false, false, false}, {"ops"}, true, true},
      {"run",
       "Run Python on the cut",
       false,
       {false, false, false, false},
       {"code", "why"},
       true,
       true},
      {"look", "Look at the cut", false, {true, false, true, false}, {"what"}, true, true},
      {"keep",
       "Keep or discard the proposal",
       false,
       {false, true, false, false},
       {"action"},
       true,
       false},
      {"import", "Bring in media", true, {false, false, false, true}, {"kind"}, false, true},
      {"deliver", "Render or hand off", true, {false, false, false, true}, {"what"}, true, true},
      {"settings", "Change project settings", true, {false, false, true, false}, {}, false, false},
  };
  const auto& list = Tools();
  // ASSERT, not EXPECT: the loop below indexes the eight rows of want by the list's size, so a
  // ninth tool would read past the end of want.
  ASSERT_EQ(list.size(), 8u);
  EXPECT_EQ(&Tools(), &list) << "made once";
  // Stays null until the first tool with a timeline property fills it; the later ones are then
  // compared with that copy.
  json timeline;
  for (size_t i = 0; i < list.size(); ++i) {
    const Want& w = want[i];
    json j = written(list[i]);
    SCOPED_TRACE(w.name);
    EXPECT_EQ(j["name"], w.name);
    EXPECT_EQ(j["title"], w.title);
    EXPECT_EQ(list[i].Asks, w.asks);
    EXPECT_FALSE(j["description"].get<std::string>().empty());
    // Asked with contains, because [] on a json that is not const would insert the missing key
    // with a null value.
    EXPECT_FALSE(j.contains("outputSchema"));
    // Pairs that start with a string make this a JSON object. The extra parentheses keep the
    // commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(j["annotations"], (json{{"readOnlyHint", bool(w.hints[0])},
                                      {"destructiveHint", bool(w.hints[1])},
                                      {"idempotentHint", bool(w.hints[2])},
                                      {"openWorldHint", bool(w.hints[3])}}));
    EXPECT_EQ(j.contains("input_examples"), w.examples);
    const json& schema = j["inputSchema"];
    EXPECT_EQ(schema["type"], "object");
    EXPECT_EQ(schema["additionalProperties"], false);
    // A tool with nothing required leaves the key out altogether, rather than giving an empty
    // array; settings is the one such row.
    if (w.required.empty()) {
      EXPECT_FALSE(schema.contains("required"));
    } else {
      EXPECT_EQ(schema["required"], json(w.required));
    }
    EXPECT_EQ(schema["properties"].contains("timeline"), w.timeline);
    if (w.timeline) {
      if (timeline.is_null()) timeline = schema["properties"]["timeline"];
      EXPECT_EQ(schema["properties"]["timeline"], timeline) << "one timeline piece for all";
    }
    EXPECT_TRUE(list[i].Run) << list[i].Name << " has a handler";
  }
  // The loop showed only that the pieces are equal to each other; this fixes what they say.
  EXPECT_EQ(timeline,
            (json{{"type", "string"},
                  {"description", "Timeline id; leave out for the one the artist has open"}}));
}

// Compares addresses, so ToolByName has to give the element of Tools() itself and not a copy. The
// misses cover case, a blank on either side and the empty name.
TEST(ToolTable, ByNameIsExact) {
  EXPECT_EQ(ToolByName("inspect"), &Tools()[0]);
  EXPECT_EQ(ToolByName("settings"), &Tools()[7]);
  for (const char* miss : {"Inspect", " inspect", "inspect ", "", "Look"})
    EXPECT_EQ(ToolByName(miss), nullptr) << miss;
}

TEST(ToolTable, SchemasAndExamplesAsWritten) {
  json inspect = written(Tools()[0]);
  // Matches the 17 rows of kInspectWhats; index 16 is the last, so a value added at the end breaks
  // both checks.
  EXPECT_EQ(inspect["inputSchema"]["properties"]["what"]["enum"].size(), 17u);
  EXPECT_EQ(inspect["inputSchema"]["properties"]["what"]["enum"][16], "account");
  EXPECT_EQ(inspect["input_examples"],
            json::parse(R"([{"what":"timeline"},{"what":"sources","q":"dunk"},)"
                        R"({"what":"ops","q":"title"},{"what":"ops","q":"text.add"}])"));
  const std::string desc = inspect["description"];
  EXPECT_TRUE(
      desc.starts_with("Reads the video editor's open project (not files on disk). what: "
                       "project (settings, timelines), timeline ("))
      << desc;
  // fonts and renders have an empty gloss, so they stand here without parentheses.
  EXPECT_NE(desc.find(", fonts, sfx (the sound-effect library), renders, proposals ("),
            std::string::npos);

  json edit = written(Tools()[1]);
  const json& ex = edit["input_examples"];
  ASSERT_EQ(ex.size(), 5u);
  // Compared as text, unlike the examples around it, so the order of the keys (sorted by name) and
  // the form of 0.2 count too.
  EXPECT_EQ(jsonform::toJSON(Tools()[1].Examples[1]),
            R"({"ops":[{"at":24,"in":"slam","in_len":6,"len":48,"look":"impact","op":"text.add",)"
            R"("reason":"The hook title","text":"NEXT LEVEL","y":0.2}]})");
  EXPECT_EQ(ex[4]["ops"][0]["keys"],
            json::parse(R"([{"f":0,"v":3},{"f":10,"v":0.3,"ease":"inout"}])"));
  EXPECT_EQ(ex[3]["ops"][1]["clips"], json::parse(R"(["c5","c6"])"));
  const json& ops = edit["inputSchema"]["properties"]["ops"];
  EXPECT_EQ(ops["items"]["required"], json::parse(R"(["op","reason"])"));
  // The tool's own arguments are closed to unknown names, but an op inside ops stays open, since
  // its fields differ from op to op.
  EXPECT_FALSE(ops["items"].contains("additionalProperties"));

  json import = written(Tools()[5]);
  EXPECT_EQ(import["input_examples"][0]["paths"], json::parse(R"(["/Volumes/Shoot/Day1"])"));
  EXPECT_EQ(
      import["inputSchema"]["properties"]["paths"],
      json::parse(R"({"type":"array","items":{"type":"string"},"description":"Full paths"})"));

  const std::string run = written(Tools()[2])["description"];
  // Ten line feeds make eleven lines: the opening and ten bullets.
  EXPECT_EQ(std::count(run.begin(), run.end(), '\n'), 10);
  EXPECT_TRUE(run.substr(run.find('\n') + 1).starts_with("- "));
  const std::string code = written(Tools()[2])["input_examples"][0]["code"];
  EXPECT_NE(code.find("\n    tl.insert(src, at=at, frm=60, length=b - at, a=None)\n"),
            std::string::npos)
      << "the lines that begin with four blanks keep them";
}

TEST(EditDescription, ListsTheEditOpsByDomain) {
  const std::string d = EditDescription();
  EXPECT_TRUE(d.starts_with("Edits the video editor's timeline (not a file:"));
  EXPECT_NE(d.find(" gives an op's fields with units, ranges and examples.\n\nOps (required fields "
                   "first, ? optional):\ntimeline:\n- timeline."),
            std::string::npos);
  EXPECT_NE(d.find("\n- text.add(see below): "), std::string::npos);
  EXPECT_NE(d.find("\n- text.set(see below): "), std::string::npos);
  // The expected line takes its field names from the registry, so it follows a change to the op's
  // fields. ASSERT, because split is dereferenced next.
  auto split = registry::ByName("timeline.split");
  ASSERT_TRUE(split);
  EXPECT_NE(d.find("\n- timeline.split(" + split->FieldNames() + "): "), std::string::npos);
  // Ops with Call set must not be listed. The search includes the line feed, the dash and the
  // opening parenthesis, so a mention in running text, or a longer name with the same beginning,
  // does not count as a listing.
  for (const auto& op : registry::All()) {
    if (op->Call) {
      EXPECT_EQ(d.find("\n- " + op->Name + "("), std::string::npos) << op->Name;
    }
  }
  EXPECT_NE(d.find("\n\ntext.add takes exactly these fields (text.set the same, with clip instead "
                   "of at, len, track): "),
            std::string::npos);
  EXPECT_NE(d.find(R"(. Worked example: {"op": "text.add", "at": 24,)"), std::string::npos);
  EXPECT_TRUE(
      d.ends_with("the fields given change only themselves. inspect what=fonts lists faces."));
}

// A summary of 250 characters comes back whole, even with a colon in it; those of 267 and more are
// cut before their first stop and get a hint where to read the rest.
TEST(EditDescription, OpLineCutsALongSummary) {
  registry::OpDef op;
  op.Name = "clip.make";
  op.Summary = "Short: enough";
  EXPECT_EQ(opLine(op), "Short: enough");
  op.Summary = std::string(250, 'a');
  EXPECT_EQ(opLine(op), op.Summary);
  // Counted in characters: 250 two-byte ones stay whole, and the cut falls
  // before the colon, never inside a character.
  std::string accents;
  for (int i = 0; i < 250; ++i) accents += "é";
  op.Summary = accents;
  EXPECT_EQ(opLine(op), accents);
  // 18 characters before the accents make 268, which is long enough to be cut; the two-byte « and
  // » ahead of the colon would show a cut placed by the wrong count.
  op.Summary = "Fait un « truc »: " + accents;
  EXPECT_EQ(opLine(op), "Fait un « truc » (inspect what=ops q=clip.make says what each does)");
  op.Summary = "Makes a thing: " + std::string(260, 'b');
  EXPECT_EQ(opLine(op), "Makes a thing (inspect what=ops q=clip.make says what each does)");
  registry::Param kind;
  kind.Name = "kind";
  kind.Type = "enum";
  kind.Enum = {"box", "ring"};
  op.Params = std::vector<registry::Param>{kind};
  // 267 characters with a colon at 0 and a semicolon near the end. Only the first stop is
  // considered, so the later one does not cut either; the kinds and the hint are still added.
  op.Summary = ":" + std::string(260, 'c') + "; more";
  // The first stop is the first character: nothing is cut.
  EXPECT_EQ(opLine(op), ":" + std::string(260, 'c') +
                            "; more. Kinds: box, ring (inspect what=ops q=clip.make says what each "
                            "does)");
}

}  // namespace
}  // namespace tulvo::tools
