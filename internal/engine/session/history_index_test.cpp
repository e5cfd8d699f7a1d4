// Reading the history index: a log entry that repeats its step is paired
// with it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/engine/session/history.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine {
namespace {

std::string written() {
  diskHistory h;
  h.rev = 3;
  h.updated = "2026-01-02T03:04:05Z";
  Op move;
  move.op = "move";
  move.clip = "c1";
  move.at = -40;
  Op cut;
  cut.op = "delete";
  cut.clips = {"c2", "c3"};
  cut.ripple = true;
  cut.gain = 0.5;
  diskStep a{.rev = 1,
             .label = "Move \u201cA & B\u201d <1> \"x\"\n\\",
             .by = "you",
             .time = "2026-01-02T03:04:05.000000001Z",
             .ops = {move},
             .before = "s1.json",
             .after = "s2.json"};
  diskStep b{.rev = 2,
             .label = "Take it out\u2028",
             .by = "agent:tidy",
             .agent = "tidy",
             .time = "t",
             .ops = {cut, move},
             .before = "s2.json",
             .after = "s3.json"};
  diskStep c{.rev = 3, .label = "Undo Take it out", .by = "you", .time = "t", .before = "s3.json"};
  h.undo = {a, b};
  h.redo = {c};
  h.log = {
      StepInfo{.rev = 1, .label = a.label, .by = "you", .time = a.time, .ops = a.ops, .yours = 7},
      StepInfo{.rev = 2, .label = b.label, .by = b.by, .agent = "tidy", .time = "t", .ops = b.ops},
      StepInfo{.rev = 3, .label = c.label, .by = "you", .time = "t", .undo = true}};
  return jsonform::toJSON(h);
}

std::string replaced(std::string s, const std::string& from, const std::string& to) {
  const size_t at = s.find(from);
  if (at == std::string::npos)
    ADD_FAILURE() << "no " << from << " in " << s;
  else
    s.replace(at, from.size(), to);
  return s;
}

TEST(HistoryIndex, LeavesOutTheCommandsOfALogEntryThatRepeatsItsStep) {
  const std::string w = written();
  indexRead h;
  std::vector<size_t> twins;
  ASSERT_TRUE(readIndex(w, h, &twins));
  EXPECT_EQ(twins, (std::vector<size_t>{1, 2, 3}));
  for (const indexEntry& i : h.log) EXPECT_TRUE(i.ops.empty());

  ASSERT_TRUE(
      readIndex(replaced(w, R"("time":"t","undo":true)", R"("time":"u","undo":true)"), h, &twins));
  EXPECT_EQ(twins, (std::vector<size_t>{1, 2, 0})) << "another time is another step";
  EXPECT_EQ(h.log[2].time, "u");
  ASSERT_TRUE(readIndex(replaced(w, R"("at":-40}]})", R"("at":-41}]})"), h, &twins));
  EXPECT_EQ(twins, (std::vector<size_t>{1, 0, 3})) << "other commands are another step";
  std::vector<Op> ops;
  ASSERT_TRUE(jsonform::fromJSON(h.log[1].ops, ops));
  EXPECT_EQ(ops.size(), 2u);
  ASSERT_TRUE(readIndex(jsonform::layOut(w), h, &twins));
  EXPECT_EQ(twins, (std::vector<size_t>{1, 2, 3})) << "the layout does not matter";
}

}  // namespace
}  // namespace tulvo::engine
