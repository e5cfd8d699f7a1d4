/*
 * Checks captions text, file writing and path naming against one made-up cut whose word frames are
 * known exactly. At 24 fps each expected time can be worked out by hand: take the stretch's first
 * frame from the word's frame and divide by 24. The write test compares the file with what
 * CaptionsText gives for the same stretch, so the wording is pinned in one place.
 */
#include "internal/server/jobs/captions_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "internal/jsonform/record.h"
#include "internal/testdir/testdir.h"

namespace tulvo::jobs {
namespace {

namespace fs = std::filesystem;

// A 24 fps cut that plays one source from its start on A1: a sentence at
// 264, two words at 312 and 330, and nine nine-letter words from 400 on.
struct Talk {
  // The clip starts at timeline frame 0 and runs the source's full 480 frames, so word frames and
  // timeline frames are the same numbers.
  engine::Timeline t;
  engine::Sources sources;

  Talk() {
    engine::Source s;
    s.id = "talk";
    s.fps = 24;
    s.frames = 480;
    engine::Line l;
    l.words = {{200, 230, "Before", 0}, {264, 276, "Hello", 0}, {276, 288, "world.", 0},
               {312, 324, "Again", 0},  {330, 340, "late", 0}};
    // Two frames each with no gap, from 400 to 418, so that only the line and caption limits can
    // split them.
    for (int64_t k = 0; k < 9; ++k) l.words.push_back({400 + 2 * k, 402 + 2 * k, "abcdefghi", 0});
    l.in = l.words.front().in;
    l.out = l.words.back().out;
    s.lines = {l};
    sources = engine::Sources(engine::Sources::Map{{"talk", s}});
    t.fps = 24;
    t.tracks = {{.id = "A1", .kind = "audio"}};
    t.clips = jsonform::SharedList<engine::Clip>(std::vector<engine::Clip>{
        {.id = "c1", .track = "A1", .src = "talk", .at = 0, .len = 480}});
  }
};

TEST(CaptionsText, CountsFromTheStretchsFirstFrame) {
  const Talk talk;
  // Four words and three spaces make 39 characters; a fifth word would make 49, past the limit of
  // 42.
  const std::string nine = "abcdefghi abcdefghi abcdefghi abcdefghi";
  struct Case {
    const char* name;
    int64_t first, end;
    const char* kind;
    std::string text;
  };
  // In the first case "world." ends at 288, which is 48 frames or 2 s in, and the hold of 6 frames
  // gives 2.250. In the second, "late" starts at 330, the excluded end, so "Again" is last: 72 to
  // 84, held to 90, or 3.750. In the third, eight words fill a caption up to frame 16, where the
  // next begins, so it gets no hold; the ninth word starts there and is stretched to 18 frames,
  // ending at 34, or 1.417.
  const std::vector<Case> cases = {
      {"srt, broken at the sentence end, held a quarter second",
       240, 400, "srt",
       "1\n00:00:01,000 --> 00:00:02,250\nHello world.\n\n"
       "2\n00:00:03,000 --> 00:00:04,417\nAgain late\n\n"},
      {"vtt, the word at the end frame cut, the last caption at least 0.75 s",
       240, 330, "vtt",
       "WEBVTT\n\n00:00:01.000 --> 00:00:02.250\nHello world.\n\n"
       "00:00:03.000 --> 00:00:03.750\nAgain\n\n"},
      {"lines of at most 42 characters, two a caption",
       400, 480, "srt",
       "1\n00:00:00,000 --> 00:00:00,667\n" + nine + "\n" + nine + "\n\n"
       "2\n00:00:00,667 --> 00:00:01,417\nabcdefghi\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = CaptionsText(talk.t, talk.sources, c.first, c.end, c.kind);
    ASSERT_TRUE(text) << text.error().message();
    EXPECT_EQ(*text, c.text);
  }
}

TEST(CaptionsText, NothingHeardIsAHintedError) {
  const Talk talk;
  Talk muted;
  // Only the track differs from talk, so the error on 240 to 400 comes from the mute and not from
  // missing words.
  muted.t.tracks[0].mute = true;
  struct Case {
    const Talk* cut;
    int64_t first, end;
  };
  // Before the first word; the words' stretch on a muted track.
  for (const Case& c : {Case{&talk, 0, 200}, Case{&muted, 240, 400}}) {
    auto text = CaptionsText(c.cut->t, c.cut->sources, c.first, c.end, "srt");
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message(),
              "nothing said is known on this stretch, so there are no captions to write");
    EXPECT_EQ(errs::HintOf(text.error()),
              "hear the sources first (media.transcribe) or read in subtitles (media.subtitles)");
  }
}

TEST(WriteCaptions, ReplacesTheFileWholeOrLeavesItAsItWas) {
  const Talk talk;
  testdir::TempDir dir("captions");
  const std::string path = dir / "cut.vtt";
  std::ofstream(path) << "old";
  auto read = [&] {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };

  // Nothing is heard before 200.
  EXPECT_FALSE(WriteCaptions(talk.t, talk.sources, 0, 200, "vtt", path));
  // The failed call neither emptied nor removed the earlier file.
  EXPECT_EQ(read(), "old");

  ASSERT_TRUE(WriteCaptions(talk.t, talk.sources, 240, 330, "vtt", path));
  EXPECT_EQ(read(), *CaptionsText(talk.t, talk.sources, 240, 330, "vtt"));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path)) ++files;
  // One entry means that no temporary file was left beside the written one.
  EXPECT_EQ(files, 1u);

  // The folder doesn't exist and isn't made on the way, so the write fails.
  EXPECT_FALSE(WriteCaptions(talk.t, talk.sources, 240, 330, "srt", dir / "missing/cut.srt"));
}

TEST(CaptionsPath, TakesTheOutputsPlaceWithoutItsExtension) {
  struct Case {
    const char* output;
    const char* kind;
    const char* path;
  };
  // Only the last part of the path loses an extension: the dot in the folder name v1.2 stays.
  for (const Case& c : {Case{"/p/renders/Cut · h264.mp4", "srt", "/p/renders/Cut · h264.srt"},
                        Case{"/p/renders/Cut · png.png", "vtt", "/p/renders/Cut · png.vtt"},
                        Case{"/p/v1.2/out", "srt", "/p/v1.2/out.srt"}})
    EXPECT_EQ(CaptionsPath(c.output, c.kind), c.path) << c.output;
}

}  // namespace
}  // namespace tulvo::jobs
