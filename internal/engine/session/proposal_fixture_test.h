// A project with one two-clip timeline for the proposal tests, and the
// commands they build proposals from.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/engine/session/engine_fixture_test.h"

namespace tulvo::engine::testing {

// Builds single edit commands and gives each test its own engine over a temporary folder, holding
// one timeline of two clips. Tests open a proposal with begin or add a batch with propose, using
// the clip ids that SetUp read back.
inline Op moveOp(const std::string& clip, int64_t at) {
  Op o;
  o.op = "move";
  o.clip = clip;
  o.at = at;
  return o;
}

inline Op deleteOp(const std::string& clip) {
  Op o;
  o.op = "delete";
  o.clip = clip;
  return o;
}

inline Op markerOp(int64_t at, const std::string& name) {
  Op o;
  o.op = "marker";
  o.at = at;
  o.name = name;
  return o;
}

inline Op lockOp(const std::string& track) {
  Op o;
  o.op = "track_set";
  o.track = track;
  o.lock = true;
  return o;
}

inline std::vector<Event> drain(Queue& q) {
  std::vector<Event> out;
  while (auto e = q.TryNext()) out.push_back(*e);
  return out;
}

class ProposalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    e = openIn(dir.path);
    ASSERT_TRUE(e);
    auto t = e->NewTimeline("Cut", "");
    ASSERT_TRUE(t);
    tl = (*t)->id;
    applyOK(*e, tl, requestOf({insertOp(0, 50), insertOp(50, 50, 50)}));
    const auto cur = e->Get(tl)->timeline;
    first = cur->clips[0].id;
    second = cur->clips[1].id;
  }

  void reopen() {
    // The old engine must be gone before the next opens the folder; assignment alone would build
    // the new one first.
    e.reset();
    e = openIn(dir.path);
    ASSERT_TRUE(e);
  }

  Proposal begin(std::vector<Op> ops, bool draft = false, const std::string& label = "Agent") {
    auto p = e->Begin(tl, label, "agent", "r1", std::move(ops), draft, "");
    EXPECT_TRUE(p) << (p ? "" : p.error().message());
    // EXPECT_TRUE lets the test run on, so a failure yields an empty proposal rather than reading
    // a missing value.
    return p ? *p : Proposal{};
  }

  // Commands that don't fit still pass the check here: ProposalTable::propose reports them in
  // result.status.
  Proposed propose(const std::string& id, std::vector<Op> ops, const std::string& label = "") {
    ProposeRequest req;
    req.proposal = id;
    req.by = "agent";
    req.label = label;
    req.ops = std::move(ops);
    auto got = e->Propose(tl, std::move(req));
    EXPECT_TRUE(got);
    return got ? *got : Proposed{};
  }

  // Declared before the engine, so it is destroyed after it.
  TempDir dir;
  std::unique_ptr<Engine> e;
  std::string tl, first, second;
};

}  // namespace tulvo::engine::testing
