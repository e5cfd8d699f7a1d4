// The usage texts of the commands that list the kinds they take.
#include "internal/engine/edit/usage_docs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "internal/engine/edit/commands.h"
#include "internal/engine/model/vocab.h"

namespace tulvo::engine {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Looks a command's text up by its exact name. The name has to be in the table, because the search
// result is dereferenced directly. The reference points into the table and lives no longer than it
// does.
const std::string& docOf(std::string_view name) {
  const auto& ops = Ops();
  return std::find_if(ops.begin(), ops.end(), [&](const OpDoc& o) { return o.Name == name; })->Doc;
}

// Reads the text through the command table, so it also fails if the set row stops using it.
TEST(UsageDocs, SetDocListsEveryEffectKind) {
  const std::string& set = docOf("set");
  EXPECT_THAT(set, StartsWith("clip, then any of: media (swap the version), "));
  EXPECT_THAT(set, EndsWith("; on a title also look and style"));
  // Covers the join on both sides of the list, and the space between two literals at "keeps its
  // length".
  EXPECT_THAT(set, HasSubstr("[{\"kind\": \"glow\", \"amount\": 0.5}]; kinds: " + DocList(FXKinds) +
                             "); speed (1 real time, 0.5 half, 2 double, below 0 backwards: the "
                             "clip keeps its length"));
  // The check above builds its expectation with DocList itself, so this loop spells out the "kind
  // (doc)" form on its own.
  for (const KindDoc& k : FXKinds)
    EXPECT_THAT(set, HasSubstr(std::string(k.Kind) + " (" + std::string(k.Doc) + ")"));
  EXPECT_THAT(set, HasSubstr("soft_light, hard_light, add, difference, darken, lighten: how it"));
}

TEST(UsageDocs, MotionAndTransitionDocsEndWithTheirKinds) {
  EXPECT_EQ(docOf("motion"),
            "clip, kind, at?, len?, amount?, dir?: a named move written as keyframes on the clip "
            "from record frame at (default its start) for len frames: " +
                DocList(Motions));
  EXPECT_EQ(docOf("transition"),
            "clip, kind, len?, dir?, color?: a named cut into the clip from the one before it on "
            "its track, len frames across the cut (default 8): " +
                DocList(Transitions));
  EXPECT_THAT(docOf("transition"), HasSubstr("; dip (the picture dips to a color"));
}

}  // namespace
}  // namespace tulvo::engine
