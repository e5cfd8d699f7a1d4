// Reading the history index: a log entry that repeats its step is paired
// with it.
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "internal/engine/session/history.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine {
namespace {

// Checks two readers of the written history index against the record reader, jsonform::fromJSON.
// The fixture here serialises a small history of two undo steps, one redo step and a log entry for
// each; the tests take that text whole, or with one spot replaced, and read it. For readIndex the
// checks cover the pairing of log entries with steps, the bytes kept for each entry, and which
// damage is refused and in what words. For readHead they cover which spellings it takes and the
// few values it returns. Since the replacements match exact text, a change to the fixture's values
// can move or break them.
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
  // The label mixes curly quotes, an ampersand, angle brackets, a quote, a newline and a
  // backslash, and the next step's has U+2028, so the byte comparisons also cover how the writer
  // spells such characters.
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
  // This step has no commands and no after file, which gives the tests an entry with an empty
  // command list and a redo entry that names just its before file.
  diskStep c{.rev = 3, .label = "Undo Take it out", .by = "you", .time = "t", .before = "s3.json"};
  h.undo = {a, b};
  h.redo = {c};
  // Each entry repeats the rev, label, by, time and commands of a, b and c in turn, so all three
  // can be paired. The undo flag and yours occur in the log alone, which makes them handy marks
  // for a replacement that must land there.
  h.log = {
      StepInfo{.rev = 1, .label = a.label, .by = "you", .time = a.time, .ops = a.ops, .yours = 7},
      StepInfo{.rev = 2, .label = b.label, .by = b.by, .agent = "tidy", .time = "t", .ops = b.ops},
      StepInfo{.rev = 3, .label = c.label, .by = "you", .time = "t", .undo = true}};
  return jsonform::toJSON(h);
}

// Replaces the first match only. The steps are written ahead of the log, so text that both hold is
// changed in the step. A missing match fails the test but still returns the text unchanged, so the
// caller runs on.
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
  // A twin is a position counted from 1 through the undo steps and on into the redo steps, so the
  // redo step after two undo steps is 3. Zero means the log entry has no twin.
  EXPECT_EQ(twins, (std::vector<size_t>{1, 2, 3}));
  // A paired entry gives no commands of its own, as its step already holds them.
  for (const indexEntry& i : h.log) EXPECT_TRUE(i.ops.empty());

  ASSERT_TRUE(
      readIndex(replaced(w, R"("time":"t","undo":true)", R"("time":"u","undo":true)"), h, &twins));
  EXPECT_EQ(twins, (std::vector<size_t>{1, 2, 0})) << "another time is another step";
  EXPECT_EQ(h.log[2].time, "u");
  // The closing brace in the pattern picks the log's second entry, where the commands come last.
  // In the steps, and in the first log entry, another key follows them. The move is now at -41
  // there and -40 in step 2, so the pair is broken.
  ASSERT_TRUE(readIndex(replaced(w, R"("at":-40}]})", R"("at":-41}]})"), h, &twins));
  EXPECT_EQ(twins, (std::vector<size_t>{1, 0, 3})) << "other commands are another step";
  std::vector<Op> ops;
  // An unpaired entry keeps its own commands. The text given to readIndex was a temporary that is
  // gone by now, so this also relies on the index holding the bytes itself.
  ASSERT_TRUE(jsonform::fromJSON(h.of(h.log[1].ops), ops));
  EXPECT_EQ(ops.size(), 2u);
  ASSERT_TRUE(readIndex(jsonform::layOut(w), h, &twins));
  EXPECT_EQ(twins, (std::vector<size_t>{1, 2, 3})) << "the layout does not matter";
}

// An entry without commands has empty text in the index rather than an empty list, so the expected
// text is empty too.
std::string textOf(const std::vector<Op>& ops) {
  return ops.empty() ? "" : jsonform::toJSON(ops);
}

// The index as read holds what the record reader reads from the same text.
void expectSame(const indexRead& h, const diskHistory& d) {
  EXPECT_EQ(h.rev, d.rev);
  EXPECT_EQ(h.updated, d.updated);
  // Commands are compared after decoding, so a different spelling of the same command passes.
  // Empty text counts as no commands.
  auto sameOps = [](std::string_view text, const std::vector<Op>& want) {
    std::vector<Op> got;
    EXPECT_TRUE(text.empty() || jsonform::fromJSON(text, got)) << text;
    EXPECT_EQ(got, want) << text;
  };
  for (const auto& [read, want] : {std::pair{&h.undo, &d.undo}, std::pair{&h.redo, &d.redo}}) {
    // A failed ASSERT leaves this helper but not the calling test. It is needed here because the
    // loop indexes both lists by the same k.
    ASSERT_EQ(read->size(), want->size());
    for (size_t k = 0; k < read->size(); ++k) {
      const indexEntry& e = (*read)[k];
      const diskStep& s = (*want)[k];
      EXPECT_EQ(std::tie(e.rev, e.label, e.by, e.agent, e.time, e.before, e.after),
                std::tie(s.rev, s.label, s.by, s.agent, s.time, s.before, s.after));
      sameOps(h.of(e.ops), s.ops);
    }
  }
  ASSERT_EQ(h.log.size(), d.log.size());
  for (size_t n = 0; n < h.log.size(); ++n) {
    const indexEntry& e = h.log[n];
    const StepInfo& s = d.log[n];
    // Log entries carry yours where steps carry the before and after files, so they need a
    // comparison of their own.
    EXPECT_EQ(std::tie(e.rev, e.label, e.by, e.agent, e.time, e.yours),
              std::tie(s.rev, s.label, s.by, s.agent, s.time, s.yours));
    sameOps(h.of(e.ops), s.ops);
  }
}

TEST(HistoryIndex, KeepsEachEntrysBytesAndItsCommandsAsTheyAreStored) {
  const std::string w = written();
  diskHistory d;
  ASSERT_TRUE(jsonform::fromJSON(w, d));
  indexRead h;
  // Without the twins argument nothing is paired, and log entries keep their commands even when
  // they repeat a step.
  ASSERT_TRUE(readIndex(w, h));
  expectSame(h, d);
  for (const auto& [read, want] : {std::pair{&h.undo, &d.undo}, std::pair{&h.redo, &d.redo}})
    for (size_t k = 0; k < read->size(); ++k) {
      // Byte equality can be asked for because the text came straight from the same writer.
      // Respelt input is compared by value, through expectSame.
      EXPECT_EQ(h.of((*read)[k].text), jsonform::toJSON((*want)[k]));
      EXPECT_EQ(h.of((*read)[k].ops), textOf((*want)[k].ops));
    }
  for (size_t n = 0; n < h.log.size(); ++n) {
    EXPECT_EQ(h.of(h.log[n].text), jsonform::toJSON(d.log[n]));
    EXPECT_EQ(h.of(h.log[n].ops), textOf(d.log[n].ops));
  }
}

// Damage the index reader refuses as the record reader does, in the same
// words; what the record reader allows is read as it reads it. A command
// whose fields are damaged is found when the commands are read.
TEST(HistoryIndex, RefusesWhatTheRecordReaderRefusesInItsWords) {
  // An empty from means that to is appended to the whole text. With atUse set, the index must
  // accept the text and the failure must come when the commands are decoded.
  struct Case {
    const char* name;
    std::string from, to;
    bool atUse = false;
  };
  const std::string deep = std::string(600, '[') + std::string(600, ']');
  // The table holds both damage and odd but readable spellings, and does not say which is which:
  // the record reader's own answer is the expectation. Patterns found in several places hit the
  // first undo step, as in the first case, where the move loses its closing brace.
  const std::vector<Case> cases = {
      {"a command cut short", R"("at":-40}])", R"("at":-40])"},
      {"a command's word not JSON", R"("op":"move")", R"("op":move)"},
      {"a bad escape in a command", R"("op":"move")", R"("op":"mo\qve")"},
      {"invalid UTF-8 in a command", R"("clip":"c1")", "\"clip\":\"c\xff\""},
      {"nesting deeper than the reader takes", R"("op":"move")", R"("op":"move","x":)" + deep},
      {"an entry's field of the wrong type", R"({"rev":1,)", R"({"rev":"1",)"},
      {"a revision beyond the bound", R"({"rev":1,)", R"({"rev":1099511627777,)"},
      {"a revision with a fraction", R"({"rev":1,)", R"({"rev":1.5,)"},
      {"a key given twice", R"({"rev":1,)", R"({"rev":1,"rev":9,)"},
      {"a whole revision spelt as a fraction", R"({"rev":1,)", R"({"rev":1.0,)"},
      {"a null field", R"("agent":"tidy")", R"("agent":null)"},
      {"a null list", R"("redo":[)", R"("redo":null,"x":[)"},
      {"unknown keys", R"({"rev":1,)", R"({"rev":1,"new":{"a":[1,true,null]},)"},
      {"a key spelt with escapes", R"({"rev":1,)", R"({"r\u0065v":1,)"},
      {"a text spelt with escapes", R"("time":"t")", R"("time":"\u0074")"},
      {"a command's key spelt with escapes", R"("op":"move")", R"("\u006fp":"move")"},
      {"a control character in a text", R"("by":"you")", "\"by\":\"y\tou\""},
      {"text after the index", "", " x"},
      {"a second document", "", "{}"},
      {"a command's field of the wrong type", R"("at":-40}])", R"("at":"far"}])", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = c.from.empty() ? written() + c.to : replaced(written(), c.from, c.to);
    diskHistory d;
    const errs::Status full = jsonform::fromJSON(text, d);
    indexRead h;
    const errs::Status read = readIndex(text, h);
    // The record reader decodes commands at once and refuses the text. The index reader accepts
    // it, because a string in place of a number is still whole JSON, and undo[0] is the step that
    // was changed.
    if (c.atUse) {
      ASSERT_FALSE(full);
      ASSERT_TRUE(read) << "the command's syntax is whole";
      std::vector<Op> ops;
      EXPECT_FALSE(jsonform::fromJSON(h.of(h.undo[0].ops), ops));
      continue;
    }
    // Both must agree on success first; only then is there either a pair of messages or a pair of
    // values to compare.
    ASSERT_EQ(bool(read), bool(full)) << (full ? "" : full.error().message());
    if (!full)
      EXPECT_EQ(read.error().message(), full.error().message());
    else
      expectSame(h, d);
  }
}

// The head of an index: what the open reads of it, in the writer's form
// only; anything else is false, for the whole read to settle.
TEST(HistoryIndex, ReadsTheHeadOfAnIndexInTheWritersFormOnly) {
  const std::string w = written();
  diskHistory onlyRedo;
  ASSERT_TRUE(jsonform::fromJSON(w, onlyRedo));
  onlyRedo.undo.clear();
  // Copied after the undo list is emptied and before the redo list is, so this one ends with no
  // step at all while onlyRedo keeps its redo entry.
  diskHistory none = onlyRedo;
  none.redo.clear();
  struct Case {
    const char* name;
    std::string text;
    bool read;
    // Left at its default when read is false, as the values are not compared then.
    indexHead want{};
  };
  // The newest step is the last undo entry, b, even though a redo entry exists, so the files are
  // s2.json and s3.json and redo stays false.
  const indexHead newest{.rev = 3,
                         .updated = "2026-01-02T03:04:05Z",
                         .steps = true,
                         .before = "s2.json",
                         .after = "s3.json"};
  // False does not mean the text is broken: reordered keys or a revision of 3.0 are merely not the
  // writer's form. True does not mean it is whole either, as the log is passed over by its
  // brackets and quotes. The 150 brackets in a string are enough to fill at least one 64-byte
  // block wherever blocks fall, so the scan must carry over that it is inside a string.
  const std::vector<Case> cases = {
      {"as written", w, true, newest},
      {"laid out", jsonform::layOut(w), true, newest},
      {"only a redo entry", jsonform::toJSON(onlyRedo), true,
       indexHead{.rev = 3,
                 .updated = "2026-01-02T03:04:05Z",
                 .steps = true,
                 .redo = true,
                 .before = "s3.json"}},
      {"no step", jsonform::toJSON(none), true,
       indexHead{.rev = 3, .updated = "2026-01-02T03:04:05Z"}},
      {"a damaged log entry, passed over", replaced(w, R"("yours":7)", R"("yours":seven)"), true,
       newest},
      {"brackets in a long string of a log entry, passed over",
       replaced(w, R"("yours":7)", "\"yours\":7,\"note\":\"" + std::string(150, ']') + "\""),
       true, newest},
      {"keys in another order", replaced(w, R"("rev":3,"updated":"2026-01-02T03:04:05Z")",
                                         R"("updated":"2026-01-02T03:04:05Z","rev":3)"),
       false},
      {"a key the writer does not write", replaced(w, R"("undo":[)", R"("x":1,"undo":[)"), false},
      {"a key again after the log", w.substr(0, w.size() - 1) + R"(,"rev":9})", false},
      {"text after the index", w + " x", false},
      {"the newest step's state file given twice",
       replaced(w, R"("after":"s3.json")", R"("after":"s3.json","after":"s9.json")"), false},
      {"the newest step's key spelt with escapes",
       replaced(w, R"("after":"s3.json")", R"("\u0061fter":"s3.json")"), false},
      {"a list of another type", replaced(w, R"("redo":[)", R"("redo":{"x":[)"), false},
      {"the revision as a fraction", replaced(w, R"("rev":3,"updated")", R"("rev":3.0,"updated")"),
       false},
      {"a log entry's brackets closed by the other kind",
       replaced(w, R"("yours":7)", R"("yours":[7})"), false},
      {"a log entry nested past the reader's depth",
       replaced(w, R"("yours":7)", "\"yours\":" + std::string(600, '[') + std::string(600, ']')),
       false},
      {"invalid UTF-8 in a log entry", replaced(w, R"("yours":7)", "\"yours\":\"\xff\""), false},
      {"cut short", w.substr(0, w.size() - 3), false},
      {"not JSON", "{not json", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Read as the open reads it, with room to spare, and without.
    // (A copy of padded would not keep its capacity.)
    std::string padded;
    // Room is reserved before the text is assigned, so the assignment fits the larger buffer and
    // the spare bytes stay behind the text.
    padded.reserve(c.text.size() + jsonform::kReadPadding);
    padded = c.text;
    std::string tight = c.text;
    tight.shrink_to_fit();
    for (const std::string* text : {&padded, &tight}) {
      indexHead got;
      // The answer must be the same for both buffers, so it cannot depend on spare capacity.
      ASSERT_EQ(readHead(*text, got), c.read);
      if (!c.read) continue;
      EXPECT_EQ(std::tie(got.rev, got.updated, got.steps, got.redo, got.before, got.after),
                std::tie(c.want.rev, c.want.updated, c.want.steps, c.want.redo, c.want.before,
                         c.want.after));
    }
  }
}

}  // namespace
}  // namespace tulvo::engine
