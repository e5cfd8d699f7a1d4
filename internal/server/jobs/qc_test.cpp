/*
 * Checks the measurements at two levels: QCOf on hand-written FFmpeg output, and renderQC on small
 * files that FFmpeg makes in a temporary folder. The second kind needs ffmpeg and ffprobe to be
 * installed. Both use a render that starts at frame 100, so a lost offset shows up as wrong
 * frames. The file size helper is tested at the end.
 */
#include "internal/server/jobs/qc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "internal/osproc/run.h"
#include "internal/testdir/testdir.h"

namespace tulvo::jobs {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using Stretches = std::vector<std::vector<int64_t>>;

TEST(QCOf, ReadsTheSummaryAndTheStretchesInTimelineFrames) {
  // The running line's figures (-19.0, 0.0, -3.0) all differ from the summary's (-23.0, 4.5,
  // -1.5), so reading the wrong place fails the test.
  const std::string summary =
      "t: 0.4 M: -20.1 S: -120.7 I: -19.0 LUFS LRA: 0.0 LU FTPK: -3.0 dBFS TPK: -3.0 dBFS\n"
      "[Parsed_ebur128_0 @ 0x1] Summary:\n\n  Integrated loudness:\n    I:         -23.0 LUFS\n"
      "    Threshold: -33.0 LUFS\n\n  Loudness range:\n    LRA:         4.5 LU\n"
      "    Threshold: -43.0 LUFS\n\n  True peak:\n    Peak:       -1.5 dBFS\n";
  struct Case {
    const char* name;
    std::string out;
    double lufs, peak, lra;
    Stretches black, frozen;
  };
  // Worked frames, from first 100 at 24 fps: 3.0625 s is 73.5 frames, rounded to 74, so 174;
  // 3.1875 s is 76.5, rounded to 77, so 177. The open freeze starts at 4.04167 s, 97 frames in, so
  // 197.
  const std::vector<Case> cases = {
      {"the closing summary wins over the running lines", summary, -23, -1.5, 4.5, {}, {}},
      {"digital silence", "Summary:\n    I:         -70.0 LUFS\n    Peak:       -inf dBFS\n", -70,
       -144, 0, {}, {}},
      {"a peak below the floor", "    Peak:      -200.5 dBFS\n", 0, -144, 0, {}, {}},
      {"nothing measured", "Output #0, null\n", 0, 0, 0, {}, {}},
      // Halves round away from zero.
      {"black stretches from frame 100 at 24 fps",
       "[blackdetect @ 0x2] black_start:2 black_end:2.5 black_duration:0.5\n"
       "[blackdetect @ 0x2] black_start:3.0625 black_end:3.1875 black_duration:0.125\n",
       0, 0, 0, {{148, 160}, {174, 177}}, {}},
      // The one that never ends lasts to the render's end frame.
      {"a freeze that ends, then one that never does",
       "lavfi.freezedetect.freeze_start: 1\nlavfi.freezedetect.freeze_duration: 1.5\n"
       "lavfi.freezedetect.freeze_end: 2.5\nlavfi.freezedetect.freeze_start: 4.04167\n",
       0, 0, 0, {}, {{124, 160}, {197, 244}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 100 to 244 is 144 frames, or 6 s at 24 fps.
    const QC qc = QCOf(c.out, 100, 244, 24);
    EXPECT_DOUBLE_EQ(qc.Loudness, c.lufs);
    EXPECT_DOUBLE_EQ(qc.TruePeak, c.peak);
    EXPECT_DOUBLE_EQ(qc.LRA, c.lra);
    EXPECT_EQ(qc.Black, c.black);
    EXPECT_EQ(qc.Frozen, c.frozen);
  }
}

// A render with no findings must still give [] for both lists, not null or a missing key.
TEST(QCOf, WritesEmptyStretchesAsLists) {
  EXPECT_EQ(jsonform::toJSON(QCOf("", 0, 10, 25)),
            R"({"lufs":0,"true_peak":0,"lra":0,"black":[],"frozen":[]})");
}

class RenderQC : public ::testing::Test {
 protected:
  // 6 s at 24 fps: moving noise, black from 2 s to 2.5 s, still grey from
  // 4 s to the end; with sound a 1 kHz tone at -18 dBFS, or none.
  std::string make(const std::string& name, bool sound) {
    // Frames 48 to 59 are black: 59 falls at 2.458 s, and 60, at 2.5 s, is past the 2.49 limit.
    // The grey starts at frame 96. The noise depends on the frame number N, so it doesn't count as
    // frozen, and ffv1 is lossless, so the levels reach the detectors unchanged.
    const std::string out = dir / name;
    std::vector<std::string> args = {
        "-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i",
        "color=gray:s=320x180:r=24:d=6,format=yuv420p,"
        "geq=lum='if(between(T,2,2.49),0,if(gte(T,4),128,mod(N*37+X*Y,255)))':cb=128:cr=128"};
    if (sound) args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=1000:duration=6"});
    args.insert(args.end(), {"-c:v", "ffv1"});
    if (sound) args.insert(args.end(), {"-c:a", "pcm_s16le"});
    args.push_back(out);
    auto ran = osproc::CombinedOutput({}, osproc::ProbeTime, "ffmpeg", args);
    // EXPECT and not ASSERT, which can't be used in a function that returns a value.
    EXPECT_TRUE(ran.status) << ran.output;
    return out;
  }
  // GoogleTest builds a new fixture for each test, so tests don't share this folder.
  testdir::TempDir dir{"render-qc"};
};

TEST_F(RenderQC, MeasuresARealFileWithOrWithoutSound) {
  for (const bool sound : {true, false}) {
    SCOPED_TRACE(sound ? "with sound" : "without sound");
    auto qc = renderQC({}, make(sound ? "cut.mkv" : "mute.mkv", sound), 100, 244, 24);
    // Must stop here on failure, as the lines below read through qc.
    ASSERT_TRUE(qc) << qc.error().message();
    if (sound) {
      // A full-scale 1 kHz sine reads -3.01 LUFS; this one is 18.06 dB down.
      EXPECT_NEAR(qc->Loudness, -21.1, 0.3);
      EXPECT_NEAR(qc->TruePeak, -18.1, 0.3);
      EXPECT_NEAR(qc->LRA, 0, 0.5);
    } else {
      // With no sound the meter isn't run, so its values keep their 0.
      EXPECT_EQ(qc->Loudness, 0);
      EXPECT_EQ(qc->TruePeak, 0);
    }
    // Black from 2 s to 2.5 s is frames 48 to 60 of the file, moved by 100. It is still for only
    // half a second, under the 1 s a freeze needs, so it isn't in Frozen as well.
    EXPECT_THAT(qc->Black, ElementsAre(ElementsAre(148, 160)));
    // The still end never stops before the file does.
    EXPECT_THAT(qc->Frozen, ElementsAre(ElementsAre(196, 244)));
  }
}

TEST_F(RenderQC, FailsOnAFileThatIsNoMedia) {
  // The file exists but can't be probed, so the error comes from ffprobe before any decoding.
  std::ofstream(dir / "notes.mkv") << "not a video";
  EXPECT_FALSE(renderQC({}, dir / "notes.mkv", 0, 10, 24));
}

TEST(SizeOf, CountsRegularFilesOnly) {
  testdir::TempDir dir("size-of");
  std::ofstream(dir / "f.bin") << "12345";
  fs::create_directories(dir / "seq");
  // 0 stands for a folder and for a missing path alike, so callers can't tell these from an empty
  // file.
  EXPECT_EQ(sizeOf(dir / "f.bin"), 5);
  EXPECT_EQ(sizeOf(dir / "seq"), 0);
  EXPECT_EQ(sizeOf(dir / "missing"), 0);
}

}  // namespace
}  // namespace tulvo::jobs
