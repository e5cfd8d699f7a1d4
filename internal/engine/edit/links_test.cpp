/*
 * Tests the link, unlink and restore commands on a timeline of three linked clips and one alone.
 * The link test compares the link ids of all clips, named or not. The main restore test compares
 * the whole clip, so any field wrongly kept or wrongly taken shows up.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "internal/engine/edit/structure_fixture_test.h"
#include "internal/engine/model/timeline.h"

namespace tulvo::engine {
namespace {

using namespace testing;

const Sources& sources() {
  static const Sources s = tableOf({sourceOf("s1", 1000)});
  return s;
}

// a, b and c linked as l1 on V1, A1 and A2 (A2 locked); d alone on V1.
Timeline three() {
  // a comes first in the list; the restore test below reaches it as clip 0.
  std::vector<Clip> clips{clipOn("a", "V1", 0, 50), clipOn("d", "V1", 60, 20),
                          clipOn("b", "A1", 0, 50), clipOn("c", "A2", 0, 50)};
  for (Clip& c : clips)
    if (c.id != "d") c.link = "l1";
  return timelineOf({trackOf("V1"), trackOf("A1"), trackOf("A2", true)}, clips);
}

std::map<std::string, std::string> links(const Timeline& t) {
  std::map<std::string, std::string> out;
  for (const Clip& c : t.clips) out[c.id] = c.link;
  return out;
}

TEST(Link, ChangesOnlyTheNamedClips) {
  struct Case {
    const char* what;
    Op op;
    std::map<std::string, std::string> want;
  };
  // Linking d and c takes c out of l1 without touching a and b, and works although c's track A2 is
  // locked. l101 is the new id expected on this timeline, and both clips must carry it.
  const Case cases[] = {
      {"link mints one id, locks not looked at",
       {.op = "link", .clips = {"d", "c"}},
       {{"a", "l1"}, {"b", "l1"}, {"c", "l101"}, {"d", "l101"}}},
      {"unlink of one of three leaves two linked",
       {.op = "unlink", .clips = {"b"}},
       {{"a", "l1"}, {"b", ""}, {"c", "l1"}, {"d", ""}}},
      {"unlink of a clip without a link",
       {.op = "unlink", .clips = {"d", "c"}},
       {{"a", "l1"}, {"b", "l1"}, {"c", ""}, {"d", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(links(appliedOn(sources(), three(), c.op)), c.want);
  }
}

TEST(Link, Refusals) {
  struct Case {
    Op op;
    const char* msg;
  };
  const Case cases[] = {
      {{.op = "link"}, "no clips named"},
      {{.op = "unlink"}, "no clips named"},
      {{.op = "link", .clips = {"a"}}, "link needs two clips or more"},
      {{.op = "link", .clips = {"a", "zz"}}, "no clip zz"},
      {{.op = "unlink", .clips = {"zz"}}, "no clip zz"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusedOn(sources(), three(), c.op).Msg, c.msg) << c.op.op;
}

TEST(Restore, KeepsThePlaceAndTakesTheLook) {
  Timeline t = three();
  // In point and media are set so that keeping them can be told from taking those of whole; the
  // gain is there to be lost.
  t.clips.edit(0).in = 30;
  t.clips.edit(0).media = "v1";
  t.clips.edit(0).gain = -3;
  // Differs from a in id, track, source, place, length, media and link, the fields restore must
  // leave alone.
  Clip whole = clipOn("zz", "A9", 500, 7, 900, "other");
  whole.media = "v9";
  whole.link = "l9";
  whole.fade_in = 5;
  whole.speed = 2;
  whole.anim["opacity"] = {Key{0, 0, ""}, Key{10, 1, ""}};
  whole.layer.emplace().scale = 0.5;
  const Timeline out = appliedOn(sources(), t, {.op = "restore", .clip = "a", .whole = whole});
  const Clip& got = out.clips[0];
  // Starts from whole and puts back the fields that stay with a, so everything else, speed and
  // fades included, is expected from whole.
  Clip want = whole;
  want.id = "a";
  want.track = "V1";
  want.src = "s1";
  want.media = "v1";
  want.at = 0;
  want.in = 30;
  want.len = 50;
  want.link = "l1";
  EXPECT_EQ(got, want) << "the gain of before is gone with the rest of the old look";
}

TEST(Restore, KeepsAnAllowedFilterAndEmptiesARefusedOne) {
  Clip whole = clipOn("x", "V1", 0, 50);
  whole.filter = "hflip";
  Timeline out = appliedOn(sources(), three(), {.op = "restore", .clip = "a", .whole = whole});
  EXPECT_EQ(clip(out, "a")->filter, "hflip");
  EXPECT_EQ(clip(out, "a")->filter_refused, "");

  // A refused filter does not fail the command: the clip is restored with an empty filter and the
  // reason in filter_refused.
  whole.filter = "movie=secret.mp4";
  out = appliedOn(sources(), three(), {.op = "restore", .clip = "a", .whole = whole});
  EXPECT_EQ(clip(out, "a")->filter, "");
  EXPECT_NE(clip(out, "a")->filter_refused, "") << "the refusal's text is kept";
}

TEST(Restore, Refusals) {
  Clip plain = clipOn("x", "V1", 0, 50);
  struct Case {
    Op op;
    const char* msg;
  };
  // An absent whole and an unknown clip id share one message.
  const Case cases[] = {
      {{.op = "restore", .clip = "a"}, "restore names a clip and whole"},
      {{.op = "restore", .clip = "zz", .whole = plain}, "restore names a clip and whole"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusedOn(sources(), three(), c.op).Msg, c.msg);
}

}  // namespace
}  // namespace tulvo::engine
