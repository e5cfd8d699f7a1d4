/*
 * Checks the host-level ops as registered: their place at the head of the catalogue, how they are
 * written to JSON and which argument a refused call names. The ops are read through current and
 * ByName, so the registration is tested along with the definitions.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/registry.h"
#include "internal/jsonform/record.h"

namespace tulvo::registry {
namespace {

using nlohmann::json;

// The host ops are the first nine registered, in their fixed order, all
// service-run ops of the host.
TEST(AppOps, ComeFirstInOrderAsHostOps) {
  const std::vector<std::string> want{"project.list", "project.open", "project.close",
                                      "agent.ask",    "agent.runs",   "agent.cancel",
                                      "agent.answer", "host.status",  "host.restart"};
  auto cat = current();
  // Has to be an ASSERT, because the loop below indexes the list up to want.size().
  ASSERT_GE(cat->list.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const OpDef& op = *cat->list[i];
    SCOPED_TRACE(op.Name);
    EXPECT_EQ(op.Name, want[i]);
    EXPECT_EQ(op.Permission, "app");
    EXPECT_TRUE(op.Call);
    EXPECT_FALSE(op.Undo);
    EXPECT_FALSE(op.Asks);
    // Each op declares one thing it reads or one it writes, never both and never neither. A host
    // op that does more needs this check changed.
    EXPECT_EQ(op.Reads.size() + op.Writes.size(), 1u);
  }
  // The loop looks only at the first nine entries, so this is what catches a tenth op added to
  // appOps but not to want.
  EXPECT_EQ(appOps().size(), want.size());
}

// Ops without params are written with params null and lists, never null,
// for their reads, writes and examples.
TEST(AppOps, ParamlessOpsWriteParamsNull) {
  for (const char* name : {"project.list", "host.status"}) {
    SCOPED_TRACE(name);
    auto j = json::parse(jsonform::toJSON(*ByName(name)));
    EXPECT_TRUE(j["params"].is_null());
    EXPECT_TRUE(j["writes"].is_array());
    EXPECT_EQ(j["examples"].size(), 1u);
    // A flag that is off is left out of the JSON, not written as false.
    EXPECT_FALSE(j.contains("asks"));
  }
  // The contrast to the ops above: with a param, params is a list, and the default is a plain JSON
  // string.
  auto restart = json::parse(jsonform::toJSON(*ByName("host.restart")));
  EXPECT_EQ(restart["params"][0]["default"], "idle");
}

TEST(AppOps, ValidateRequiredFieldsAndWords) {
  struct Case {
    std::string op;
    json args;
    std::string field;  // empty: valid
  };
  // A path of two spaces counts as missing, and an object param given a string is refused under
  // its own name.
  const std::vector<Case> cases{
      {"project.list", json::object(), ""},
      {"project.open", json::object(), "path"},
      {"project.open", {{"path", "  "}}, "path"},
      {"project.close", json::object(), ""},
      {"agent.ask", {{"project", "Trailer"}}, "prompt"},
      {"agent.ask", {{"prompt", "x"}, {"effort", "max"}}, ""},
      {"agent.ask", {{"prompt", "x"}, {"effort", "extreme"}}, "effort"},
      {"agent.runs", json::object(), ""},
      {"agent.runs", {{"state", "waiting"}}, ""},
      {"agent.runs", {{"state", "paused"}}, "state"},
      {"agent.cancel", json::object(), "run"},
      {"agent.answer", {{"project", "Trailer"}}, "run"},
      {"agent.answer", {{"run", "r1"}, {"answers", "yes"}}, "answers"},
      {"host.status", json::object(), ""},
      {"host.restart", json::object(), ""},
      {"host.restart", {{"when", "later"}}, "when"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op + " " + c.args.dump());
    Args args = c.args.get<Args>();
    auto bad = ByName(c.op)->Validate(args);
    if (c.field.empty()) {
      // The message after << is evaluated only when the check fails, which is when bad holds
      // something, so the dereference is valid.
      EXPECT_FALSE(bad) << bad->text();
    } else {
      // Stops before the next line would dereference an empty result.
      ASSERT_TRUE(bad);
      EXPECT_EQ(bad->Field, c.field);
    }
  }
}

}  // namespace
}  // namespace tulvo::registry
