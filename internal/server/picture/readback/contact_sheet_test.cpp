/*
 * Exercises the sheets on real media: FFmpeg makes a red and a green film, a Project wires them
 * into an engine and host, and the tests decode the resulting JPEGs and sample pixels by colour.
 * Since red covers frames 0 to 124 of the timeline and green 125 to 249, a pixel's colour tells
 * which part of the cut a cell shows. Expected sizes follow from LayOut's arithmetic, so a change
 * to the gap, column limits or width range shifts both the sizes and the sampled points.
 */
#include "internal/server/picture/readback/contact_sheet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "internal/engine/session/engine.h"
#include "internal/osproc/run.h"
#include "internal/server/projects/source_frames.h"
#include "internal/testdir/testdir.h"

namespace tulvo::readback {
namespace {

namespace fs = std::filesystem;

void makeMedia(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-v", "error", "-y", "-nostdin"};
  all.insert(all.end(), args.begin(), args.end());
  osproc::Ran ran = osproc::CombinedOutput({}, osproc::ProbeTime, "ffmpeg", all);
  // Thrown instead of asserted because GoogleTest's ASSERT macros don't work in a constructor,
  // where this is called; the exception fails the test with FFmpeg's own output.
  if (!ran.status) throw std::runtime_error(ran.status.error().message() + ": " + ran.output);
}

engine::Source sourceOf(const std::string& id, const std::string& file, int64_t frames) {
  engine::Source s;
  s.id = s.name = id;
  s.frames = frames;
  s.fps = 25;
  s.w = 64;
  s.h = 36;
  s.media = {{.key = "plate", .kind = "video", .url = file}};
  return s;
}

// A project whose source "red" is 250 frames of pure red and "green" 250 of
// pure green, with the real source frames on the host's port.
struct Project {
  Project() {
    // FFmpeg's named green is only half bright (0x008000) and would fail colourAt, so full green
    // is given by number; ten seconds at 25 fps make the 250 frames that sourceOf is told.
    for (auto [name, colour] : {std::pair{"red.mkv", "red"}, {"green.mkv", "0x00ff00"}})
      makeMedia({"-f", "lavfi", "-i", std::string("color=") + colour + ":s=64x36:r=25:d=10", "-c:v",
                 "ffv1", (fs::path(dir.path) / name).string()});
    engine::Project p;
    p.id = "p1";
    p.name = "Sheets";
    p.fps = 25;
    p.w = 64;
    p.h = 36;
    p.sources = {sourceOf("red", (fs::path(dir.path) / "red.mkv").string(), 250),
                 sourceOf("green", (fs::path(dir.path) / "green.mkv").string(), 250)};
    auto e = engine::Engine::Open(std::move(p), {}, dir.path);
    if (!e) throw std::runtime_error(e.error().message());
    eng = std::shared_ptr<engine::Engine>(std::move(*e));
    proj->Eng.store(eng);
    host.Near.FrameJPEG = projects::FrameJPEG;
  }
  ~Project() { eng->Close(); }
  // Holds bare pointers into this Project, so the server must not outlive it.
  server::Server Srv() { return {&host, proj.get()}; }

  // A timeline of w × h with red over 0..125 and green over 125..250.
  std::shared_ptr<const engine::Timeline> Timeline(int64_t w, int64_t h) const {
    auto t = std::make_shared<engine::Timeline>();
    t->id = "t1";
    t->fps = 25;
    t->w = w;
    t->h = h;
    t->tracks = {{.id = "v1", .kind = "video"}};
    std::vector<engine::Clip> clips;
    // The clips touch with no gap and end at 125 + 125, so frame 250 is the first outside the
    // timeline.
    for (auto [id, src, at] : {std::tuple{"c1", "red", 0}, {"c2", "green", 125}}) {
      engine::Clip c;
      c.id = id;
      c.track = "v1";
      c.src = src;
      c.at = at;
      c.len = 125;
      clips.push_back(c);
    }
    t->clips = jsonform::SharedList<engine::Clip>(std::move(clips));
    return t;
  }

  // Declared first so that it is destroyed last, after the engine that was opened on the folder.
  testdir::TempDir dir{"tulvo-sheets"};
  server::Host host;
  std::shared_ptr<server::Proj> proj = std::make_shared<server::Proj>();
  std::shared_ptr<engine::Engine> eng;
};

// The pixel's colour as "r", "g", "k" (black) or "?".
char colourAt(const Picture& p, int x, int y) {
  const uint8_t* px = &p.P[(size_t(y) * p.W + x) * 4];
  // Wide margins leave room for what JPEG and the colour conversion do to pure colours; anything
  // between gives '?'.
  auto high = [](uint8_t v) { return v > 200; };
  auto low = [](uint8_t v) { return v < 50; };
  if (high(px[0]) && low(px[1]) && low(px[2])) return 'r';
  if (low(px[0]) && high(px[1]) && low(px[2])) return 'g';
  if (low(px[0]) && low(px[1]) && low(px[2])) return 'k';
  return '?';
}

Picture decoded(const std::string& jpeg) {
  auto pic = DecodeJPEG(jpeg);
  if (!pic) throw std::runtime_error(pic.error().message());
  return *pic;
}

TEST(LayOut, ColumnsCellsAndSheetSize) {
  struct Case {
    int64_t n, w, h, width;
    int columns, rows, cw, ch, W, H;
  };
  // In the third case 1200 / 6 = 200 wide, 200 × 1920 / 1080 = 355.6 rounds to 356, W = 1200 + 5 ×
  // 4 and H = 2 × 360 − 4. The widths 100 and 5000 are first pulled to 320 and 1600.
  for (Case c : {Case{2, 1920, 1080, 1000, 2, 1, 500, 281, 1004, 281},
                 Case{5, 1920, 1080, 1000, 4, 2, 250, 141, 1012, 286},
                 Case{8, 1080, 1920, 1200, 6, 2, 200, 356, 1220, 716},
                 Case{12, 1920, 1080, 100, 4, 3, 80, 45, 332, 143},
                 Case{12, 1920, 1080, 5000, 4, 3, 400, 225, 1612, 683},
                 // A cell is never less than 2 high.
                 Case{1, 4000, 1, 320, 1, 1, 320, 2, 320, 2}}) {
    SCOPED_TRACE(testing::Message() << c.n << " of " << c.w << "x" << c.h << " at " << c.width);
    SheetLayout l = LayOut(c.n, c.w, c.h, c.width);
    EXPECT_EQ(l.columns, c.columns);
    EXPECT_EQ(l.rows, c.rows);
    EXPECT_EQ(l.cw, c.cw);
    EXPECT_EQ(l.ch, c.ch);
    EXPECT_EQ(l.W, c.W);
    EXPECT_EQ(l.H, c.H);
  }
}

TEST(ContactSheet, DrawsTheFramesInsideTheTimelineOnceEachInOrder) {
  Project p;
  std::vector<int64_t> asked = {200, 10, 5, 10, -1, 250};
  auto sheet = ContactSheet(p.Srv(), p.Timeline(1920, 1080), asked, 1000);
  ASSERT_TRUE(sheet) << sheet.error().message();
  EXPECT_EQ(sheet->frames, (std::vector<int64_t>{5, 10, 200}));
  EXPECT_EQ(asked.size(), 6u) << "the caller's list stays as it was";
  Picture pic = decoded(sheet->jpeg);
  // 3 columns of 333, 187 high.
  ASSERT_EQ(pic.W, 3 * 333 + 8);
  ASSERT_EQ(pic.H, 187);
  // Cells start at x 0, 337 and 674, so 334 falls in the first gap; the third cell is frame 200,
  // which is green.
  EXPECT_EQ(colourAt(pic, 160, 90), 'r');
  EXPECT_EQ(colourAt(pic, 334, 90), 'k') << "the gap between cells is black";
  EXPECT_EQ(colourAt(pic, 500, 90), 'r');
  EXPECT_EQ(colourAt(pic, 840, 90), 'g');
}

TEST(ContactSheet, LeavesCellsPastTheLastFrameBlackAndDrawsPortraitSheets) {
  Project p;
  auto five = ContactSheet(p.Srv(), p.Timeline(1920, 1080), {0, 1, 2, 130, 131}, 1000);
  ASSERT_TRUE(five) << five.error().message();
  Picture pic = decoded(five->jpeg);
  ASSERT_EQ(pic.W, 1012);
  ASSERT_EQ(pic.H, 286);
  // The second row starts at y 145 and holds only frame 131; the x values below are the centres of
  // its three empty cells.
  EXPECT_EQ(colourAt(pic, 125, 215), 'g');
  for (int x : {379, 633, 887}) EXPECT_EQ(colourAt(pic, x, 215), 'k') << x;

  auto tall = ContactSheet(p.Srv(), p.Timeline(1080, 1920), {0, 1, 2, 3, 4, 5, 6, 130}, 1200);
  ASSERT_TRUE(tall) << tall.error().message();
  Picture upright = decoded(tall->jpeg);
  EXPECT_EQ(upright.W, 1220);
  EXPECT_EQ(upright.H, 716);
  // Frame 130 is the eighth picture: second column from x 204, second row from y 360, so (304,
  // 540) lies near its centre.
  EXPECT_EQ(colourAt(upright, 304, 540), 'g');
}

TEST(ContactSheet, FailsWithoutAFrameInsideOrPastItsTimeLimit) {
  Project p;
  auto none = ContactSheet(p.Srv(), p.Timeline(64, 36), {-3, 250, 900}, 1200);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "no frames inside the timeline");

  std::vector<int64_t> all;
  for (int64_t f = 0; f < 24; ++f) all.push_back(f * 10);
  // One nanosecond is over before or during the first draws, and which frame it stops at depends
  // on timing, so the pattern accepts any number.
  auto late = ContactSheet(p.Srv(), p.Timeline(1920, 1080), all, 1200, std::chrono::nanoseconds(1));
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().kind(), errs::Kind::deadline);
  EXPECT_THAT(late.error().message(),
              testing::MatchesRegex("the sheet took over 0s and stopped at frame [0-9]+ of 24: "
                                    "motion clips draw slowly the first time; ask again \\(what "
                                    "was drawn is kept\\) or for fewer frames"));
}

TEST(SourceSheet, TilesTheFramesReadAndNamesThoseMissed) {
  Project p;
  const engine::Source red = *p.eng->Src().find("red");
  // 250 is past the end and 0 comes twice, leaving three columns of 1200 / 3 = 400, each 400 × 36
  // / 64 = 225 high.
  auto sheet = SourceSheet(p.Srv(), red, {249, 0, 250, 0, 100}, 1200);
  ASSERT_TRUE(sheet) << sheet.error().message();
  EXPECT_EQ(sheet->read, (std::vector<int64_t>{0, 100, 249}));
  EXPECT_TRUE(sheet->missed.empty());
  Picture pic = decoded(sheet->jpeg);
  EXPECT_EQ(pic.W, 3 * 400 + 8);
  EXPECT_EQ(pic.H, 225);
  EXPECT_EQ(colourAt(pic, 1000, 100), 'r');

  // Only frame 7 reads: a sheet of one column, the rest named.
  p.host.Near.FrameJPEG =
      [](const server::Server& s, std::stop_token stop, const std::string& src,
         const std::string& key, int64_t frame, int64_t width,
         const std::optional<server::Crop>& crop) -> errs::Result<server::SourceJPEG> {
    // Failing before the real reader is called keeps the message known, for the check on it
    // further down.
    if (frame != 7) return errs::Error("no frame");
    return projects::FrameJPEG(s, stop, src, key, frame, width, crop);
  };
  auto some = SourceSheet(p.Srv(), red, {3, 7, 5, 9}, 1200);
  ASSERT_TRUE(some) << some.error().message();
  EXPECT_EQ(some->read, (std::vector<int64_t>{7}));
  EXPECT_EQ(some->missed, (std::vector<int64_t>{3, 5, 9}));
  // One picture gets one column of the full 1200, where four would have given 4 × 300 + 12.
  EXPECT_EQ(decoded(some->jpeg).W, 1200);

  auto failed = SourceSheet(p.Srv(), red, {3, 5}, 1200);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "none of frames [3 5] could be read: no frame");
  auto outside = SourceSheet(p.Srv(), red, {250, -1}, 1200);
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().message(), "no frames inside the source");
}

TEST(Tile, LaysASizelessSourceOutAsSixteenByNine) {
  engine::Source src;
  Picture red{2, 2, std::vector<uint8_t>(16, 0)};
  for (int i = 0; i < 4; ++i) red.P[size_t(i) * 4] = red.P[size_t(i) * 4 + 3] = 255;
  auto jpeg = Tile(src, {red, red}, 640);
  ASSERT_TRUE(jpeg) << jpeg.error().message();
  Picture pic = decoded(*jpeg);
  EXPECT_EQ(pic.W, 644);
  EXPECT_EQ(pic.H, 180);
  EXPECT_EQ(colourAt(pic, 500, 90), 'r');
  auto none = Tile(src, {}, 640);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "no frames to lay out");
}

TEST(KeptSheet, ReadsTheImportsSheetWithTheFramesItShows) {
  Project p;
  EXPECT_EQ(KeptFrames(5), (std::vector<int64_t>{0, 1, 2, 3, 4}));
  // These are the middles of 12 equal parts of 100 / 12 = 8.33 frames, rounded down: 4.17 gives 4
  // and 12.5 gives 12.
  EXPECT_EQ(KeptFrames(100), (std::vector<int64_t>{4, 12, 20, 29, 37, 45, 54, 62, 70, 79, 87, 95}));
  EXPECT_EQ(KeptFrames(0), (std::vector<int64_t>{0}));

  engine::Source src = sourceOf("s1", "Media/s1.mov", 100);
  EXPECT_FALSE(KeptSheet(p.Srv(), src).found) << "no cache folder";
  // The cache folder is taken from the poster's path; the poster itself is never made, as only
  // sheet.jpg is looked for.
  src.poster = "cache/s1/poster.jpg";
  EXPECT_FALSE(KeptSheet(p.Srv(), src).found) << "no sheet in it";
  fs::create_directories(fs::path(p.dir.path) / "cache" / "s1");
  std::ofstream(fs::path(p.dir.path) / "cache" / "s1" / "sheet.jpg") << "";
  EXPECT_FALSE(KeptSheet(p.Srv(), src).found) << "an empty sheet";
  // The bytes are passed on without decoding, so any text will do.
  std::ofstream(fs::path(p.dir.path) / "cache" / "s1" / "sheet.jpg") << "JPEG";
  Kept kept = KeptSheet(p.Srv(), src);
  ASSERT_TRUE(kept.found);
  EXPECT_EQ(kept.jpeg, "JPEG");
  EXPECT_EQ(kept.frames.size(), 12u);
  src.still = true;
  EXPECT_FALSE(KeptSheet(p.Srv(), src).found) << "a still has none";
  src.still = false;
  src.media.clear();
  EXPECT_FALSE(KeptSheet(p.Srv(), src).found) << "nor a source without media";
}

TEST(KeptSheet, OnlyASheetInsideTheProjectsCacheIsRead) {
  Project p;
  const fs::path project = p.dir.path;
  testdir::TempDir outside{"kept-outside"};
  // A sheet lies in each folder, so a refusal below can only come from where the folder is, not
  // from a missing file.
  for (const fs::path& folder : {fs::path(outside.path), project / "Media", project / "cache/s1"}) {
    fs::create_directories(folder);
    std::ofstream(folder / "sheet.jpg") << "JPEG";
  }
  fs::create_directory_symlink(outside.path, project / "cache/out");
  fs::create_directory_symlink(project / "cache/s1", project / "cache/alias");
  // A relative way out of the project, so that the stored folder starts with cache/ as text yet
  // resolves outside it.
  const std::string up = fs::relative(outside.path, project).string();
  struct Case {
    std::string folder;
    bool read;
  } cases[] = {
      {"cache/../" + up, false},  // out of the project
      {"cache/../Media", false},  // in the project, out of its cache
      {"cache/out", false},       // a link in the cache to a folder outside
      {"cache/alias", true},      // a link that stays in the cache
      {"cache/s1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    engine::Source src = sourceOf("s1", "Media/s1.mov", 100);
    src.poster = c.folder + "/poster.jpg";
    // Both functions must agree, or a sheet would be announced that can't be read.
    EXPECT_EQ(KeptSheet(p.Srv(), src).found, c.read);
    EXPECT_EQ(HasKeptSheet(p.Srv(), src), c.read);
  }
}

}  // namespace
}  // namespace tulvo::readback
