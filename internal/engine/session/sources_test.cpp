// Adding sources to bins, taking them out and putting them back: the lists
// of the project record, its file, its event, and the records read before.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/engine/session/engine.h"
#include "internal/engine/session/engine_fixture_test.h"
#include "internal/engine/session/sources_fixture_test.h"

namespace tulvo::engine {
namespace {

using namespace testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

Source named(std::string id, std::string name) {
  Source s = projectOf().sources[0];
  s.id = std::move(id);
  s.name = std::move(name);
  return s;
}

TEST(Sources, AddSourcesReplacesInPlaceAndListsOnlyNewOnesOnce) {
  Binned o;
  const auto before = o.e->Project();
  const Sources beforeSrc = o.e->Src();

  // The given bin's own list and name are not used for a bin that exists.
  o.e->AddSources(Bin{.id = "b1", .name = "Renamed", .sources = {"zz"}},
                  {named("s2", "broll, graded"), named("s4", "first"), named("s4", "second")});
  auto p = o.e->Project();
  EXPECT_THAT(idsOf(p->sources), ElementsAre("s1", "s2", "s3", "s4"));
  EXPECT_EQ(p->sources[1].name, "broll, graded");
  EXPECT_EQ(p->sources[3].name, "second");
  EXPECT_EQ(p->bins[0].name, "Footage");
  EXPECT_THAT(p->bins[0].sources, ElementsAre("s1", "s2", "s4"));
  EXPECT_EQ(o.e->Src().find("s2")->name, "broll, graded");
  EXPECT_EQ(o.e->Src().find("s4")->name, "second");
  EXPECT_THAT(o.events(), ElementsAre("project"));
  EXPECT_THAT(idsOf(onDisk(o.d.path).sources), ElementsAre("s1", "s2", "s3", "s4"));
  // What was read before is whole and unchanged.
  EXPECT_THAT(idsOf(before->sources), ElementsAre("s1", "s2", "s3"));
  EXPECT_EQ(before->sources[1].name, "broll");
  EXPECT_EQ(beforeSrc.find("s4"), nullptr);

  // A replaced source is not listed in a bin that lacks it; a new bin goes
  // at the end with its name.
  o.e->AddSources(Bin{.id = "b2"}, {named("s2", "again")});
  o.e->AddSources(Bin{.id = "b9", .name = "Imports"}, {named("s5", "new")});
  p = o.e->Project();
  EXPECT_THAT(p->bins[1].sources, ElementsAre("s3", "s1"));
  ASSERT_EQ(p->bins.size(), 3u);
  EXPECT_EQ(p->bins[2].name, "Imports");
  EXPECT_THAT(p->bins[2].sources, ElementsAre("s5"));
}

TEST(Sources, RemoveSourcesIsRefusedWhileAClipUsesThemAndKeepsEmptyBins) {
  Binned o;
  ASSERT_TRUE(o.e->NewTimeline("One", ""));
  ASSERT_TRUE(o.e->NewTimeline("Two", ""));
  applyOK(*o.e, "tl2", requestOf({insertOp(0, 20, 0, "s3")}));
  applyOK(*o.e, "tl1", requestOf({insertOp(0, 20, 0, "s3")}));
  (void)o.events();
  const auto before = o.e->Project();

  auto st = o.e->RemoveSources({"s2", "s3"});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "s3 is used in One")
      << "the first timeline in the project's order";
  EXPECT_EQ(o.e->Project(), before);
  EXPECT_THAT(o.events(), IsEmpty());

  ASSERT_TRUE(o.e->RemoveSources({"s9"}));
  EXPECT_EQ(*o.e->Project(), *before) << "an unknown id changes nothing";
  EXPECT_THAT(o.events(), ElementsAre("project")) << "but the file is written and announced";

  ASSERT_TRUE(o.e->RemoveSources({"s1", "s2", "s9"}));
  auto p = o.e->Project();
  EXPECT_THAT(idsOf(p->sources), ElementsAre("s3"));
  EXPECT_THAT(p->bins[0].sources, IsEmpty()) << "an emptied bin stays";
  EXPECT_THAT(p->bins[1].sources, ElementsAre("s3"));
  EXPECT_EQ(o.e->Src().size(), 1u);
  EXPECT_THAT(idsOf(onDisk(o.d.path).sources), ElementsAre("s3"));
  EXPECT_THAT(idsOf(before->sources), ElementsAre("s1", "s2", "s3"));
}

TEST(Sources, RestoreSourcesPutsBackAtTheEndsOfTheirLists) {
  Binned o;
  ASSERT_TRUE(o.e->RemoveSources({"s1", "s3"}));
  (void)o.events();

  ASSERT_TRUE(o.e->RestoreSources({"s3", "s1", "s3"}));
  auto p = o.e->Project();
  EXPECT_THAT(idsOf(p->sources), ElementsAre("s2", "s3", "s1"));
  EXPECT_THAT(p->bins[0].sources, ElementsAre("s2", "s1"));
  EXPECT_THAT(p->bins[1].sources, ElementsAre("s3", "s1"));
  EXPECT_EQ(o.e->Src().find("s1")->name, "interview");
  EXPECT_THAT(o.events(), ElementsAre("project"));

  // Present already: nothing to do and no error; nothing kept: an error.
  ASSERT_TRUE(o.e->RestoreSources({"s1", "s9"}));
  EXPECT_EQ(o.e->Project(), p);
  EXPECT_THAT(o.events(), IsEmpty());
}

TEST(Sources, WhatWasTakenOutIsForgottenWithTheEngine) {
  Binned o;
  ASSERT_TRUE(o.e->RemoveSources({"s3"}));
  EXPECT_EQ(o.e->RestoreSources({"s9"}).error().message(), "there is nothing of those to put back");
  o.e.reset();
  auto again = openIn(o.d.path, *ReadProject(o.d.path));
  auto st = again->RestoreSources({"s3"});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "there is nothing of those to put back");

  // The caller that kept them hands them back with their bins; a bin gone
  // is passed over, and a source present already too.
  Source kept = named("s3", "song");
  ASSERT_TRUE(again->ReturnSources({kept, named("s1", "other")}, {{"s3", {"b9", "b1"}}}));
  auto p = again->Project();
  EXPECT_THAT(idsOf(p->sources), ElementsAre("s1", "s2", "s3"));
  EXPECT_EQ(p->sources[0].name, "interview");
  EXPECT_THAT(p->bins[0].sources, ElementsAre("s1", "s2", "s3"));
  EXPECT_THAT(p->bins[1].sources, ElementsAre("s1"));
}

TEST(Sources, ReturnSourcesPrefersWhatTheEngineKept) {
  Binned o;
  ASSERT_TRUE(o.e->RemoveSources({"s3"}));
  ASSERT_TRUE(o.e->ReturnSources({named("s3", "stale copy")}, {}));
  auto p = o.e->Project();
  EXPECT_EQ(p->sources.back().name, "song");
  EXPECT_THAT(p->bins[1].sources, ElementsAre("s1", "s3")) << "with the bins it was taken from";
  EXPECT_TRUE(o.e->ReturnSources({}, {}));
}

TEST(Sources, BinsOfListsEachSourcesBinsInBinOrder) {
  Binned o;
  EXPECT_THAT(
      o.e->BinsOf({"s1", "s3", "s9"}),
      UnorderedElementsAre(Pair("s1", ElementsAre("b1", "b2")), Pair("s3", ElementsAre("b2"))));
}

}  // namespace
}  // namespace tulvo::engine
