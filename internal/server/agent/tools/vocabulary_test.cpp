/*
 * Checks the built vocabulary against the sources it is drawn from, then the scoring on a small
 * hand-made list, and last the two together. The fixture list is ordered against its scores, so a
 * look-up that failed to sort would show. Expected words are mostly taken from the engine's own
 * tables, so those checks follow when a table grows, while the tools are spelled out and must be
 * changed here by hand.
 */
#include "internal/server/agent/tools/vocabulary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "internal/engine/edit/commands.h"
#include "internal/engine/model/vocab.h"
#include "internal/engine/registry/lower.h"

namespace tulvo::tools {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Reduces entries to their names, so that a failed match prints a short list.
std::vector<std::string> names(const std::vector<LookupEntry>& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(e.name);
  return out;
}

// The kinds in the order they first appear.
std::vector<std::string> kindRuns(const std::vector<LookupEntry>& list) {
  // Only neighbours are merged, so a kind that came back later would appear twice. Matching the
  // result therefore also proves that each kind's entries stand together.
  std::vector<std::string> out;
  for (const auto& e : list)
    if (out.empty() || out.back() != e.kind) out.push_back(e.kind);
  return out;
}

TEST(Vocabulary, ListsEachSourceInOrderUnderItsSingularKind) {
  auto v = vocabulary();
  EXPECT_THAT(kindRuns(v), ElementsAre("tool", "command", "fx", "look", "font", "motion",
                                       "transition", "title in", "title out", "title emphasis",
                                       "ease", "keyframed value", "check"));
  // Stops the test before the loop below would index past the end of a short list.
  ASSERT_GE(v.size(), 8u);
  std::vector<std::pair<std::string, std::string>> tools;
  for (int i = 0; i < 8; ++i) tools.emplace_back(v[i].name, v[i].doc);
  EXPECT_THAT(
      tools,
      ElementsAre(std::pair{"inspect", "Read the project"}, std::pair{"edit", "Edit the timeline"},
                  std::pair{"run", "Run Python on the cut"}, std::pair{"look", "Look at the cut"},
                  std::pair{"keep", "Keep or discard the proposal"},
                  std::pair{"import", "Bring in media"}, std::pair{"deliver", "Render or hand off"},
                  std::pair{"settings", "Change project settings"}));

  std::size_t commands = 0;
  for (const auto& e : v) {
    if (e.kind == "command") {
      ++commands;
      // Commands must carry exactly the ops the registry gives for them, which may be none; the
      // other kinds must carry none.
      EXPECT_EQ(e.ops, registry::OpsOfCommand(e.name, {})) << e.name;
    } else {
      EXPECT_TRUE(e.ops.empty()) << e.kind << " " << e.name;
    }
  }
  EXPECT_EQ(commands, engine::Ops().size());

  // The last entries: every fast check, then the three that listen to the mix.
  std::vector<LookupEntry> tail(v.end() - 3, v.end());
  EXPECT_THAT(names(tail), ElementsAre("dead-air", "silent", "imbalance"));
  for (const auto& e : tail) EXPECT_EQ(e.doc, "listens to the mix: check.run sound=true");
  // The fourth entry from the end is the last fast check, which pins the border between the two
  // groups of checks: its doc is empty, while the three after it have one.
  EXPECT_EQ(v[v.size() - 4].name, engine::FastChecks.back());
  EXPECT_EQ(v[v.size() - 4].doc, "");
  auto keyed =
      std::find_if(v.begin(), v.end(), [](auto& e) { return e.kind == "keyframed value"; });
  EXPECT_EQ(keyed->name, "scale");
  EXPECT_EQ(keyed->doc, "or an effect's amount by its kind");
}

TEST(Vocabulary, WritesDocAndOpsOnlyWhenTheyHoldSomething) {
  // These record that both sorts of command were met; without them the comparison in the loop
  // could pass having seen only one.
  bool bare = false, withOps = false;
  for (const auto& e : vocabulary()) {
    if (e.kind != "command") continue;
    auto j = nlohmann::json::parse(jsonform::toJSON(e));
    EXPECT_EQ(j.contains("ops"), !e.ops.empty()) << e.name;
    (e.ops.empty() ? bare : withOps) = true;
  }
  EXPECT_TRUE(bare) << "some command is made by no op";
  EXPECT_TRUE(withOps);
  // Fixes the exact text: kind before name, with the empty doc and ops left out.
  EXPECT_EQ(jsonform::toJSON(LookupEntry{"ease", "linear", "", {}}),
            R"({"kind":"ease","name":"linear"})");
}

// A small vocabulary whose order is the reverse of its scores for the
// query "title in".
const std::vector<LookupEntry> fixture = {
    {"fx", "outlaw", "put in a title", {}},  // both words only in the doc: 2
    {"title", "fade", "moves in", {}},       // title in the head, in in the doc: 4
    {"title in", "pop", "", {}},             // both in the head: 6
    {"look", "clean", "no match here", {}},  // lacks title: out
    {"title in", "rise", "", {"text.add"}},  // 6, after pop
};

TEST(Lookup, ScoresHeadWordsThreeAndDocWordsOneBestFirst) {
  // The cases also cover letter case, repeated spaces, a blank query, and a limit that cuts just
  // after two entries tied at 6.
  struct Case {
    const char* query;
    int64_t limit;
    std::vector<std::string> want;
  } cases[] = {
      {"title in", 12, {"pop", "rise", "fade", "outlaw"}},
      {"TITLE   In", 12, {"pop", "rise", "fade", "outlaw"}},
      {"title in", 2, {"pop", "rise"}},
      {"", 12, {"outlaw", "fade", "pop", "clean", "rise"}},  // every entry, score 0, list order
      {"  ", 3, {"outlaw", "fade", "pop"}},
      {"match", 12, {"clean"}},
      {"title in nothing", 12, {}},
      {"title in", 0, {}},
      {"title in", -1, {}},
  };
  for (const auto& c : cases)
    EXPECT_THAT(names(lookup(fixture, c.query, c.limit)), ElementsAreArray(c.want))
        << c.query << " limit " << c.limit;
}

TEST(Lookup, MatchesPiecesOfWords) {
  // "in" is inside inout and linear; ops play no part.
  std::vector<LookupEntry> eases = {
      {"ease", "inout", "", {}}, {"ease", "linear", "", {}}, {"ease", "hold", "", {"clip.in"}}};
  // "hold" is left out although its op "clip.in" contains "in".
  EXPECT_THAT(names(lookup(eases, "in", 12)), ElementsAre("inout", "linear"));
}

TEST(Lookup, OverTheVocabulary) {
  // An empty query scores every entry 0, so list order stands and the first eight are the tools.
  EXPECT_THAT(names(Lookup("", 8)), ElementsAre("inspect", "edit", "run", "look", "keep", "import",
                                                "deliver", "settings"));
  auto ins = Lookup("Title In", 12);
  // Each of these scores 6, both words being in the kind, so they come out in the table's own
  // order.
  EXPECT_THAT(names(ins), ElementsAreArray(engine::TitleIns));
  for (const auto& e : ins) EXPECT_EQ(e.kind, "title in");
  EXPECT_TRUE(Lookup("title in zzzz", 12).empty());

  // The limit is far above the size of the list, so nothing is cut and the sizes can be compared.
  auto all = Lookup("", 100000);
  EXPECT_EQ(all.size(), vocabulary().size());
  auto edit = lookupForEdit("", 100000);
  EXPECT_EQ(edit.size(), all.size() - engine::Ops().size());
  for (const auto& e : edit) EXPECT_NE(e.kind, "command") << e.name;
  // No entry outside the commands holds both words, so the same query that finds "trim" in the
  // full list finds nothing here.
  EXPECT_THAT(names(lookupForEdit("command trim", 12)), ElementsAre());
  EXPECT_EQ(Lookup("command trim", 12).front().name, "trim");
}

}  // namespace
}  // namespace tulvo::tools
