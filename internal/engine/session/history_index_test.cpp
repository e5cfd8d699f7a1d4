// Reading the history index: whatever the text, the answer is the record
// reader's, and the index the writer makes reads back as it was written.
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

TEST(HistoryIndex, ReadsAsTheRecordReaderDoes) {
  const std::string w = written();
  struct Case {
    const char* name;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"as written", w},
      {"laid out", jsonform::layOut(w)},
      {"keys in another order", replaced(w, R"({"rev":3,"updated":"2026-01-02T03:04:05Z")",
                                         R"({"updated":"2026-01-02T03:04:05Z","rev":3)")},
      {"an unknown key", replaced(w, R"("by":"you")", R"("by":"you","mood":"fine")")},
      {"a key twice", replaced(w, R"("by":"you")", R"("by":"you","by":"me")")},
      {"a whole number spelled as a fraction", replaced(w, R"({"rev":3,)", R"({"rev":3.0,)")},
      {"a whole number with an exponent", replaced(w, R"({"rev":3,)", R"({"rev":3e0,)")},
      {"a fraction", replaced(w, R"({"rev":3,)", R"({"rev":3.5,)")},
      {"a number too big", replaced(w, R"({"rev":3,)", R"({"rev":1099511627776,)")},
      {"the biggest number", replaced(w, R"({"rev":3,)", R"({"rev":1099511627775,)")},
      {"minus zero", replaced(w, R"({"rev":3,)", R"({"rev":-0,)")},
      {"a leading zero", replaced(w, R"({"rev":3,)", R"({"rev":03,)")},
      {"a string for a number", replaced(w, R"({"rev":3,)", R"({"rev":"3",)")},
      {"null for a string", replaced(w, R"("by":"you")", R"("by":null)")},
      {"invalid UTF-8", replaced(w, "Undo", "Und\xC3")},
      {"an overlong form", replaced(w, "Undo", "Und\xC0\xAF")},
      {"a surrogate in UTF-8", replaced(w, "Undo", "Und\xED\xA0\x80")},
      {"an escaped surrogate pair", replaced(w, "Undo", R"(Und\ud83d\ude00)")},
      {"a lone escaped surrogate", replaced(w, "Undo", R"(Und\ud83d)")},
      {"an escaped NUL", replaced(w, "Undo", R"(Und\u0000)")},
      {"a bad escape", replaced(w, "Undo", R"(Und\x)")},
      {"a raw control character", replaced(w, "Undo", "Und\t")},
      {"a command of the wrong type", replaced(w, R"("at":-40)", R"("at":"far")")},
      {"a command cut short", replaced(w, R"("at":-40})", R"("at":-40)")},
      {"a bracket in a command's string", replaced(w, R"("clip":"c1")", R"("clip":"c]1")")},
      {"an unknown key in a command", replaced(w, R"("clip":"c1")", R"("clip":"c1","x":[{}])")},
      {"commands nested deep",
       replaced(w, R"("clip":"c1")",
                R"("clip":"c1","x":)" + std::string(600, '[') + std::string(600, ']'))},
      {"commands that are no list", replaced(w, R"("ops":[{"op":"move")", R"("ops":{"op":"move")")},
      {"an empty list", replaced(w, R"("redo":[)", R"("redo":[],"x":[)")},
      {"cut short", w.substr(0, w.size() / 2)},
      {"something after", w + "x"},
      {"a newline after", w + "\n"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    diskHistory want, got;
    const errs::Status ws = jsonform::fromJSON(c.text, want);
    const errs::Status gs = readIndex(c.text, got);
    ASSERT_EQ(bool(gs), bool(ws)) << (ws ? gs.error().message() : ws.error().message());
    if (ws)
      EXPECT_EQ(jsonform::toJSON(got), jsonform::toJSON(want));
    else
      EXPECT_EQ(gs.error().message(), ws.error().message());
  }
  diskHistory h;
  ASSERT_TRUE(readIndex(w, h));
  EXPECT_EQ(jsonform::toJSON(h), w);
}

TEST(HistoryIndex, LeavesOutTheCommandsOfALogEntryThatRepeatsItsStep) {
  const std::string w = written();
  diskHistory h;
  std::vector<size_t> twins;
  ASSERT_TRUE(readIndex(w, h, &twins));
  EXPECT_EQ(twins, (std::vector<size_t>{1, 2, 3}));
  for (const StepInfo& i : h.log) EXPECT_TRUE(i.ops.empty());

  ASSERT_TRUE(
      readIndex(replaced(w, R"("time":"t","undo":true)", R"("time":"u","undo":true)"), h, &twins));
  EXPECT_EQ(twins, (std::vector<size_t>{1, 2, 0})) << "another time is another step";
  ASSERT_TRUE(readIndex(jsonform::layOut(w), h, &twins));
  EXPECT_EQ(twins, (std::vector<size_t>{0, 0, 0})) << "the record reader pairs nothing";
  EXPECT_EQ(h.log[1].ops.size(), 2u);
}

}  // namespace
}  // namespace tulvo::engine
