/*
 * Checks timeline.reframe on a real project: the rows it reports, the timeline it makes and the
 * refusals it gives. ffmpeg draws the footage once, and the Reframe fixture opens a project whose
 * sources use it; Foreign adds a second project folder, into which tests write cuts and
 * compositions to be taken over. Tests go through run, which calls runOp, or call runReframe
 * directly where they set up the call themselves. The last test checks the naming functions alone
 * and needs no project.
 */
#include "internal/server/oprun/reframe.h"
#include "internal/server/oprun/reframe_foreign.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/engine/model/timeline.h"
#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/osproc/run.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/oprun/run.h"
#include "internal/server/oprun/runners.h"
#include "internal/server/projects/imports.h"
#include "internal/server/projects/made.h"
#include "internal/server/services.h"
#include "internal/testdir/program_dir.h"
#include "internal/testdir/testdir.h"

namespace tulvo::oprun {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string makeMedia(const fs::path& path, const std::string& graph) {
  // ffv1 is lossless, so the drawn picture reaches the analysis unchanged. The "file:" prefix
  // keeps ffmpeg from reading a colon in the path as a protocol.
  auto ran = osproc::CombinedOutput(std::stop_token(), osproc::ProbeTime, "ffmpeg",
                                    {"-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", graph,
                                     "-c:v", "ffv1", "file:" + path.string()});
  // A helper that returns a value cannot use ASSERT, so a failed run is noted with ffmpeg's output
  // and the path is returned all the same.
  EXPECT_TRUE(ran.status) << ran.output;
  return path.string();
}

// A red square 32 pixels wide over a still textured grey picture, 320 x 180
// at 25 frames a second for 4 s, its left edge at x (an FFmpeg expression).
std::string squareGraph(const std::string& x) {
  // Chroma 128 leaves the background grey, so the red square is the only colour. y=74 centres it
  // in height, (180 − 32) / 2. The colour source has no end of its own; shortest=1 stops the
  // overlay with the 4 s background.
  return "nullsrc=s=320x180:r=25:d=4,format=yuv444p,"
         "geq=lum='128+50*sin(X*X/900+Y/7)*cos(Y*Y/500+X/11)':cb=128:cr=128[bg];"
         "color=c=red:s=32x32:r=25[sq];[bg][sq]overlay=x='" +
         x + "':y=74:shortest=1";
}

// Footage made once for the whole program.
struct Footage {
  testdir::TempDir& dir = *testdir::ProgramTempDir("tulvo-reframe-footage");
  std::string right, moving, broken;
  Footage() {
    // Jiggles about a point right of the middle: its centre near x 0.27.
    right = makeMedia(dir / "right.mkv", squareGraph("230+10*sin(t*6)"));
    // Crosses the picture from left to right.
    moving = makeMedia(dir / "moving.mkv", squareGraph("20+t*60"));
    // The file exists but holds text, so reading a picture from it fails; that is a different case
    // from a source without a file.
    broken = dir / "broken.mkv";
    std::ofstream(broken) << "no picture in here";
  }
};

const Footage& footage() {
  // Made at the first call and not deleted, so all tests share one set and ffmpeg runs once per
  // clip of footage.
  static Footage* f = new Footage();
  return *f;
}

// 100 frames at 25 a second match the 4 s that squareGraph draws. An empty file gives a source
// without an original.
engine::Source sourceOf(const std::string& id, const std::string& file, int64_t w, int64_t h) {
  engine::Source s;
  s.id = s.name = id;
  s.frames = 100;
  s.fps = 25;
  s.w = w;
  s.h = h;
  s.original = file;
  s.media = {{"plate", "video", "", 0, file}};
  return s;
}

engine::Clip clipOf(const std::string& id, const std::string& track, const std::string& src,
                    int64_t at, int64_t len) {
  engine::Clip c;
  c.id = id;
  c.track = track;
  c.src = src;
  c.at = at;
  c.len = len;
  return c;
}

// The timeline gets no id here: the engine gives one in add, and Foreign::cut sets its own.
// Foreign::cut also passes 0 x 0 to leave the frame open.
engine::Timeline cutOf(std::vector<engine::Clip> clips, int64_t w = 1920, int64_t h = 1080) {
  engine::Timeline t;
  t.fps = 25;
  t.w = w;
  t.h = h;
  t.tracks = {{.id = "V1", .kind = "video", .name = "V1"},
              {.id = "A1", .kind = "audio", .name = "A1"}};
  for (auto& c : clips) t.clips.push_back(std::move(c));
  return t;
}

// The report row of a clip; null when it has none.
json rowOf(const json& result, const std::string& clip) {
  for (const json& row : result["clips"])
    if (row["clip"] == clip) return row;
  // A null value lets a test ask is_null() to show that a clip was left out of the report.
  return nullptr;
}

// A real project on a real host, the op run as the op route runs it.
struct Reframe : server::testing::HostFixture {
  std::shared_ptr<server::Proj> p;
  std::shared_ptr<engine::Engine> e;

  void SetUp() override {
    h.Near.MakeServices = server::MakeServices;
    HostFixture::SetUp();
    StartUp();
    const Footage& f = footage();
    engine::Project record = server::testing::recordOf("p1", "Demo");
    record.sources = {sourceOf("right", f.right, 320, 180), sourceOf("moving", f.moving, 320, 180),
                      sourceOf("broken", f.broken, 320, 180), sourceOf("flat", "", 320, 180)};
    // "flat" ends up with neither a file nor media, so tests can use it where only the geometry
    // matters and no picture is to be read.
    record.sources.back().media.clear();
    server::testing::writeProject(tmp / "proj", record);
    auto opened = server::openProjectForce(h, tmp / "proj", false);
    ASSERT_TRUE(opened) << opened.error().message();
    p = *opened;
    e = p->View.Engine();
  }
  void TearDown() override {
    // The fixture lets go of its engine before the host is torn down.
    e.reset();
    HostFixture::TearDown();
  }

  std::string add(const std::string& name, engine::Timeline t) {
    return e->NewTimelineFrom(name, std::move(t))->id;
  }
  errs::Result<server::OpOut> run(const json& args) {
    return runOp(p->View, "timeline.reframe", args.dump(), false, {.By = "api"});
  }
  // A run that succeeded gives a text no expected error equals, and the failure message then shows
  // what was made.
  static std::string error(const errs::Result<server::OpOut>& r) {
    return r ? "no error: " + r->Result.dump() : r.error().message();
  }
  // Only for a run that succeeded, as it reads the result. Null when the engine does not hold the
  // timeline named there.
  std::shared_ptr<const engine::Timeline> made(const errs::Result<server::OpOut>& r) {
    auto live = e->Get(r->Result["timeline"].get<std::string>());
    return live ? live->timeline : nullptr;
  }
};

TEST_F(Reframe, RefitsEveryPictureOfAWideCutToAVerticalFrame) {
  // c3 is half size and off the middle, c4 is turned: two layers that do not simply fill the old
  // frame, which the op must leave as they are.
  engine::Clip pip = clipOf("c3", "V1", "flat", 0, 50);
  pip.layer = engine::Layer{.opacity = 1, .scale = 0.5, .x = 0.2};
  engine::Clip turned = clipOf("c4", "V1", "flat", 50, 50);
  turned.layer = engine::Layer{.opacity = 1, .scale = 1, .rot = 0.1};
  // Keys on both position and scale show that each kind of value is scaled while the frame numbers
  // stay.
  engine::Clip keyed = clipOf("c5", "V1", "flat", 100, 50);
  keyed.anim["x"] = {{.f = 0, .v = 0.1}};
  keyed.anim["scale"] = {{.f = 0, .v = 1}, {.f = 10, .v = 2}};
  engine::Clip sound = clipOf("c6", "A1", "flat", 0, 50);
  const std::string tl =
      add("Cut", cutOf({clipOf("c1", "V1", "right", 0, 50), clipOf("c2", "V1", "broken", 150, 50),
                        pip, turned, keyed, sound}));
  // Taken before the run, to compare both the revision and the whole content afterwards.
  const auto before = e->Get(tl);

  auto r = run({{"timeline", tl}, {"aspect", "9:16"}, {"size", "hd"}});
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->Result["name"], "Cut 9x16");
  EXPECT_EQ(r->Result["width"], 1080);
  EXPECT_EQ(r->Result["height"], 1920);
  EXPECT_EQ(r->Result["fps"], 25);
  EXPECT_TRUE(r->Note.starts_with("A new timeline; the cut it came from is as it was.")) << r->Note;
  EXPECT_TRUE(r->Warnings.empty());

  // The subject sits right of the middle: the picture moves left to show it.
  json subject = rowOf(r->Result, "c1");
  EXPECT_EQ(subject["what"], "filled");
  EXPECT_EQ(subject["by"], "subject");
  // At scale 1 the 16:9 picture is 1080 wide and 607.5 high in the new frame; filling 1920 takes
  // 1920 / 607.5 = 3.1605.
  EXPECT_EQ(subject["scale"], 3.1605);
  // The subject's offset of 0.27 grows with the picture, so centring it takes a move of about
  // −0.85 frame widths. The tolerance leaves room for the square's jiggle and the detection.
  EXPECT_NEAR(subject["pos_x"].get<double>(), -0.27 * 3.1605, 0.12) << subject;
  // The picture is 3.1605 frames wide, so it can move (3.1605 − 1) / 2 = 1.0802 either way before
  // an edge shows.
  EXPECT_GE(subject["pos_x"].get<double>(), -1.0802);
  EXPECT_FALSE(subject.contains("pos_y")) << "a 16:9 picture has no room to move up or down";

  // Neither the subject nor the detail can be read: where the old frame looked.
  json unread = rowOf(r->Result, "c2");
  EXPECT_EQ(unread["by"], "keep");
  EXPECT_EQ(unread["scale"], 3.1605);
  EXPECT_FALSE(unread.contains("pos_x"));

  for (const char* kept : {"c3", "c4"}) EXPECT_EQ(rowOf(r->Result, kept)["what"], "kept") << kept;
  EXPECT_TRUE(rowOf(r->Result, "c6").is_null()) << "sound clips are not reported";
  // c1 to c5 are the picture clips, kept ones included.
  EXPECT_EQ(r->Result["clips"].size(), 5u);

  auto t = made(r);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->w, 1080);
  EXPECT_EQ(t->h, 1920);
  ASSERT_TRUE(t->parent);
  EXPECT_EQ(t->parent->id, tl);
  // The parent link holds the revision the copy was made from, not just the id.
  EXPECT_EQ(t->parent->rev, before->rev);
  EXPECT_EQ(*engine::clip(*t, "c3")->layer, *pip.layer);
  EXPECT_EQ(*engine::clip(*t, "c4")->layer, *turned.layer);
  // Keys keep their frames, their values scaled with the picture.
  const engine::Clip& scaled = *engine::clip(*t, "c5");
  EXPECT_NEAR(scaled.anim.at("x")[0].v, 0.1 * 3.1605, 1e-3);
  EXPECT_NEAR(scaled.anim.at("scale")[1].v, 2 * 3.1605, 1e-3);
  EXPECT_EQ(scaled.anim.at("scale")[1].f, 10);

  // The cut it came from is as it was.
  const auto after = e->Get(tl);
  EXPECT_EQ(after->rev, before->rev);
  EXPECT_EQ(jsonform::toJSON(*after->timeline), jsonform::toJSON(*before->timeline));
}

TEST_F(Reframe, FramesShapesModesAndToldPlaces) {
  engine::Clip motion = clipOf("m1", "V1", "", 50, 50);
  motion.motion = engine::Motion{.name = "lower-third"};
  // The motion clip has no source, so its row shows what happens to a graphic, apart from the
  // footage rules that c1 goes through.
  const std::string wide = add("Cut", cutOf({clipOf("c1", "V1", "flat", 0, 50), motion}));
  // 1000 x 700 has no named aspect. A 16:9 picture in it is 1000 x 562.5, short of the frame's
  // height, so it does not count as filling.
  add("Odd", cutOf({clipOf("c1", "V1", "flat", 0, 50), motion}, 1000, 700));
  // The told cases also show what is passed over: an entry for c9, which the cut does not have,
  // and a scale given as text, which leaves the computed 3.1605. Spaces around a given name are
  // trimmed, and "y" is taken as pos_y.
  struct Case {
    const char* what;
    json args;
    std::string name;
    int64_t w, h;
    // The scales follow from the frame. For 720 x 1920 the picture is 405 high at scale 1, and
    // 1920 / 405 = 4.7407; for the square, 1080 / 607.5 = 1.7778. Fitting leaves it at 1.
    json c1;             // the row of c1, without clip and track
    std::string motion;  // what became of the motion clip
  } cases[] = {
      {"width replaces the aspect's",
       {{"aspect", "9:16"}, {"width", 720}, {"centre", "keep"}},
       "Cut 720x1920",
       720,
       1920,
       {{"what", "filled"}, {"by", "keep"}, {"scale", 4.7407}},
       "redrawn"},
      {"square",
       {{"aspect", "1:1"}, {"centre", "middle"}},
       "Cut 1x1",
       1080,
       1080,
       {{"what", "filled"}, {"by", "middle"}, {"scale", 1.7778}},
       "redrawn"},
      {"fit",
       {{"aspect", "9:16"}, {"mode", "fit"}},
       "Cut 9x16",
       1080,
       1920,
       {{"what", "fitted"}, {"by", "keep"}, {"scale", 1}},
       "redrawn"},
      {"fit in the middle",
       {{"aspect", "9:16"}, {"mode", "fit"}, {"centre", "middle"}},
       "Cut 9x16",
       1080,
       1920,
       {{"what", "fitted"}, {"by", "middle"}, {"scale", 1}},
       "redrawn"},
      {"told",
       {{"aspect", "9:16"},
        {"centre", "keep"},
        {"name", "  Shorts "},
        {"clips", {{{"clip", "c1"}, {"pos_x", 0.1}}, {{"clip", "c9"}, {"pos_x", 0.3}}}}},
       "Shorts",
       1080,
       1920,
       {{"what", "told"}, {"scale", 3.1605}, {"pos_x", 0.1}},
       "redrawn"},
      {"a text scale is no number",
       {{"aspect", "9:16"},
        {"centre", "keep"},
        {"clips", {{{"clip", "c1"}, {"scale", "2"}, {"y", -0.2}}}}},
       "Cut 9x16",
       1080,
       1920,
       {{"what", "told"}, {"scale", 3.1605}, {"pos_y", -0.2}},
       "redrawn"},
      {"motion kept in its shape",
       {{"aspect", "9:16"}, {"centre", "keep"}, {"graphics", "keep"}},
       "Cut 9x16",
       1080,
       1920,
       {{"what", "filled"}, {"by", "keep"}, {"scale", 3.1605}},
       "kept: its old shape 16:9, fitted"},
      // A wide picture does not fill the old frame: it stays as it was.
      {"an unnamed old shape",
       {{"from", "odd"},
        {"width", 1000},
        {"height", 1400},
        {"centre", "keep"},
        {"graphics", "keep"}},
       "Odd 1000x1400",
       1000,
       1400,
       {{"what", "kept"}},
       "redrawn"},
  };
  // All cases run in one project, and several expect "Cut 9x16", so a name already used by an
  // earlier copy does not change the new one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    json args = c.args;
    // A case with "from" finds its timeline by name, in any case: "odd" is "Odd". The others use
    // the wide cut by id.
    if (!args.contains("from")) args["timeline"] = wide;
    auto r = run(args);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->Result["name"], c.name);
    EXPECT_EQ(r->Result["width"], c.w);
    EXPECT_EQ(r->Result["height"], c.h);
    json row = rowOf(r->Result, "c1");
    // With the clip and track gone the whole row is compared, so a field too many fails as well as
    // a wrong one.
    row.erase("clip");
    row.erase("track");
    EXPECT_EQ(row, c.c1);
    json m = rowOf(r->Result, "m1");
    std::string said = m["what"];
    // Joins what and by, as in "kept: its old shape 16:9, fitted", to match the one text in the
    // case.
    if (m.contains("by")) said += ": " + m["by"].get<std::string>();
    EXPECT_EQ(said, c.motion);
    auto t = made(r);
    ASSERT_TRUE(t);
    // The clip stores an aspect only when the graphic is kept in its old shape; a redrawn one has
    // it empty.
    EXPECT_EQ(engine::clip(*t, "m1")->motion->aspect, c.motion.starts_with("kept") ? "16:9" : "");
  }
}

TEST_F(Reframe, RefusesWhatItCannotMake) {
  const std::string tl = add("Cut", cutOf({clipOf("c1", "V1", "flat", 0, 50)}));
  // Counted before the refusals, so the last check can show that none of them left a timeline
  // behind.
  const size_t timelines = e->Timelines().size();
  // An empty hint means that the error must carry none. 1081 is refused for being odd, and a width
  // alone does not make a frame.
  struct Case {
    json args;
    std::string error, hint;
  } cases[] = {
      {{{"width", 1081}, {"height", 1920}},
       "a frame is up to 16384 pixels each way, in even numbers",
       ""},
      {{{"width", 1080}},
       "give the new frame: aspect (with size) or width and height",
       "aspect=\"9:16\" makes a vertical copy"},
      {{{"from", "Nope"}, {"aspect", "1:1"}},
       "no timeline \"Nope\"",
       "project.info lists the timelines"},
      {{{"project", "elsewhere/proj"}, {"aspect", "1:1"}},
       "project is a project folder's full path",
       ""},
  };
  for (const Case& c : cases) {
    json args = c.args;
    args["timeline"] = tl;
    auto r = run(args);
    ASSERT_FALSE(r) << args.dump();
    EXPECT_EQ(r.error().message(), c.error);
    EXPECT_EQ(r.error().hint(), c.hint);
  }
  auto r = run({{"timeline", tl}, {"project", tmp / "nothing"}, {"aspect", "1:1"}});
  // Only the start is compared, since the rest is the error from reading the folder.
  EXPECT_TRUE(error(r).starts_with("that is not a project folder: ")) << error(r);

  // A follow the registry would refuse, straight to the runner: refused
  // before any clip is read.
  server::OpCall call{.Srv = p->View, .Tl = tl, .Args = {{"aspect", "9:16"}, {"follow", "medium"}}};
  auto medium = runReframe(call);
  EXPECT_EQ(error(medium), "follow is none, slow, default or fast");
  EXPECT_EQ(e->Timelines().size(), timelines) << "nothing was made";
}

TEST_F(Reframe, FollowsAMovingSubjectOnlyInClipsThatPlayStraight) {
  // Both clips show the moving square, but at double speed or as a frozen frame, so they get one
  // place for the subject and no keys.
  engine::Clip fast = clipOf("c2", "V1", "moving", 100, 50);
  fast.speed = 2;
  engine::Clip frozen = clipOf("c3", "V1", "moving", 150, 50);
  frozen.freeze = true;
  const std::string tl = add("Cut", cutOf({clipOf("c1", "V1", "moving", 0, 100), fast, frozen}));
  auto r = run({{"timeline", tl}, {"aspect", "9:16"}, {"follow", "fast"}, {"fps", 30}});
  ASSERT_TRUE(r) << r.error().message();
  json followed = rowOf(r->Result, "c1");
  EXPECT_EQ(followed["by"], "subject, followed") << followed;
  // More than a start and an end key, so the path really follows the square.
  EXPECT_GT(followed["keys"].get<int64_t>(), 2);
  for (const char* still : {"c2", "c3"}) {
    json row = rowOf(r->Result, still);
    EXPECT_EQ(row["by"], "subject") << row;
    EXPECT_FALSE(row.contains("keys")) << row;
  }
  auto t = made(r);
  ASSERT_TRUE(t);
  const engine::Clip& c1 = *engine::clip(*t, "c1");
  const auto& xs = c1.anim.at("x");
  // Each key sets a place, so x and y have the same number of keys.
  ASSERT_EQ(xs.size(), c1.anim.at("y").size());
  EXPECT_EQ(xs.front().f, 0);
  // The square goes right, so the picture goes left to keep it in the middle.
  EXPECT_GT(xs.front().v, xs.back().v);
  // Centring the square would ask for more than the picture has: at the start its centre is 36/320
  // − 0.5 = −0.39, and 0.39 × 3.1605 = 1.22. The keys must stop at 1.0802, or an edge would show.
  for (const engine::Key& k : xs) EXPECT_LE(std::abs(k.v), 1.0802) << k.f;

  // GoogleTest evaluates the message only on failure, so the first warning is read only when there
  // is one.
  EXPECT_TRUE(r->Warnings.empty()) << r->Warnings[0];
  EXPECT_EQ(r->Result["fps"], 30);
  EXPECT_EQ(t->fps, 30);
}

// Another project's folder beside this one, with one cut of its own.
struct Foreign : Reframe {
  fs::path other;
  void SetUp() override {
    // The base comes first: it opens this project, and tmp is used right after it.
    Reframe::SetUp();
    other = tmp / "other";
    engine::Project record = server::testing::recordOf("p2", "Hoops Game");
    // The same file as "right" in this project under another id, so it can only be matched by
    // path.
    record.sources = {sourceOf("o1", footage().right, 320, 180)};
    engine::Source compound = sourceOf("tl_tl4", "", 320, 180);
    // A source that stands for a timeline, which SourceMap refuses; it is used by the refusal
    // test.
    compound.compound = "tl4";
    record.sources.push_back(compound);
    server::testing::writeProject(other, record);
  }
  // The file is named by the cut's id, so writing a cut with the same id again replaces it.
  void writeCut(const engine::Timeline& t) {
    fs::create_directories(other / "timelines");
    std::ofstream(other / "timelines" / (t.id + ".json")) << jsonform::toJSON(t);
  }
  // "parts" shows that subfolders are copied, "cache" that a folder made again is left out.
  void writeComposition(const std::string& name, const std::string& page) {
    fs::create_directories(other / "Motion" / name / "cache");
    fs::create_directories(other / "Motion" / name / "parts");
    std::ofstream(other / "Motion" / name / "index.html") << page;
    std::ofstream(other / "Motion" / name / "parts" / "style.css") << "body{}";
    std::ofstream(other / "Motion" / name / "cache" / "f1.png") << "x";
  }
  // Frame and rate are 0, so foreignTimeline must take them from the other project's record.
  engine::Timeline cut(std::vector<engine::Clip> clips) {
    engine::Timeline t = cutOf(std::move(clips), 0, 0);
    t.id = "tl1";
    t.name = "Game";
    t.fps = 0;
    return t;
  }
};

TEST_F(Foreign, TakesSourcesThatAreHereByTheirFiles) {
  engine::Clip motion = clipOf("m1", "V1", "", 50, 50);
  motion.motion = engine::Motion{.name = "score", .inputs = {{"logo", "media:o1"}}};
  writeCut(cut({clipOf("c1", "V1", "o1", 0, 50), motion}));
  writeComposition("score", "<p>score</p>");

  // As an agent's run calls it, so what it made is noted for clean-up.
  server::OpCall call{
      .Srv = p->View,
      .Ctx = {.Run = "run7"},
      .Args = {{"project", other.string() + "/"}, {"aspect", "9:16"}, {"centre", "keep"}}};
  auto r = runReframe(call);
  ASSERT_TRUE(r) << r.error().message();
  // The count covers sources matched by path as well, so the warning comes although the import
  // queue stays empty.
  ASSERT_EQ(r->Warnings.size(), 1u);
  EXPECT_EQ(r->Warnings[0], "1 sources of Hoops Game came in where their files lie");
  EXPECT_EQ(r->Result["name"], "Game 9x16");
  EXPECT_EQ(rowOf(r->Result, "c1")["scale"], 3.1605) << "the other project's 16:9 frame";
  EXPECT_TRUE(projects::ImportsOf(p->View).All().empty()) << "nothing was imported";

  auto t = made(r);
  ASSERT_TRUE(t);
  // The cut it came from is not a timeline of this project, so there is no parent to name.
  EXPECT_FALSE(t->parent);
  EXPECT_EQ(t->fps, 25);
  EXPECT_EQ(engine::clip(*t, "c1")->src, "right");
  const engine::Motion& m = *engine::clip(*t, "m1")->motion;
  EXPECT_EQ(m.name, "score");
  EXPECT_EQ(m.inputs.at("logo"), "media:right");
  const fs::path copied = tmp / "proj/Motion/score";
  EXPECT_EQ(server::testing::slurp(copied / "index.html"), "<p>score</p>");
  EXPECT_EQ(server::testing::slurp(copied / "parts/style.css"), "body{}");
  EXPECT_FALSE(fs::exists(copied / "cache")) << "made again here, not copied";

  std::vector<std::string> noted;
  for (const projects::MadeItem& item : projects::ReadMade(e->Dir()).items)
    noted.push_back(item.kind + " " + item.id + " " + item.run);
  // The timeline is noted before the composition, each with the run that made it.
  EXPECT_EQ(noted, (std::vector<std::string>{"timeline " + t->id + " run7", "motion score run7"}));
}

TEST_F(Foreign, CopiesACompositionOnceAndADifferentOneBesideIt) {
  engine::Clip motion = clipOf("m1", "V1", "", 0, 50);
  motion.motion = engine::Motion{.name = "score"};
  writeCut(cut({motion}));
  writeComposition("score", "<p>one</p>");
  const json args = {{"project", other.string()}, {"from", "GAME"}, {"aspect", "1:1"}};

  // The steps build on each other. The first copies, the second finds the same page and copies
  // nothing, the third meets a different "score" and makes "score-2", and the fourth passes
  // "score" and takes "score-2" again.
  struct Step {
    std::string page;  // the other project's index.html before the run
    std::string used;
  } steps[] = {{"<p>one</p>", "score"},
               {"<p>one</p>", "score"},
               {"<p>two</p>", "score-2"},
               {"<p>two</p>", "score-2"}};
  for (const Step& s : steps) {
    // The temporary stream closes at the end of the statement, so the page is on disk before the
    // run reads it.
    std::ofstream(other / "Motion/score/index.html") << s.page;
    auto r = run(args);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(made(r)->clips[0].motion->name, s.used);
    EXPECT_EQ(server::testing::slurp(fs::path(tmp / "proj/Motion") / s.used / "index.html"),
              s.page);
  }
  EXPECT_FALSE(fs::exists(tmp / "proj/Motion/score-3"));
}

TEST_F(Foreign, RefusesWhatItCannotBringHere) {
  const size_t timelines = e->Timelines().size();
  // A real composition is there, so "score/parts" names a folder that exists and is refused for
  // its slash alone.
  writeComposition("score", "<p>score</p>");
  std::ofstream(tmp / "outside.html") << "not the other project's";
  struct Case {
    const char* what;
    std::vector<engine::Clip> clips;
    std::string from, error, hint;
  } cases[] = {
      {"no such cut",
       {},
       "Final",
       "Hoops Game has no timeline \"Final\"",
       "its timelines: Game (tl1)"},
      {"a source it does not have",
       {clipOf("c1", "V1", "o9", 0, 10)},
       "",
       "Hoops Game names a source o9 it does not have",
       ""},
      {"a compound clip",
       {clipOf("c1", "V1", "tl_tl4", 0, 10)},
       "",
       "tl_tl4 is a compound clip of Hoops Game",
       "break it apart there with timeline.decompose, or reframe the timeline it holds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case overwrites the one stored cut, tl1, so an empty "from" picks it.
    writeCut(cut(c.clips));
    auto r = run({{"project", other.string()}, {"from", c.from}, {"aspect", "1:1"}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.error);
    EXPECT_EQ(r.error().hint(), c.hint);
  }
  // Apart from "gone", these fail on the form of the name before the disk is looked at; "gone" is
  // well formed but has no folder. The message is the same for both.
  for (const std::string name : {"..", ".", "", "../../outside", "score/parts", "a\\b", "gone"}) {
    SCOPED_TRACE(name);
    engine::Clip motion = clipOf("m1", "V1", "", 0, 50);
    motion.motion = engine::Motion{.name = name};
    writeCut(cut({motion}));
    auto r = run({{"project", other.string()}, {"aspect", "1:1"}});
    EXPECT_EQ(error(r), "the composition " + name + " is not in that project");
  }
  // The name and folder checks come before copyTree, so not even an empty Motion folder is made.
  EXPECT_FALSE(fs::exists(tmp / "proj/Motion")) << "nothing was copied";
  EXPECT_EQ(e->Timelines().size(), timelines) << "no timeline was made";
}

TEST_F(Foreign, BringsInASourceThatIsNotHere) {
  engine::Project record = server::testing::recordOf("p2", "Hoops Game");
  record.sources = {sourceOf("o1", footage().moving, 320, 180)};
  // The "elsewhere" folder is not created, so this path works only because cleanedPath resolves
  // ".." in the text.
  record.sources[0].original = tmp / "elsewhere/../plate.mkv";
  // A copy at a path of its own; the shared footage file would match the source "moving" and
  // nothing would be imported.
  fs::copy_file(footage().moving, tmp / "plate.mkv");
  server::testing::writeProject(other, record);
  writeCut(cut({clipOf("c1", "V1", "o1", 0, 50)}));

  auto r = run({{"project", other.string()}, {"aspect", "1:1"}, {"centre", "keep"}});
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->Warnings,
            std::vector<std::string>{"1 sources of Hoops Game came in where their files lie"});
  const std::string id = made(r)->clips[0].src;
  const engine::Source* src = e->Src().find(id);
  ASSERT_TRUE(src) << id;
  // The import gets the cleaned path, so a later run can match this source by file.
  EXPECT_EQ(src->original, tmp / "plate.mkv");
  auto bins = e->BinsOf({id});
  ASSERT_EQ(bins[id].size(), 1u);
  // safeID made the id from the project's name, "Hoops Game".
  EXPECT_EQ(bins[id][0], "from-hoops-game");
}

TEST(ReframeNames, ShapesAndIds) {
  EXPECT_EQ(interchangeAspect(1080, 1920), "9x16");
  // 1920 / 804 = 2.388, rounded to two places. A ratio without a name, like 1000 x 700, falls back
  // to the pixels.
  EXPECT_EQ(interchangeAspect(1920, 804), "2.39x1");
  EXPECT_EQ(interchangeAspect(1000, 700), "1000x700");
  EXPECT_EQ(namedAspect(1000, 700), "");
  EXPECT_EQ(namedAspect(720, 1280), "9:16");
  EXPECT_EQ(namedAspect(0, 1080), "");
  EXPECT_EQ(safeID("  Hoops Game!/v2. "), "hoops-gamev2");
  // The accented letters are dropped rather than turned into plain ones, and the dots go in the
  // trimming.
  EXPECT_EQ(safeID("..Été.."), "t");
}

}  // namespace
}  // namespace tulvo::oprun
