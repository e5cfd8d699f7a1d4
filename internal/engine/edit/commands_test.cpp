#include "internal/engine/edit/commands.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "internal/engine/edit/describe.h"
#include "internal/engine/model/vocab.h"
#include "internal/jsonform/record.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {
namespace {

std::string spaced(std::string name) {
  for (char& c : name)
    if (c == '_') c = ' ';
  return name;
}

// Every command the list names reaches a handler, once: whatever the
// handler makes of an empty record, it is not refused as unknown.
TEST(CommandTable, EveryListedCommandDispatches) {
  std::set<std::string> seen;
  for (const OpDoc& cmd : Ops()) {
    SCOPED_TRACE(cmd.Name);
    EXPECT_TRUE(seen.insert(cmd.Name).second) << "listed twice";
    EXPECT_FALSE(cmd.Doc.empty());
    Timeline t;
    Op op;
    op.op = cmd.Name;
    errs::Status s = applyOne(Sources(), t, op);
    if (!s) {
      EXPECT_NE(s.error().message(), "no command " + textfmt::Quote(cmd.Name));
    }
  }
  EXPECT_EQ(seen.size(), CommandTable().size());

  for (const char* unknown : {"Trim", "bogus", ""}) {
    Timeline t;
    Op op;
    op.op = unknown;
    errs::Status s = applyOne(Sources(), t, op);
    ASSERT_FALSE(s) << unknown;
    EXPECT_EQ(s.error().message(), "no command " + textfmt::Quote(unknown));
  }

  EXPECT_EQ(jsonform::toJSON(Ops().front()),
            R"({"Name":"insert","Doc":"src, media?, in, len, at, v?, a?: cut source frames in at )"
            R"(a frame; everything after moves down on every unlocked track"})");
}

// A record with the fields commands commonly read, on a timeline holding
// its clip: each row's label names it in words, not as the bare command.
TEST(CommandTable, EveryRowHasALabelThatRenders) {
  Op typical;
  ASSERT_TRUE(jsonform::fromJSON(
                  R"({"op":"","clip":"c1","clips":["c1"],"src":"s1","at":25,"from":0,"to":25,)"
                  R"("track":"V1","kind":"video","name":"Intro","text":"Hi","color":"#000000",)"
                  R"("edge":"head","delta":2,"value":"opacity","effect":{"kind":"glow"},)"
                  R"("exposure":0.5,"angle":1,"motion":{"name":"counter"}})",
                  typical)
                  .ok());
  Timeline t;
  t.fps = 25;
  Clip c;
  c.id = "c1";
  c.src = "s1";
  t.clips.push_back(c);
  for (const CommandRow& row : CommandTable()) {
    SCOPED_TRACE(std::string(row.name));
    ASSERT_NE(row.run, nullptr);
    ASSERT_NE(row.label, nullptr);
    Op op = typical;
    op.op = row.name;
    const std::string label = Describe(t, Sources(), op);
    EXPECT_FALSE(label.empty());
    EXPECT_NE(label, spaced(op.op));
  }
}

}  // namespace
}  // namespace tulvo::engine
