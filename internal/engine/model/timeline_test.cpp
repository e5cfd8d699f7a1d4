/*
 * Checks the timeline's lookups, length, link groups, id counter, cloning and settings on small
 * timelines built in memory. The helpers make clips and tracks with just the fields these
 * functions read, and most tests start from the same three tracks, V1, V2 and A1 from bottom to
 * top. Clips are changed through edit, the list's way to write a single clip.
 */
#include "internal/engine/model/timeline.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tulvo::engine {
namespace {

using ::testing::ElementsAre;

Clip clipOn(std::string id, std::string track, int64_t at, int64_t len) {
  Clip c;
  c.id = std::move(id);
  c.track = std::move(track);
  c.src = "s1";
  c.at = at;
  c.len = len;
  return c;
}

Track trackOf(std::string id, std::string kind) {
  Track t;
  t.id = id;
  t.name = id;
  t.kind = std::move(kind);
  return t;
}

Timeline withTracks() {
  Timeline t;
  t.tracks = {trackOf("V1", "video"), trackOf("V2", "video"), trackOf("A1", "audio")};
  return t;
}

// Copies the ids in the order given, so a test can check the order of a group as well as its
// members.
std::vector<std::string> ids(const std::vector<Clip*>& clips) {
  std::vector<std::string> out;
  for (const Clip* c : clips) out.push_back(c->id);
  return out;
}

TEST(Timeline, LookupsReferToTheTimeline) {
  Timeline t = withTracks();
  // The id c2 is there twice on purpose, to show which one a lookup picks.
  t.clips = {clipOn("c1", "V1", 0, 10), clipOn("c2", "V1", 10, 5), clipOn("c2", "V2", 0, 1)};
  Clip* c = clip(t, "c2");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->track, "V1");  // the first with the id
  // Writing through the pointer must show in the list, which proves the lookup gave the timeline's
  // own clip and not a copy.
  c->len = 7;
  EXPECT_EQ(t.clips[1].len, 7);
  EXPECT_EQ(clip(t, "c9"), nullptr);

  track(t, "A1")->mute = true;
  EXPECT_TRUE(t.tracks[2].mute);
  EXPECT_EQ(track(t, "V3"), nullptr);
}

TEST(Timeline, LengthIsTheLastEnd) {
  Timeline t = withTracks();
  EXPECT_EQ(Length(t), 0);
  // The latest end, 30 + 5, belongs to the clip in the middle of the list, so taking the last
  // clip's end would give 7.
  t.clips = {clipOn("c1", "V1", 0, 10), clipOn("c2", "V2", 30, 5), clipOn("c3", "A1", 4, 3)};
  // A disabled clip still counts towards the length.
  t.clips.edit(1).off = true;
  EXPECT_EQ(Length(t), 35);
}

TEST(Timeline, Linked) {
  Timeline t = withTracks();
  t.clips = {clipOn("c1", "V1", 0, 10), clipOn("c2", "V1", 10, 5), clipOn("c3", "A1", 0, 10),
             clipOn("c4", "A1", 10, 5), clipOn("c5", "V2", 0, 5)};
  t.clips.edit(0).link = t.clips.edit(2).link = "l1";
  t.clips.edit(1).link = t.clips.edit(3).link = "l2";
  // The group comes in clip order, so c1 is first although c3 was asked for.
  EXPECT_THAT(ids(linked(t, "c3")), ElementsAre("c1", "c3"));
  EXPECT_THAT(ids(linked(t, "c2")), ElementsAre("c2", "c4"));
  // c5 has an empty link and stands alone.
  EXPECT_THAT(ids(linked(t, "c5")), ElementsAre("c5"));
  EXPECT_TRUE(linked(t, "c9").empty());
}

TEST(Timeline, NewIDCountsOn) {
  Timeline t;
  t.next = 4;
  EXPECT_EQ(newID(t, "c"), "c5");
  // The counter is shared by all prefixes: after c5 comes m6, not m5.
  EXPECT_EQ(newID(t, "m"), "m6");
  EXPECT_EQ(t.next, 6);
}

TEST(Timeline, NewIDSkipsReservedIDs) {
  Timeline t;
  t.next = 4;
  t.mint = std::make_shared<Mint>();
  // The first call passes over the reserved c5 and gives c6. Number 7 goes to l7, and the next
  // call for a c passes over c8 and gives c9.
  t.mint->taken = {"c5", "c8"};
  EXPECT_EQ(newID(t, "c"), "c6");
  EXPECT_EQ(t.next, 6);
  // The id handed out is now reserved too, so another timeline sharing this mint won't get it.
  EXPECT_TRUE(t.mint->taken.contains("c6"));
  EXPECT_EQ(newID(t, "l"), "l7");  // only the same id is reserved
  EXPECT_EQ(newID(t, "c"), "c9");
  EXPECT_EQ(t.next, 9);
}

TEST(Timeline, TopAtTakesTheHighestPlainPicture) {
  Timeline t = withTracks();
  t.clips = {clipOn("c1", "V1", 0, 20), clipOn("c2", "V2", 0, 5), clipOn("c3", "V2", 10, 5),
             clipOn("c4", "A1", 0, 20)};
  // c2 becomes a title without a source, lying on V2 over the first 5 frames of c1.
  t.clips.edit(1).title.emplace();
  t.clips.edit(1).src = "";

  auto top = [&](int64_t f) {
    const Clip* c = TopAt(t, f);
    return c ? c->id : "";
  };
  EXPECT_EQ(top(2), "c1");   // a title over it does not count
  EXPECT_EQ(top(12), "c3");  // a picture clip on V2 does
  EXPECT_EQ(top(15), "c1");  // the end of c3 is not under it
  EXPECT_EQ(top(20), "");
  EXPECT_EQ(top(-1), "");

  // From here on c3 is ruled out in one way at a time, each undone before the next, and frame 12
  // has to fall through to c1 on V1 each time.
  t.tracks[1].off = true;
  EXPECT_EQ(top(12), "c1");
  t.tracks[1].off = false;
  t.clips.edit(2).off = true;
  EXPECT_EQ(top(12), "c1");
  t.clips.edit(2).off = false;
  t.clips.edit(2).adjustment = true;
  EXPECT_EQ(top(12), "c1");
  t.clips.edit(2).adjustment = false;
  t.clips.edit(2).motion.emplace();
  EXPECT_EQ(top(12), "c1");
}

TEST(Timeline, CloneIsDeepButSharesTheReservation) {
  Timeline t = withTracks();
  t.mint = std::make_shared<Mint>();
  Clip c = clipOn("c1", "V1", 0, 10);
  // Fills values at several depths, an optional inside an optional, a map of lists and nested JSON
  // among them, since a copy that shared any of these would pass a check of the plain fields.
  c.grade.emplace().exposure = 1;
  c.grade->curves.emplace().m = {{0, 0}, {1, 1}};
  c.layer.emplace().scale = 2;
  c.anim["scale"] = {Key{0, 1, ""}};
  c.motion.emplace().params["p"] = nlohmann::json{{"nested", {1, 2}}};
  t.clips = {c};
  t.parent = Parent{"tl1", 3};

  Timeline copy = Clone(t);
  // The pointer itself must be equal: with separate reservations the clone and the original could
  // hand out the same id.
  EXPECT_EQ(copy.mint, t.mint);
  // edit gives the copy its own record of the clip, which is what keeps the writes below out of
  // the original.
  Clip& cc = copy.clips.edit(0);
  cc.grade->exposure = -1;
  cc.grade->curves->m.clear();
  cc.layer->scale = 3;
  cc.anim["scale"][0].v = 5;
  cc.motion->params["p"]["nested"][0] = 9;
  copy.parent->rev = 4;
  // Tracks are copied by value, so they can be written without edit.
  copy.tracks[0].fx.emplace_back().kind = "eq";

  const Clip& o = t.clips[0];
  EXPECT_EQ(o.grade->exposure, 1);
  EXPECT_EQ(o.grade->curves->m.size(), 2u);
  EXPECT_EQ(o.layer->scale, 2);
  EXPECT_EQ(o.anim.at("scale")[0].v, 1);
  EXPECT_EQ(o.motion->params.at("p")["nested"][0], 1);
  EXPECT_EQ(t.parent->rev, 3);
  EXPECT_TRUE(t.tracks[0].fx.empty());
}

TEST(Timeline, CloneMotion) {
  // A clip without motion has an empty value, and cloning keeps it empty.
  EXPECT_FALSE(CloneMotion({}).has_value());
  jsonform::Indirect<Motion> m(Motion{});
  m->name = "intro";
  m->params["colors"] = nlohmann::json::array({"#ffffff"});
  m->keys["size"] = {Key{0, 1, "in"}};
  m->inputs["logo"] = "c3";
  auto copy = CloneMotion(m);
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(*copy, *m);
  // Changes the copy after the equality check, once in the JSON and once in the keys, to show that
  // neither is shared.
  copy->params["colors"].push_back("#000000");
  copy->keys["size"].clear();
  EXPECT_EQ(m->params.at("colors").size(), 1u);
  EXPECT_EQ(m->keys.at("size").size(), 1u);
}

TEST(Timeline, Level) {
  struct Case {
    const char* autonomy;
    const char* access;
    const char* want;
  };
  // A known autonomy word wins over the access word. Without one, "allow" gives "all" and anything
  // else "edit"; "ALL" isn't known, because case matters.
  const Case cases[] = {{"plan", "allow", "plan"}, {"edit", "allow", "edit"}, {"all", "", "all"},
                        {"", "allow", "all"},      {"", "ask", "edit"},       {"", "", "edit"},
                        {"ALL", "ask", "edit"}};
  for (const Case& c : cases) {
    Project p;
    p.autonomy = c.autonomy;
    p.agent_access = c.access;
    EXPECT_EQ(Level(p), c.want) << c.autonomy << "/" << c.access;
  }
}

TEST(Timeline, SettingsFillDefaults) {
  Project p;
  p.name = "Trip";
  p.w = 1920;
  p.h = 1080;
  p.fps = 29.97;
  // Only the access word is set, and both agent_access and autonomy in the result follow from it.
  p.agent_access = "allow";
  EXPECT_EQ(Settings(p), nlohmann::json::parse(R"({
    "name": "Trip", "width": 1920, "height": 1080, "fps": 29.97, "proxy": 1280,
    "colour_space": "rec709", "working": "rec709", "engine": "gpu", "ask_me": "unsure",
    "agent_access": "allow", "autonomy": "all", "recording_names": "hide",
    "recording_hide": [], "recording_with": "Agent"})"));
}

TEST(Timeline, SettingsKeepWhatIsSet) {
  Project p;
  p.proxy = 960;
  p.autonomy = "plan";
  // Set against autonomy "plan" on purpose: the level decides, so the result below says "ask".
  p.agent_access = "allow";
  p.colour_space = "rec2100_pq";
  p.working = "acescct";
  p.engine = "cpu";
  p.ask_me = "never";
  p.recording_names = "show";
  p.recording_hide = {"Ada"};
  p.recording_with = "Helper";
  const nlohmann::json s = Settings(p);
  // Guards the number of settings, so a key added to or dropped from Settings shows up here even
  // though the checks below read keys one by one.
  EXPECT_EQ(s.size(), 14u);
  EXPECT_EQ(s["proxy"], 960);
  EXPECT_EQ(s["autonomy"], "plan");
  EXPECT_EQ(s["agent_access"], "ask");
  EXPECT_EQ(s["colour_space"], "rec2100_pq");
  EXPECT_EQ(s["working"], "acescct");
  EXPECT_EQ(s["engine"], "cpu");
  EXPECT_EQ(s["ask_me"], "never");
  EXPECT_EQ(s["recording_names"], "show");
  EXPECT_EQ(s["recording_hide"], nlohmann::json::array({"Ada"}));
  EXPECT_EQ(s["recording_with"], "Helper");
}

}  // namespace
}  // namespace tulvo::engine
