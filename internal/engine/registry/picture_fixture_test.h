// A cut of picture clips under the ids the transform and composite ops'
// examples name, and the call of one op on it through validation, lowering
// and the real engine.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/engine/edit/apply.h"
#include "internal/engine/registry/fixture_test.h"
#include "internal/engine/registry/registry.h"
#include "internal/jsonform/record.h"

namespace tulvo::registry::testing {

// c4 on V1 (0–200), c5 on V2 (50–150), c11 on V2 (150–200), c9 on V3
// (0–120), sound a1 on A1; V4 is free.
inline engine::Timeline pictureCut() {
  using namespace engine::testing;
  return timelineOf(
      {trackOf("V1"), trackOf("V2"), trackOf("V3"), trackOf("V4"), trackOf("A1")},
      {clipOn("c4", "V1", 0, 200, 0, "beach_01"), clipOn("c5", "V2", 50, 100, 0, "beach_02"),
       clipOn("c11", "V2", 150, 50, 0, "beach_02"), clipOn("c9", "V3", 0, 120, 0, "beach_01"),
       clipOn("a1", "A1", 0, 200, 0, "beach_01")});
}

// Validates and lowers one call against the timeline.
inline Lowered lowerCall(const engine::Timeline& t, const std::string& name,
                         const std::string& args) {
  OpRef op = ByName(name);
  if (!op) return errs::Error("no op " + name);
  Args a = nlohmann::json::parse(args);
  if (auto bad = op->Validate(a)) return bad->error();
  return op->Lower(t, exampleSources(), a);
}

// The lowered commands, one JSON line each.
inline std::string commandsJSON(const std::vector<engine::Op>& ops) {
  std::string out;
  for (const auto& o : ops) out += (out.empty() ? "" : "\n") + jsonform::toJSON(o);
  return out;
}

// Lowers the call and applies it; a failed lowering is a test failure and
// gives the timeline back unchanged.
inline engine::Applied applyCall(const engine::Timeline& t, const std::string& name,
                                 const std::string& args) {
  auto ops = lowerCall(t, name, args);
  if (!ops) {
    ADD_FAILURE() << name << " " << args << ": " << ops.error().message();
    return t;
  }
  return engine::Apply(exampleSources(), t, *ops);
}

// One row of a golden table: a call, the commands it lowers to, and the
// engine's refusal of them (empty: applied).
struct Golden {
  std::string op;
  std::string args;
  std::string commands;
  std::string refusal;
};

inline void checkGolden(const engine::Timeline& t, const std::vector<Golden>& table,
                        const engine::Sources& sources = exampleSources()) {
  for (const Golden& g : table) {
    SCOPED_TRACE(g.op + " " + g.args);
    auto ops = lowerCall(t, g.op, g.args);
    ASSERT_TRUE(ops) << ops.error().message();
    EXPECT_EQ(commandsJSON(*ops), g.commands);
    auto applied = engine::Apply(sources, t, *ops);
    if (g.refusal.empty())
      EXPECT_TRUE(applied) << applied.error().message();
    else if (applied)
      ADD_FAILURE() << "applied; expected the refusal " << g.refusal;
    else
      EXPECT_EQ(applied.error().Msg, g.refusal);
  }
}

}  // namespace tulvo::registry::testing
