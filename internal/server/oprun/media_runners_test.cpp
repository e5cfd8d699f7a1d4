/*
 * Runs the media operations against a fixture project that holds the source s1, mostly through
 * op(), which gives back the JSON a caller would see. The tests look at that answer and also at
 * what the operation left behind, in the engine's sources or in the project's folders. Refusals
 * are checked the same way, to show that nothing was changed or copied.
 */
#include "internal/server/oprun/media_runners.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/oprun/landing_fixture_test.h"
#include "internal/server/oprun/runners.h"
#include "internal/text/fonts_found.h"

namespace tulvo::oprun {
namespace {

namespace fs = std::filesystem;
using testing::json;

struct MediaSourceOps : testing::Landing {
  void SetUp() override {
    Landing::SetUp();
    StartUp();
  }
  // Makes the parent folders first, so a case can name a nested path. Binary mode keeps the byte
  // order mark and the \r\n endings as given, and the temporary stream is closed before the path
  // is returned for use in the arguments.
  std::string write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Looks the source up afresh and copies it, so a call made after an operation sees the new
  // state. It needs s1 to exist.
  engine::Source s1() { return *e->Src().find("s1"); }
};

TEST_F(MediaSourceOps, SubtitlesBecomeTheSourcesHeardLines) {
  // 70000 characters is more than the 65536 of 64 KiB, so the cue after this line must not appear.
  const std::string big(70000, 'x');
  // Expected times are in frames with the offset of 10 added. One second is 25 frames here, so 1.5
  // s is 37.5, cut to 37, and gives 47; 2.25 s is 56.25 and gives 66. Cue 2 of the first case has
  // nothing left once its tags are gone, so it yields no line.
  struct Case {
    std::string name, text;
    json lines;  // the lines kept, each [in, out, text]
  } cases[] = {
      {"cue.srt",
       "\xEF\xBB\xBF"
       "1\r\n00:00:01,5 --> 00:00:02,250\r\n<i>Hello</i>\r\nthere\r\n\r\n"
       "2\n00:00:03,000 --> 00:00:04,000\n<b></b>\n\n"
       "3\n00:00:05.25 --> 00:00:06.000\n  last  ",
       {{47, 66, "Hello there"}, {141, 160, "last"}}},
      // The header and notes stand outside any cue.
      {"talk.vtt",
       "WEBVTT\n\nNOTE a note\n\n00:00:00.000 --> 00:00:00.400 align:start\n- Hi\n",
       {{10, 20, "- Hi"}}},
      // A line past 64 KiB ends the reading there.
      {"long.srt",
       "00:00:00,000 --> 00:00:01,000\nkept\n\n" + big +
           "\n\n00:00:02,000 --> 00:00:03,000\nlost\n",
       {{10, 35, "kept"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write(tmp / c.name, c.text);
    json env = op("media.subtitles", {{"src", "s1"}, {"path", path}, {"offset", 10}});
    ASSERT_EQ(env["status"], "ok") << env.dump();
    json lines = json::array();
    for (const engine::Line& l : s1().lines) lines.push_back({l.in, l.out, l.text});
    // The cases share s1 and the whole list is compared, so this also shows that an import
    // replaces the lines of the one before.
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(s1().heard, "subtitles");
    EXPECT_EQ(env["result"]["src"], "s1");
    EXPECT_EQ(env["result"]["lines"], c.lines.size());
    // The outer brackets are needed: the macro would otherwise split its arguments at the commas
    // inside the braces.
    EXPECT_EQ(env["result"]["first"],
              (json{{"in", c.lines[0][0]}, {"out", c.lines[0][1]}, {"text", c.lines[0][2]}}));
    const json& end = c.lines.back();
    EXPECT_EQ(env["result"]["last"], (json{{"in", end[0]}, {"out", end[1]}, {"text", end[2]}}));
  }
}

TEST_F(MediaSourceOps, SubtitlesRefuseWhatTheyCannotRead) {
  // The lone "1" could be a cue number, but no timing follows it. The next file has a timing whose
  // text is only tags, and it gets the same error.
  const std::string untimed = write(tmp / "words.srt", "just words\n\n1\n");
  const std::string empty = write(tmp / "empty.srt", "00:00:01,000 --> 00:00:02,000\n<i></i>\n");
  fs::create_directories(tmp / "a folder");
  struct Case {
    json args;
    std::string error;
  } cases[] = {
      {{{"src", "s1"}, {"path", untimed}}, "no timed lines in words.srt"},
      {{{"src", "s1"}, {"path", empty}}, "no timed lines in empty.srt"},
      {{{"src", "s1"}, {"path", tmp / "none.srt"}}, "there is no " + (tmp / "none.srt")},
      {{{"src", "s1"}, {"path", tmp / "a folder"}}, "there is no " + (tmp / "a folder")},
      {{{"src", "nope"}, {"path", untimed}}, "no source nope"},
  };
  // A folder is reported like a missing file. In the last case the file is unusable too, yet the
  // unknown source is the error told.
  for (const auto& c : cases) {
    json env = op("media.subtitles", c.args);
    EXPECT_EQ(env["status"], "error") << c.args.dump();
    EXPECT_EQ(env.value("error", ""), c.error) << c.args.dump();
  }
  // None of the refusals may have touched the source.
  EXPECT_TRUE(s1().lines.empty());
  EXPECT_EQ(s1().heard, "");
}

// The smallest useful cube: size 2 needs 2 x 2 x 2 = 8 rows, with red changing fastest.
const char* const kCube =
    "TITLE \"warm\"\nLUT_3D_SIZE 2\n"
    "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";

TEST_F(MediaSourceOps, LutImportChecksTheFileAndKeepsItsName) {
  // The upper-case extension has to pass the check and still be kept in the stored name.
  const std::string look = write(tmp / "grades/Look.CUBE", kCube);
  json env = op("media.lut_import", {{"path", look}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  EXPECT_EQ(env["result"], (json{{"lut", "Look.CUBE"}}));
  EXPECT_EQ(env["note"], "grade.lut takes it by this name");
  const std::string kept = e->Dir() + "/LUTs/Look.CUBE";
  EXPECT_EQ(server::testing::slurp(kept), kCube);
  // These four bits are mode 0644, compared against the full permission mask so that an extra bit
  // would fail too.
  EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);

  // A name relative to the project is read from the project's folder.
  write(e->Dir() + "/in/Rel.cube", kCube);
  env = op("media.lut_import", {{"path", "in/Rel.cube"}});
  EXPECT_EQ(env["result"], (json{{"lut", "Rel.cube"}})) << env.dump();

  // The contents are a good cube each time, so the refusal can come only from the name. In the
  // first two the last dot lies before a separator.
  struct Case {
    std::string path, error;
  } cases[] = {
      {write(tmp / "looks.cube/warm", kCube), "a LUT is a .cube or .3dl file"},
      {write(tmp / "v1.2\\warm", kCube), "a LUT is a .cube or .3dl file"},
      {write(tmp / "warm.png", kCube), "a LUT is a .cube or .3dl file"},
  };
  for (const auto& c : cases) {
    env = op("media.lut_import", {{"path", c.path}});
    EXPECT_EQ(env.value("error", ""), c.error) << c.path;
  }
  // Only one of the eight rows is there, so the extension passes and the parse fails.
  env = op("media.lut_import", {{"path", write(tmp / "bad.cube", "LUT_3D_SIZE 2\n0 0 0\n")}});
  EXPECT_EQ(env["status"], "error");
  EXPECT_FALSE(fs::exists(e->Dir() + "/LUTs/bad.cube"));
  // The two entries are Look.CUBE and Rel.cube, so no refused file was left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(e->Dir() + "/LUTs"), fs::directory_iterator()), 2);
}

TEST_F(MediaSourceOps, ColourIsSetForAllOrNone) {
  // A copy of s1 under another id gives the project a second source to set.
  engine::Source s2 = s1();
  s2.id = "s2";
  e->AddSources(engine::Bin{.id = "media", .name = "Media"}, {s2});
  const std::string note =
      "the project works in Rec.709, which shows every source as it is: project.set "
      "working=acescct brings them in from their colour";
  // The unknown id stands between two known ones, so setting them one by one would have changed s1
  // before the error.
  json env = op("media.colour", {{"srcs", {"s1", "nope", "s2"}}, {"input", "arri_logc4"}});
  EXPECT_EQ(env.value("error", ""), "no source nope");
  EXPECT_EQ(env.value("hint", ""), "inspect what=sources lists them");
  // The op's own check refuses an unknown input; an unchecked caller meets
  // the runner's.
  EXPECT_EQ(op("media.colour", {{"srcs", {"s1"}}, {"input", "logc"}})["status"], "error");
  server::OpCall call{.Srv = p->View, .Tl = tl};
  call.Args = json{{"srcs", {"s1"}}, {"input", "logc"}}.get<registry::Args>();
  auto unchecked = server::OpRunners().at("media.colour")(call);
  ASSERT_FALSE(unchecked);
  EXPECT_EQ(unchecked.error().message(), "no input colour logc");
  // Still empty after all three refusals.
  EXPECT_EQ(s1().colour, "");
  EXPECT_EQ(e->Src().find("s2")->colour, "");

  env = op("media.colour", {{"srcs", {"s1", "s2"}}, {"input", "arri_logc4"}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  EXPECT_EQ(env["result"], (json{{"srcs", {"s1", "s2"}}, {"input", "arri_logc4"}, {"note", note}}));
  EXPECT_EQ(s1().colour, "arri_logc4");
  EXPECT_EQ(e->Src().find("s2")->colour, "arri_logc4");

  // An empty input takes the source back to what its file says.
  env = op("media.colour", {{"srcs", {"s1"}}, {"input", ""}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  EXPECT_EQ(s1().colour, "");
  // Only the source named in the call is reset.
  EXPECT_EQ(e->Src().find("s2")->colour, "arri_logc4");
}

// The op route reaches the font list and import the fonts routes use; a
// name relative to the project is read from the project's folder.
TEST_F(MediaSourceOps, FontsAreListedAndAFontFileIsCopiedIntoFonts) {
  // The callback captures this fixture, so the end of the test puts one in its place that captures
  // nothing.
  text::SetFontProjects([this] { return std::vector<std::string>{e->Dir()}; });
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  fs::create_directories(e->Dir() + "/in");
  // Throws if the system font is not installed at that path, which fails the test.
  fs::copy_file(dejavu, e->Dir() + "/in/Brand.ttf");

  json env = op("media.font_import", {{"path", "in/Brand.ttf"}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  ASSERT_EQ(env["result"]["fonts"].size(), 1u) << env.dump();
  EXPECT_EQ(env["result"]["fonts"][0]["in_project"], true);
  EXPECT_EQ(env["result"]["fonts"][0]["path"], e->Dir() + "/Fonts/Brand.ttf");
  EXPECT_EQ(server::testing::slurp(e->Dir() + "/Fonts/Brand.ttf"), server::testing::slurp(dejavu));

  env = op("media.fonts", json::object());
  ASSERT_EQ(env["status"], "ok") << env.dump();
  EXPECT_EQ(env["result"]["builtin"].size(), 28u);
  EXPECT_EQ(env["result"]["builtin"][0].size(), 2u) << "id and note";
  const json& found = env["result"]["found"];
  EXPECT_TRUE(std::any_of(found.begin(), found.end(),
                          [](const json& f) { return f["in_project"] == true; }))
      << "the import's scan is the one listed";

  // The name ends in .ttf but the contents are plain text, so the refusal rests on the contents.
  env = op("media.font_import", {{"path", write(tmp / "notes.ttf", "some notes")}});
  EXPECT_EQ(env.value("error", ""), "that isn't a TrueType or OpenType font file");
  EXPECT_FALSE(fs::exists(e->Dir() + "/Fonts/notes.ttf"));
  text::SetFontProjects([] { return std::vector<std::string>{}; });
}

}  // namespace
}  // namespace tulvo::oprun
