// Running one command of a test on a timeline: its result, or its refusal.
#pragma once

#include <gtest/gtest.h>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/edit_fixture_test.h"

namespace tulvo::engine::testing {

inline Timeline appliedOn(const Sources& sources, const Timeline& t, const Op& op) {
  Applied r = Apply(sources, t, {op});
  EXPECT_TRUE(r.ok()) << op.op << ": " << r.error().message();
  return r.ok() ? r.timeline() : t;
}

// The refusal's sentence; empty when the command passed.
inline EditError refusedOn(const Sources& sources, const Timeline& t, const Op& op) {
  Applied r = Apply(sources, t, {op});
  EXPECT_FALSE(r.ok()) << op.op << " passed";
  if (r.ok()) return {};
  EXPECT_EQ(r.error().Index, 0);
  EXPECT_EQ(r.error().Op, op.op);
  return r.error();
}

}  // namespace tulvo::engine::testing
