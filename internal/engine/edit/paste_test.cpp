#include "internal/engine/edit/paste.h"

#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/edit_fixture_test.h"
#include "internal/engine/edit/structure_fixture_test.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/layout_test.h"
#include "internal/engine/model/timeline.h"

namespace tulvo::engine {
namespace {

using namespace testing;
using ::testing::ElementsAre;

const Sources& sources() {
  static const Sources s = tableOf({sourceOf("s1", 1000), sourceOf("s2", 500)});
  return s;
}

// V1 and A1: the linked pair c1/c2 over [0, 200); V2 holds c3 over [0, 300).
Timeline cut() {
  Timeline t = timelineOf({trackOf("V1"), trackOf("V2"), trackOf("A1"), trackOf("A2")},
                          {clipOn("c1", "V1", 0, 200), clipOn("c2", "A1", 0, 200),
                           clipOn("c3", "V2", 0, 300, 0, "s2")});
  t.clips.edit(0).link = t.clips.edit(1).link = "l1";
  return t;
}

Op pasteOf(std::vector<Clip> items, int64_t at) {
  Op op;
  op.op = "paste";
  op.items = std::move(items);
  op.at = at;
  return op;
}

std::vector<std::string> trackIds(const Timeline& t) {
  std::vector<std::string> out;
  for (const Track& tr : t.tracks) out.push_back(tr.id + ":" + tr.kind + ":" + tr.name);
  return out;
}

TEST(Paste, LaysLinkedCopiesOverWhatIsThereWithNewIdsAndOneNewLink) {
  const Timeline t = cut();
  // Copies of the pair, 30 frames long, from frame 50 of the source.
  Clip pic = clipOn("c1", "V1", 0, 30, 50), snd = clipOn("c2", "A1", 0, 30, 50);
  pic.link = snd.link = "l1";
  pic.media = "v1";
  pic.fade_in = 4;
  Timeline out = appliedOn(sources(), t, pasteOf({pic, snd}, 100));

  EXPECT_EQ(layout(out, "V1"), "c1[0,100)@0 c107[100,130)@50 c103[130,200)@130");
  EXPECT_EQ(layout(out, "A1"), "c2[0,100)@0 c109[100,130)@50 c106[130,200)@130");
  EXPECT_EQ(layout(out, "V2"), "c3[0,300)@0");
  // One new link for the copies, apart from the originals and from the
  // right-hand pieces the paste cut off them.
  EXPECT_EQ(clip(out, "c107")->link, "l108");
  EXPECT_EQ(clip(out, "c109")->link, "l108");
  EXPECT_EQ(clip(out, "c1")->link, "l1");
  EXPECT_EQ(clip(out, "c2")->link, "l1");
  EXPECT_EQ(clip(out, "c103")->link, "l104");
  EXPECT_EQ(clip(out, "c106")->link, "l104");
  // Everything else comes with the copy.
  EXPECT_EQ(clip(out, "c107")->media, "v1");
  EXPECT_EQ(clip(out, "c107")->fade_in, 4);
  EXPECT_EQ(out.next, 109);
}

TEST(Paste, AddsTheTracksItNamesAtTheEnd) {
  Clip snd = clipOn("x1", "A3", 0, 10), pic = clipOn("x2", "V5", 0, 10);
  Timeline out = appliedOn(sources(), cut(), pasteOf({snd, pic}, 400));
  EXPECT_THAT(trackIds(out), ElementsAre("V1:video:V1", "V2:video:V2", "A1:audio:A1", "A2:audio:A2",
                                         "A3:audio:", "V5:video:"));
  EXPECT_EQ(layout(out, "A3"), "c101[400,410)@0");
  EXPECT_EQ(layout(out, "V5"), "c102[400,410)@0");
}

TEST(Paste, RefusesItemsItCannotLay) {
  struct Case {
    const char* name;
    Clip item;
    int64_t at;
    bool lockV1;
    const char* msg;
  };
  Clip early = clipOn("x", "V1", -20, 10);
  const Case cases[] = {
      {"no length", clipOn("x", "V1", 0, 0), 0, false, "a pasted clip needs a length"},
      {"no source", clipOn("x", "V1", 0, 10, 0, "gone"), 0, false, "no source gone"},
      {"before the start", early, 10, false, "a pasted clip would start before the timeline"},
      {"locked", clipOn("x", "V1", 0, 10), 0, true, "track V1 is locked"},
      {"no track", clipOn("x", "", 0, 10), 0, false, "a pasted clip needs a track"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Timeline t = cut();
    track(t, "V1")->lock = c.lockV1;
    // A good item first: a refusal of a later one drops the whole paste.
    EditError e = refusedOn(sources(), t, pasteOf({clipOn("ok", "V2", 0, 10), c.item}, c.at));
    EXPECT_EQ(e.Msg, c.msg);
  }

  // The same early item lands on frame 0 from a later paste point; a title
  // needs no source.
  Timeline out = appliedOn(sources(), cut(), pasteOf({early, titleOn("t", "V2", 0, 5)}, 20));
  EXPECT_EQ(layout(out, "V1"), "c105[0,10)@0 c101[10,200)@10");
  EXPECT_TRUE(IsTitle(*clip(out, "c106")));
}

TEST(Paste, ItemsNeverCutEachOther) {
  // Overlapping items on one track both land, so the rules refuse them.
  EditError e = refusedOn(sources(), cut(),
                          pasteOf({clipOn("x", "V2", 0, 20), clipOn("y", "V2", 10, 20)}, 500));
  EXPECT_EQ(e.Msg, "engine: clips s1 on V2 and s1 on V2 overlap on V2");
}

TEST(Paste, APastedCompositionDrawsFromThePastedCopies) {
  Clip bg = clipOn("c7", "V1", 0, 50);
  Clip comp = clipOn("c8", "V2", 0, 50, 0, "");
  Motion& m = comp.motion.emplace();
  m.name = "split";
  m.inputs = {{"left", "c7"}, {"right", "c3"}, {"media", "media:s1"}};
  comp.filter = "movie=a.mp4";
  Timeline out = appliedOn(sources(), cut(), pasteOf({bg, comp}, 600));

  const Clip& copy = *clip(out, "c102");
  // An input naming a clip that was not pasted keeps its value.
  const std::map<std::string, std::string> inputs{
      {"left", "c101"}, {"right", "c3"}, {"media", "media:s1"}};
  EXPECT_EQ(copy.motion->inputs, inputs);
  // A picture filter the allow-list refuses does not come along.
  EXPECT_EQ(copy.filter, "");
  EXPECT_THAT(copy.filter_refused, ::testing::HasSubstr("movie"));
}

}  // namespace
}  // namespace tulvo::engine
