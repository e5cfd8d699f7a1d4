/*
 * Runs whole builds against a project with real films and checks both the stored timeline and the
 * commands recorded in its history. Each build test fills an Xtimeline by hand, or reads one from
 * FCPXML, passes it to BuildTimeline and then looks at the returned Built. The history shows what
 * the result alone can't: that tracks, clips and settings land together, and in which order.
 * Expected frames are mostly worked out at 25 frames a second, so a second of media is 25 frames.
 */
#include "internal/server/exchange/build_timeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/interchange/fcpxml_read.h"
#include "internal/server/exchange/exchange_fixture_test.h"

namespace tulvo::exchange {
namespace {

using interchange::Xclip;
using interchange::Xtimeline;

// Reads commands back from the engine's history, so a test can tell a pair placed by one command
// from a pair placed by two and linked later.
struct Build : testing::Exchange {
  // The commands of the build's first step.
  std::vector<engine::Op> firstStep(const std::string& id) {
    auto h = eng()->History(id, 0);
    EXPECT_TRUE(h) << h.error().message();
    // The build labels its step "Read " plus the timeline's name, so the prefix finds it whatever
    // name a test gives. With no such step the list is empty, and the size checks in the tests
    // fail.
    for (const auto& step : h->steps)
      if (step.label.starts_with("Read ")) return step.ops;
    return {};
  }
  // Unlike firstStep, this gathers from every step of the history, so a command that landed in a
  // step of its own is counted too.
  std::vector<engine::Op> ops(const std::string& id, const std::string& op) {
    std::vector<engine::Op> out;
    auto h = eng()->History(id, 0);
    for (const auto& step : h->steps)
      for (const auto& o : step.ops)
        if (o.op == op) out.push_back(o);
    return out;
  }
};

// The place and length are in timeline frames but from is in seconds: 1 becomes in-point 25 at 25
// frames a second.
Xclip media(bool video, int64_t track, std::string name, int64_t at, int64_t len, double from = 0) {
  return {
      .Video = video, .Track = track, .Name = std::move(name), .From = from, .At = at, .Len = len};
}

TEST_F(Build, SettingsComeFromTheFileThenTheProjectThenTheDefaults) {
  struct Case {
    const char* what;
    Xtimeline x;
    double fps;
    int64_t w, h, start;
  };
  // Without a usable start the build takes the rate rounded to a whole number times 3600: 25 gives
  // 90000, and 29.97 gives 30 × 3600 = 108000. A given start is multiplied by the real rate:
  // 3600.5 × 25 = 90012.5, rounded to 90013. A width of 640 with no height fails the size check,
  // so both sides are replaced, not just the one left out.
  const std::vector<Case> cases = {
      {"the project's rate, an hour in", {}, 25, 1920, 1080, 90000},
      {"a start in seconds, halves away from zero",
       {.Fps = 25, .start = 3600.5, .hasStart = true},
       25,
       1920,
       1080,
       90013},
      {"odd sides rounded down", {.w = 1921, .h = 1081}, 25, 1920, 1080, 90000},
      {"a start not given", {.start = 10}, 25, 1920, 1080, 90000},
      {"a negative start", {.start = -1, .hasStart = true}, 25, 1920, 1080, 90000},
      {"29.97 starts at 108000", {.Fps = 29.97}, 29.97, 1920, 1080, 108000},
      {"one side alone takes the project's", {.w = 640}, 25, 1920, 1080, 90000},
  };
  for (const auto& c : cases) {
    Built b = BuildTimeline(p->View, eng(), c.x);
    ASSERT_FALSE(b.error) << c.what;
    EXPECT_EQ(b.timeline->fps, c.fps) << c.what;
    EXPECT_EQ(b.timeline->w, c.w) << c.what;
    EXPECT_EQ(b.timeline->h, c.h) << c.what;
    EXPECT_EQ(b.timeline->start, c.start) << c.what;
    // Even a timeline with no clips gets V1, V2, A1 and A2, pictures first, which puts A1 at index
    // 2.
    ASSERT_EQ(b.timeline->tracks.size(), 4u) << c.what;
    EXPECT_EQ(b.timeline->tracks[2].id, "A1");
    EXPECT_TRUE(b.notFound.empty());
  }

  // A project without a rate or a size: 24 frames a second, 1920 by 1080.
  auto record = server::testing::recordOf("p0", "Bare");
  // Zeros make the project's own values fail the build's checks, so the last fallbacks apply. The
  // start follows from the fallback rate: 24 × 3600 = 86400.
  record.fps = 0;
  record.w = 0;
  record.h = 0;
  server::testing::writeProject(tmp / "bare", record);
  auto bare = server::openProjectForce(h, tmp / "bare", false);
  ASSERT_TRUE(bare) << bare.error().message();
  Built b = BuildTimeline((*bare)->View, (*bare)->View.Engine(), {.Name = "Bare"});
  EXPECT_EQ(b.timeline->fps, 24);
  EXPECT_EQ(b.timeline->start, 86400);
  EXPECT_EQ(b.timeline->w, 1920);
  EXPECT_EQ(b.timeline->h, 1080);
}

TEST_F(Build, CompactingClosesTheGapsOfEachKindApart) {
  // Pictures use tracks 2 and 5, which become 1 and 2; the only sound track, 3, becomes 1. Both
  // clips on track 5 must move together, and the order of the clips stays as it was.
  Xtimeline x{.Clips = {media(true, 5, "a", 0, 1), media(true, 2, "b", 0, 1),
                        media(false, 3, "c", 0, 1), media(true, 5, "d", 9, 1)}};
  compactTracks(x);
  std::vector<int64_t> got;
  for (const auto& c : x.Clips) got.push_back(c.Track);
  EXPECT_EQ(got, (std::vector<int64_t>{2, 1, 1, 2}));
}

// Adds four sources: films of 50, 200 and 100 frames at 25 frames a second, and a still. Two films
// differ in name only by case and folder, so a name alone does not settle which is meant; their
// lengths do.
struct BuildOnFilms : Build {
  void SetUp() override {
    Build::SetUp();
    bring(
        {film("one/Take.mov", 2), film("two/take.mov", 8), film("a.mov", 4), film("still.png", 0)});
    ASSERT_EQ(eng()->Project()->sources.size(), 4u);
  }
};

TEST_F(BuildOnFilms, PicturesAndSoundArePlacedOnceEachAndLinked) {
  Xclip v = media(true, 1, "a.mov", 10, 50, 1);
  Xclip linked = media(false, 1, "a.mov", 10, 50, 1);
  // The flag lets the build fold this sound into the overwrite just before it, provided source,
  // place, length and in-point agree and that command has no sound yet. The stable sort keeps the
  // picture ahead of its sound, which the folding relies on.
  linked.linked = true;
  Xclip v2 = media(true, 2, "a.mov", 0, 20);
  Xclip a2 = media(false, 2, "a.mov", 0, 20);
  Xtimeline x{.Name = "Pair", .Fps = 25, .Clips = {v, linked, v2, a2}, .fromZero = true};
  Built b = BuildTimeline(p->View, eng(), x);
  ASSERT_FALSE(b.error) << b.error->message();
  EXPECT_EQ(b.missing, 0);
  const auto first = firstStep(b.timeline->id);
  ASSERT_EQ(first.size(), 4u) << "three placed, then the link, in one step";
  // Sorted by place: the unlinked pair at 0 first, one command each.
  EXPECT_EQ(first[0].v, "V2");
  EXPECT_EQ(first[0].a, "-");
  EXPECT_EQ(first[1].v, "-");
  EXPECT_EQ(first[1].a, "A2");
  EXPECT_EQ(first[2].v, "V1");
  EXPECT_EQ(first[2].a, "A1");
  EXPECT_EQ(first[2].in, 25);
  EXPECT_EQ(first[3].op, "link");
  const auto links = ops(b.timeline->id, "link");
  // The pair placed by one overwrite is already linked, and the build skips clips that carry a
  // link. Only the pair at 0, matched by source, place, in-point and length, needs a command.
  ASSERT_EQ(links.size(), 1u);
  const auto& t = *b.timeline;
  for (const auto& c : t.clips) EXPECT_FALSE(c.link.empty()) << c.id << " on " << c.track;
  EXPECT_EQ(t.clips.size(), 4u);
}

TEST_F(BuildOnFilms, NamesInAnyCaseFindTheSourceThatHoldsTheClip) {
  struct Case {
    const char* what;
    Xclip clip;
    int64_t missing;
    std::vector<std::string> notFound;
    std::string src;
  };
  Xclip tc = media(true, 1, "a.mov", 0, 25);
  tc.tc = 90025;  // 01:00:01:00 against the film's 01:00:00:00
  tc.tcNom = 25;
  Xclip past = media(true, 1, "a.mov", 0, 40, 90);
  Xclip longer = media(true, 1, "Take.mov", 0, 20, 1);
  longer.Path = tmp / "one/Take.mov";
  Xclip unheld = media(true, 1, "x", 0, 10);
  unheld.Path = file("loose/new.mov", "not yet in");
  // TAKE.MOV at 100 frames fits the 200-frame film but not the 50-frame one, while 40 frames fit
  // both, so neither is chosen. The still is found but has no sound: it counts as missing, yet its
  // name stays out of notFound, which lists only clips without a source. For a clip with a path,
  // the file's name is reported, not the clip's.
  const std::vector<Case> cases = {
      {"only the long one holds it", media(true, 1, "TAKE.MOV", 0, 100), 0, {}, "take"},
      {"both hold it", media(true, 1, "  TAKE  ", 0, 40), 1, {"  TAKE  "}, ""},
      {"nothing by that name", media(false, 1, "nothing.wav", 0, 10), 1, {"nothing.wav"}, ""},
      {"a still has no sound", media(false, 1, "still.png", 0, 10), 1, {}, ""},
      {"time code in-point", tc, 0, {}, "a"},
      {"an in-point past the end is pulled back", past, 0, {}, "a"},
      {"a path finds its source", longer, 0, {}, "Take"},
      {"a file no source holds", unheld, 1, {"new.mov"}, ""},
  };
  for (const auto& c : cases) {
    Built b = BuildTimeline(p->View, eng(),
                            {.Name = c.what, .Fps = 25, .Clips = {c.clip}, .fromZero = true});
    ASSERT_FALSE(b.error) << c.what;
    EXPECT_EQ(b.missing, c.missing) << c.what;
    EXPECT_EQ(b.notFound, c.notFound) << c.what;
    if (c.src.empty()) {
      EXPECT_EQ(b.timeline->clips.size(), 0u) << c.what;
      continue;
    }
    ASSERT_EQ(b.timeline->clips.size(), 1u) << c.what;
    EXPECT_EQ(b.timeline->clips[0].src, c.src) << c.what;
  }
  auto in = [&](const Xclip& c) {
    Built b =
        BuildTimeline(p->View, eng(), {.Name = "In", .Fps = 25, .Clips = {c}, .fromZero = true});
    // No real in-point is negative, so -1 makes a clip that was not placed fail the comparison.
    return b.timeline->clips.empty() ? int64_t(-1) : b.timeline->clips[0].in;
  };
  EXPECT_EQ(in(tc), 25);
  // 90 seconds would be frame 2250; the in-point is capped at the film's length less the clip's,
  // 100 - 40 = 60.
  EXPECT_EQ(in(past), 60);  // ends on the film's last frame
  Xclip whole = media(true, 1, "a.mov", 0, 100, 1);
  EXPECT_EQ(in(whole), 0);  // as long as the film: from its first frame
}

TEST_F(BuildOnFilms, TracksAreAddedFirstAndRefusedCommandsCountAsMissing) {
  Xclip high = media(true, 4, "a.mov", 0, 10);
  // Tracks count from 1, so V0 does not exist and the engine refuses the command. The build goes
  // on without it.
  Xclip nowhere = media(true, 0, "a.mov", 20, 10);
  Xclip sound = media(false, 1, "a.mov", 0, 10);
  Xtimeline x{.Name = "Tall",
              .Fps = 25,
              .Clips = {high, nowhere, sound},
              .keepTracks = true,
              .fromZero = true};
  Built b = BuildTimeline(p->View, eng(), x);
  ASSERT_FALSE(b.error) << b.error->message();
  const auto first = firstStep(b.timeline->id);
  // Two track_add commands for V3 and V4 must come before the overwrite that names V4, or that
  // clip would have no track to land on.
  ASSERT_GE(first.size(), 4u);
  EXPECT_EQ(first[0].op, "track_add");
  EXPECT_EQ(first[0].kind, "video");
  EXPECT_EQ(first[1].op, "track_add");
  EXPECT_EQ(first[1].kind, "video");
  EXPECT_EQ(first[2].op, "overwrite");
  EXPECT_EQ(b.missing, 1);
  EXPECT_EQ(int64_t(x.Clips.size()) - b.missing, 2);
  EXPECT_EQ(b.timeline->tracks.size(), 6u);
  EXPECT_EQ(b.timeline->clips.size(), 2u);
}

TEST_F(BuildOnFilms, SettingsLandInTheOneStepAndRefusalsAreCounted) {
  Xclip v = media(true, 1, "a.mov", 0, 50);
  // All layer values travel in one set command, so the unknown blend takes the opacity down with
  // it. The fade is a separate command and still lands.
  v.layer = engine::Layer{.opacity = 0.5, .blend = "no such blend", .scale = 1};
  v.fadeIn = 5;
  Xclip w = media(true, 1, "a.mov", 50, 30, 1);
  w.Dissolve = 10;
  w.speed = 2;
  Xtimeline x{.Name = "Set", .Fps = 25, .Clips = {v, w}, .fromZero = true};
  x.markers = {{.at = 5, .name = "Look", .color = "Blue"}, {.at = 9}};
  Built b = BuildTimeline(p->View, eng(), x);
  ASSERT_FALSE(b.error) << b.error->message();
  EXPECT_EQ(b.missing, 0);
  EXPECT_EQ(b.dropped, 2) << "the unknown blend and the marker with no words";
  // Names follow the order of the commands: the settings of the clips come before the markers.
  ASSERT_EQ(b.droppedNames.size(), 2u);
  EXPECT_TRUE(b.droppedNames[0].starts_with("the settings of a on V1: blend is one of"))
      << b.droppedNames[0];
  EXPECT_EQ(b.droppedNames[1], "the marker at frame 9: a marker needs a name or a note");
  const auto& t = *b.timeline;
  ASSERT_EQ(t.clips.size(), 2u);
  EXPECT_EQ(t.clips[0].fade_in, 5);
  EXPECT_EQ(t.clips[1].dissolve, 10);
  EXPECT_EQ(t.clips[1].speed, 2);
  ASSERT_EQ(t.markers.size(), 1u);
  EXPECT_EQ(t.markers[0].by, "import");
  auto h = eng()->History(t.id, 0);
  // Refused commands are found on a private copy first, so placing and settings still reach the
  // history as a single step that one undo takes back.
  ASSERT_EQ(h->steps.size(), 1u);
  EXPECT_EQ(h->steps[0].by, "import");
  EXPECT_EQ(h->steps[0].label, "Read Set");
  // The refused ones are left out of the step rather than failing it.
  for (const auto& op : h->steps[0].ops) EXPECT_NE(op.blend, "no such blend");
}

// A slow clip after a dissolve, cut near its media's start: the reader
// counts its start from the cut, where the builder moves its head, so it
// plays from the cut at the frame the file shows there.
TEST_F(BuildOnFilms, ASlowClipCutNearItsStartPlaysFromItsCut) {
  auto read = interchange::readFCPXML(R"(<fcpxml version="1.10"><resources>
  <format id="r1" frameDuration="1/25s" width="1920" height="1080"/>
  <asset id="r2" name="a.mov" start="3600s" hasVideo="1" src="file:///nowhere/a.mov"/>
</resources><library><project name="Slow"><sequence format="r1"><spine>
  <asset-clip ref="r2" offset="0s" start="3600s" duration="2s" name="one"/>
  <transition offset="26/25s" duration="24/25s"/>
  <asset-clip ref="r2" offset="26/25s" start="4/25s" duration="2s" name="two">
    <timeMap><timept time="0s" value="3600s"/><timept time="100s" value="3650s"/></timeMap>
  </asset-clip>
</spine></sequence></project></library></fcpxml>)");
  ASSERT_TRUE(read.ok()) << read.error().message();
  ASSERT_EQ(read->Clips.size(), 2u);
  Built b = BuildTimeline(p->View, eng(), *read);
  ASSERT_FALSE(b.error) << b.error->message();
  EXPECT_EQ(b.missing, 0);
  const auto& t = *b.timeline;
  ASSERT_EQ(t.clips.size(), 2u);
  // Picks the later clip by its place, so the test does not depend on the order in which the
  // engine keeps clips.
  const engine::Clip& two = t.clips[1].at > t.clips[0].at ? t.clips[1] : t.clips[0];
  // The cut lies 12 frames into the transition at 26, on media frame 8.
  EXPECT_EQ(two.at, 38);
  // The clip starts 4 frames into its own time and the cut comes 12 frames later, at 16; at half
  // speed that is media frame 8.
  EXPECT_EQ(two.in, 8);
  // The clip's end stays put while its head moves to the cut: 26 + 50 - 38 = 38.
  EXPECT_EQ(two.len, 38);
  EXPECT_EQ(two.speed, 0.5);
  EXPECT_EQ(two.dissolve, 24);
}

TEST_F(Build, ARestoredCompositionDrawsOnTheNewIdsOfItsInputs) {
  Xclip title{.Video = true, .Track = 1, .At = 0, .Len = 50, .title = "Over"};
  // The build pairs this old id with the id of the clip now placed on V1 at 0. Without the record,
  // the composition's "bg" input would have nothing to map to.
  title.whole = engine::Clip{.id = "old_title", .track = "V1", .len = 50};
  title.whole->title = engine::Title{.text = "Over"};
  engine::Motion m{.name = "intro"};
  Xclip comp{.Video = true, .Track = 2, .At = 0, .Len = 50, .motion = m};
  comp.whole = engine::Clip{.id = "old_comp", .track = "V2", .len = 50};
  // Set after the motion was copied into comp, so only the restore command carries inputs; those
  // found at the end must have come through it.
  m.inputs = {{"bg", "old_title"}, {"gone", "not_here"}, {"plate", "media:s1"}};
  comp.whole->motion = m;
  Built b = BuildTimeline(p->View, eng(), {.Name = "Comp", .Fps = 25, .Clips = {title, comp}});
  ASSERT_FALSE(b.error) << b.error->message();
  // An input whose clip is not in the file is erased before the restore is sent, so the engine has
  // no cause to refuse it.
  EXPECT_EQ(b.dropped, 0);
  const auto& t = *b.timeline;
  ASSERT_EQ(t.clips.size(), 2u);
  const engine::Clip& placedTitle = t.clips[0].title ? t.clips[0] : t.clips[1];
  const engine::Clip& placedComp = t.clips[0].motion ? t.clips[0] : t.clips[1];
  ASSERT_TRUE(placedComp.motion);
  // "bg" follows the title to its new id, "gone" disappears, and "plate" is kept as written
  // because its media: prefix names a source rather than a clip.
  EXPECT_EQ(placedComp.motion->inputs,
            (std::map<std::string, std::string>{{"bg", placedTitle.id}, {"plate", "media:s1"}}));
}

}  // namespace
}  // namespace tulvo::exchange
