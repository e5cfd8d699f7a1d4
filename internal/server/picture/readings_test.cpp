/*
 * Builds small clips and sources, asks readingOf how to read them, and compares the FFmpeg
 * arguments, the filter chain and the flags that come back as exact text and numbers. The argument
 * lists are not run; FFmpeg itself is started to encode the sample files whose pixel form matters.
 * Reader gathers the options a test may change and turns them into the DecodeFor and Layer of one
 * call, while inputOf and chainOf cut the two interesting parts out of the argument list. The
 * expected times follow from 25 frames a second, so a frame is 0.04 s and the quarter frame of
 * seeking slack is 0.01 s.
 */
#include "internal/server/picture/readings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <fmt/format.h>

#include "internal/engine/model/clips.h"
#include "internal/render/ffmpeg_probes.h"
#include "internal/testdir/testdir.h"

namespace tulvo::picture {
namespace {

using Args = std::vector<std::string>;

// The end of the chain for an 8-bit reading of a 64 × 36 moving source in a 64 × 36 frame. The
// tests put a clip's own filters in front and compare the whole chain, so a filter too many or in
// the wrong place fails as well.
const std::string kTail =
    "scale=64:36:flags=bicubic:in_color_matrix=bt709:out_range=pc,format=rgba";

// The thread count expected of a lone decoder with small frames. hardware_concurrency may return 0
// when the count is unknown, which gives 2 here.
std::string threads() { return std::to_string(std::max(2u, std::thread::hardware_concurrency())); }

// 1000 frames and two media entries. The order matters: a clip that names no media reads the first
// entry, and the gap cases rely on "alt" being a later one.
engine::Source source(int64_t w, int64_t h) {
  engine::Source s;
  s.id = "s";
  s.frames = 1000;
  s.w = w;
  s.h = h;
  s.media = {{"plate", "video", "", 0, "/media/s.mov"}, {"alt", "video", "", 0, "/media/alt.mov"}};
  return s;
}

// A speed left at 0 is read as normal speed: the chains expected for such clips divide by 1.
engine::Clip clip(int64_t at, int64_t in, int64_t len, double speed = 0) {
  engine::Clip c;
  c.id = "c";
  c.at = at;
  c.in = in;
  c.len = len;
  c.speed = speed;
  return c;
}

// Takes the clip by value and gives back the changed copy, so calls can be nested around clip()
// and the caller's clip stays as it was.
engine::Clip withEffect(engine::Clip c, std::string kind, double amount, double speed = 0) {
  engine::Effect e;
  e.kind = std::move(kind);
  e.amount = amount;
  e.speed = speed;
  c.fx.push_back(e);
  return c;
}

// A single key holds its speed through the whole clip: with {0, 2} ten timeline frames move on by
// 20 source frames. The keys take the place of the clip's own speed, its direction included.
engine::Clip withSpeedKeys(engine::Clip c, std::vector<std::pair<int64_t, double>> keys) {
  for (auto [f, v] : keys) c.anim["speed"].push_back(engine::Key{.f = f, .v = v});
  return c;
}

// The arguments between "-nostdin" and "-map": where the input is read.
Args inputOf(const Args& a) {
  // Needs "-nostdin" in the list, since the step past it is taken without a check. The options
  // before it are the same for every reading and are left out of the comparison.
  auto from = std::find(a.begin(), a.end(), "-nostdin") + 1;
  return Args(from, std::find(from, a.end(), "-map"));
}

// Needs a "-vf" with its value after it. A reading with nothing to filter still has one, with the
// chain "null".
std::string chainOf(const Args& a) { return *(std::find(a.begin(), a.end(), "-vf") + 1); }

// The options of one test at their usual values: a 64 × 36 frame at 25 fps, no smooth slow motion,
// no raw YUV. A test changes the fields it is about before calling of(), and a copy of a Reader
// can be changed without touching the first.
struct Reader {
  CompOpts o{.W = 64, .H = 36, .FPS = 25};
  Spaces spaces;
  StretchFunc stretch;
  bool yuv420 = false;
  decltype(DecodeFor::yuv) yuv;
  int together = 1;
  // The layer spans the clip from its start to its end unless B is given. The layer points at c
  // and s and the DecodeFor refers to this Reader's fields, so they must outlive the call. URLs
  // are passed through as paths, so the media's own names show up in the arguments.
  errs::Result<Reading> of(const engine::Clip& c, const engine::Source& s, int64_t f,
                           int64_t B = 0) const {
    const DecodeFor d{.O = o,
                      .spaces = spaces,
                      .file = [](std::string_view url) { return std::string(url); },
                      .stretch = stretch,
                      .yuv420 = yuv420,
                      .yuv = yuv,
                      .together = together};
    const Layer l{.C = &c, .Src = &s, .A = c.at, .B = B ? B : c.at + c.len};
    // A default stop token can never ask for a stop, so the reading runs to its end.
    return readingOf({}, d, l, f);
  }
};

// Frame 100 is the clip's first and shows source frame 50, hence the seek to 50 / 25 = 2 s. Speed
// 2 becomes a division of the timestamps by 2, after which fps=25 drops every second frame.
TEST(Readings, WholeArgumentsOfAForwardClipAndAStill) {
  Reader rd;
  engine::Source s = source(64, 36);
  auto r = rd.of(clip(100, 50, 100, 2), s, 100);
  ASSERT_TRUE(r) << r.error().message();
  // Seeking to the frame itself finds a key frame there; the quarter frame
  // before it is kept by the trim.
  EXPECT_EQ(r->args, (Args{"-v", "error", "-nostdin", "-noaccurate_seek", "-ss", "2.000000",
                           "-threads", threads(), "-i", "file:/media/s.mov", "-map", "0:v:0", "-vf",
                           "trim=start=-0.010000,setpts=(PTS-STARTPTS)/2,fps=25," + kTail, "-f",
                           "rawvideo", "-pix_fmt", "rgba", "-"}));
  // With constant speed the frames come out one for each timeline frame, so the stream starts at
  // the frame asked for and no Unit is needed to look up an index.
  EXPECT_EQ(r->next, 100);
  EXPECT_FALSE(r->single);
  EXPECT_FALSE(r->unit);

  // A still is read whole, once, and as BT.601.
  s.still = true;
  // Asked for 20 frames into the clip, yet there is no seek: a still has the same picture at every
  // frame.
  r = rd.of(clip(100, 0, 100), s, 120);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->args,
            (Args{"-v", "error", "-nostdin", "-threads", threads(), "-i", "file:/media/s.mov",
                  "-map", "0:v:0", "-vf",
                  "scale=64:36:flags=bicubic:in_color_matrix=bt601:out_range=pc,format=rgba",
                  "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgba", "-"}));
  EXPECT_TRUE(r->single);
}

TEST(Readings, DecodersReadingTogetherShareTheCores) {
  // At least 1, so that the cases made from it ask for at least one decoder even where the core
  // count is unknown.
  const int cpus = int(std::max(1u, std::thread::hardware_concurrency()));
  const engine::Source s = source(64, 36);
  struct Case {
    int together;
    int threads;
  };
  // Each takes its share, but never fewer than two threads.
  for (const Case& c :
       {Case{1, std::max(2, cpus)}, Case{0, std::max(2, cpus)}, Case{cpus, 2}, Case{4 * cpus, 2}}) {
    Reader rd;
    rd.together = c.together;
    auto r = rd.of(clip(0, 0, 100), s, 0);
    ASSERT_TRUE(r) << r.error().message();
    const Args in = inputOf(r->args);
    auto at = std::find(in.begin(), in.end(), "-threads");
    ASSERT_NE(at, in.end());
    EXPECT_EQ(*(at + 1), std::to_string(c.threads)) << c.together << " together";
  }
}

// One table for the ways a clip can be timed: forward, backwards, frozen, on steps, ramped, and
// with a gap at the start of its file. Each case gives the input arguments, the chain before the
// scale tail, the stream's first index and, for paced readings, which index some timeline frames
// read.
TEST(Readings, KindsOfReading) {
  engine::Clip frozen = clip(100, 30, 50);
  frozen.freeze = true;
  engine::Clip onAlt = clip(0, 50, 100);
  onAlt.media = "alt";
  engine::Clip backOnAlt = clip(100, 10, 50, -1);
  backOnAlt.media = "alt";
  engine::Clip early = clip(0, 0, 100);
  early.media = "alt";
  // For the clip on "alt" from in 50 the lead is 0.04 + 0.5 = 0.54 s, so the seek goes to 2 - 0.54
  // = 1.46 s. start_time=0 makes fps fill the time before the first frame, then the trim cuts the
  // lead off again; without the fill, the trim would count from a frame that comes late.
  const std::string gap = "fps=25:start_time=0,trim=start=0.540000,setpts=PTS-STARTPTS,";
  struct Case {
    const char* name;
    engine::Clip c;
    double gap;  // the source's
    int64_t f;
    Args input;
    std::string chain;  // before the scale tail
    int64_t next;
    bool single;
    std::vector<std::pair<int64_t, int64_t>> unit;  // timeline frame, index read
  };
  const std::string T = threads();
  // The backwards cases seek a quarter frame before the lowest frame read: for frames 6 to 59 that
  // is (6 - 0.25) / 25 = 0.23 s, and 54 frames last 2.16 s. At speed -2 from frame 110, frames 5
  // to 89 give 0.19 s and 85 × 0.04 = 3.4 s. On steps of 2, clip frame 3 shows what frame 2 does,
  // source frame 22, hence 0.88 s. The backwards clip with a gap starts at 6 / 25 = 0.24 s, less
  // than the full lead, so it seeks to 0 and lasts 2.16 + 0.24 = 2.4 s.
  const std::vector<Case> cases = {
      {"the first frame at in 0 seeks to 0",
       clip(100, 0, 100),
       0,
       100,
       {"-ss", "0.000000", "-threads", T, "-i", "file:/media/s.mov"},
       "setpts=(PTS-STARTPTS)/1,fps=25,",
       100,
       false,
       {}},
      {"from a later frame at half speed",
       clip(100, 50, 100, 0.5),
       0,
       110,
       {"-noaccurate_seek", "-ss", "2.200000", "-threads", T, "-i", "file:/media/s.mov"},
       "trim=start=-0.010000,setpts=(PTS-STARTPTS)/0.5,fps=25,",
       110,
       false,
       {}},
      // Span 50 from in 10: the clip shows 59 down to 10, read from 6.
      {"backwards from 4 frames before the lowest shown",
       clip(100, 10, 50, -1),
       0,
       100,
       {"-ss", "0.230000", "-t", "2.160000", "-threads", T, "-i", "file:/media/s.mov"},
       "fps=25,reverse,setpts=(PTS-STARTPTS)/1,fps=25,",
       100,
       false,
       {}},
      {"backwards at speed 2 from later",
       clip(100, 10, 50, -2),
       0,
       110,
       // Span 100: frame 0 shows 109, frame 10 89, the last 11; from 11 - 4 - 2.
       {"-ss", "0.190000", "-t", "3.400000", "-threads", T, "-i", "file:/media/s.mov"},
       "fps=25,reverse,setpts=(PTS-STARTPTS)/2,fps=25,",
       110,
       false,
       {}},
      {"frozen: one frame at in, no early start",
       frozen,
       0,
       120,
       {"-ss", "1.200000", "-threads", T, "-i", "file:/media/s.mov"},
       "",
       0,
       true,
       {}},
      {"on steps of 2: paced from the frame shown",
       withEffect(clip(100, 20, 50), "steps", 1, 2),
       0,
       103,
       {"-noaccurate_seek", "-ss", "0.880000", "-threads", T, "-i", "file:/media/s.mov"},
       "trim=start=-0.010000,setpts=PTS-STARTPTS,fps=25,",
       0,
       false,
       {{103, 0}, {104, 2}, {105, 2}, {106, 4}}},
      {"a forward ramp: paced",
       withSpeedKeys(clip(100, 0, 50), {{0, 2}}),
       0,
       100,
       {"-ss", "0.000000", "-threads", T, "-i", "file:/media/s.mov"},
       "setpts=PTS-STARTPTS,fps=25,",
       0,
       false,
       {{100, 0}, {110, 20}}},
      {"a forward ramp over a backwards speed still plays forward",
       withSpeedKeys(clip(100, 0, 50, -1), {{0, 1}}),
       0,
       110,
       {"-noaccurate_seek", "-ss", "0.400000", "-threads", T, "-i", "file:/media/s.mov"},
       "trim=start=-0.010000,setpts=PTS-STARTPTS,fps=25,",
       0,
       false,
       {{110, 0}, {112, 2}}},
      // lead = min(2 s, 1/25 + 0.5).
      {"a gap on another entry: the lead cut off",
       onAlt,
       0.5,
       0,
       {"-ss", "1.460000", "-threads", T, "-i", "file:/media/alt.mov"},
       gap + "setpts=(PTS-STARTPTS)/1,fps=25,",
       0,
       false,
       {}},
      {"a gap with a length: the lead added to it",
       backOnAlt,
       0.5,
       100,
       {"-ss", "0.000000", "-t", "2.400000", "-threads", T, "-i", "file:/media/alt.mov"},
       "fps=25:start_time=0,trim=start=0.240000,setpts=PTS-STARTPTS,"
       "fps=25,reverse,setpts=(PTS-STARTPTS)/1,fps=25,",
       100,
       false,
       {}},
      {"a gap before the lead fits: as far as the start",
       early,
       0.5,
       0,
       {"-ss", "0.000000", "-threads", T, "-i", "file:/media/alt.mov"},
       "fps=25:start_time=0,trim=start=0.000000,setpts=PTS-STARTPTS,"
       "setpts=(PTS-STARTPTS)/1,fps=25,",
       0,
       false,
       {}},
      {"a gap on the first entry does nothing",
       clip(0, 50, 100),
       0.5,
       0,
       {"-noaccurate_seek", "-ss", "2.000000", "-threads", T, "-i", "file:/media/s.mov"},
       "trim=start=-0.010000,setpts=(PTS-STARTPTS)/1,fps=25,",
       0,
       false,
       {}},
  };
  const Reader rd;
  for (const Case& k : cases) {
    engine::Source s = source(64, 36);
    s.gap = k.gap;
    auto r = rd.of(k.c, s, k.f);
    ASSERT_TRUE(r) << k.name << ": " << r.error().message();
    EXPECT_EQ(inputOf(r->args), k.input) << k.name;
    // A frozen clip adds nothing in front, so its chain is the tail alone.
    EXPECT_EQ(chainOf(r->args), k.chain + kTail) << k.name;
    EXPECT_EQ(r->next, k.next) << k.name;
    EXPECT_EQ(r->single, k.single) << k.name;
    // The backwards cases have no frame limit either: at 64 × 36 a piece holds far more frames
    // than these clips have, so each is read in one go.
    EXPECT_EQ(std::count(r->args.begin(), r->args.end(), "-frames:v"), k.single ? 1 : 0) << k.name;
    EXPECT_EQ(r->unit.has_value(), !k.unit.empty()) << k.name;
    // The index counts from the frame the reading starts at. On steps from frame 103 the base is
    // source frame 22, so frames 104 and 105, which both show 24, read index 2.
    for (auto [t, i] : k.unit) EXPECT_EQ((*r->unit)(t), i) << k.name << " at " << t;
    EXPECT_FALSE(r->ramp) << k.name;
    EXPECT_EQ(r->args.back(), "-") << k.name;
  }
}

// FFmpeg's reverse holds its whole input in memory, so a long backwards clip of a large file is
// split up and each reading covers one piece.
TEST(Readings, ABackwardsClipOfALargeFileIsReadInPiecesOfBoundedInput) {
  // Gives "none" when the argument is absent, so a case can also state that there is no frame
  // limit.
  auto after = [](const Args& a, const char* key) {
    auto it = std::find(a.begin(), a.end(), key);
    return it == a.end() ? std::string("none") : *(it + 1);
  };
  // Span 50 from in 10, the lowest frame shown 10; 16 frames of a 4K file
  // a piece.
  const engine::Clip c = clip(100, 10, 50, -1);
  // A 4K frame at 4 bytes a pixel takes 33177600 bytes, and 512 MiB holds 16 of them. The times
  // below are worked out from this 16, so the test stops here if it changes.
  ASSERT_EQ(PieceFrames(1, 3840, 2160), 16);
  struct Case {
    int64_t f;
    // Both seeks lie a quarter frame early: (39 - 0.25) / 25 = 1.55 and (6 - 0.25) / 25 = 0.23.
    // The first piece reads 39 to 59; reversed, 59 to 44 come out first and the frame limit drops
    // the five below, which were read as slack. The last piece reads 6 to 11, which is 0.24 s.
    std::string ss, t, frames;
    int64_t pieceEnd;
  } cases[] = {
      // Frame 100 shows 59: read from 59 - 16 - 4 for 21 frames, 16 of them handed over.
      {100, "1.550000", "0.840000", "16", 116},
      // Frame 148 shows 11: the last piece, from 4 frames before the lowest shown on.
      {148, "0.230000", "0.240000", "none", 0},
  };
  for (const Case& k : cases) {
    auto r = Reader().of(c, source(3840, 2160), k.f);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(after(r->args, "-ss"), k.ss) << k.f;
    EXPECT_EQ(after(r->args, "-t"), k.t) << k.f;
    EXPECT_EQ(after(r->args, "-frames:v"), k.frames) << k.f;
    // The first piece ends before 100 + 16 = 116, where the next reading has to start; 0 means
    // that this one reaches the clip's end.
    EXPECT_EQ(r->pieceEnd, k.pieceEnd) << k.f;
    EXPECT_EQ(r->next, k.f);
  }
}

// 16 source frames fit at 4K. Speed 1.5 would allow 10.67 timeline frames and takes 10, which span
// 15 source frames; speed 0.7 would allow 22 and takes 20, which span 14. A piece that begins on a
// whole source frame is then followed by another that does. At 64 × 36 the bytes would allow far
// more, but 1000 is the limit, and at speed 40 a piece still has one frame.
TEST(Readings, APieceSpansAWholeNumberOfSourceFramesWithinItsBytes) {
  struct {
    double speed;
    int64_t w, h, frames;
  } cases[] = {
      {1, 3840, 2160, 16},
      {1.5, 3840, 2160, 10},
      {0.7, 3840, 2160, 20},
      {1, 1920, 1080, 64},
      {1, 64, 36, 1000},
      {40, 3840, 2160, 1},
      // No whole number of source frames below 16 / 0.3333: as many as fit.
      {0.3333, 3840, 2160, 48},
  };
  for (const auto& k : cases)
    EXPECT_EQ(PieceFrames(k.speed, k.w, k.h), k.frames) << k.speed << " " << k.w;
}

TEST(Readings, ABackwardsRampIsWrittenToAFileReadBySourceFrame) {
  // At speed -1 throughout from in 100: clip frame g shows 100 - g.
  const engine::Clip c = withSpeedKeys(clip(10, 100, 20), {{0, -1}});
  auto r = Reader().of(c, source(64, 36), 15);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_TRUE(r->ramp);
  // The clip's last frame, 29, is clip frame 19 and shows 100 - 19 = 81, the lowest. The seek is
  // (81 - 0.25) / 25 = 3.23 s, and 0.88 s is 22 frames, enough for 81 to 100: the file covers the
  // whole clip although frame 15 was asked for.
  EXPECT_EQ(r->first, 81);
  EXPECT_EQ(inputOf(r->args), (Args{"-ss", "3.230000", "-t", "0.880000", "-threads", threads(),
                                    "-i", "file:/media/s.mov"}));
  // There is no reverse here: the file keeps the source's order, and going backwards is left to
  // the index.
  EXPECT_EQ(chainOf(r->args), "setpts=PTS-STARTPTS,fps=25," + kTail);
  // The ramp file's path follows.
  EXPECT_EQ(Args(r->args.end() - 5, r->args.end()),
            (Args{"-y", "-f", "rawvideo", "-pix_fmt", "rgba"}));
  ASSERT_TRUE(r->unit);
  // For a ramp the Unit gives a source frame, not a place in the file. Frame 15 shows 100 - 5 =
  // 95, which lies 95 - 81 = 14 frames after the file's first.
  EXPECT_EQ((*r->unit)(15), 95);
  EXPECT_EQ((*r->unit)(29), 81);
}

TEST(Readings, SmoothSlowMotionReadsTheStretchAtFourTimesTheRate) {
  Reader rd;
  std::vector<std::string> asked;
  rd.stretch = [&](std::stop_token, const std::string& src, const std::string& file, double from,
                   double duration, double fps) -> errs::Result<std::string> {
    // fmt writes doubles in their shortest form, so 2.0 is logged as "2" and the expected text has
    // no trailing zeros.
    asked.push_back(fmt::format("{} {} {} {} {}", src, file, from, duration, fps));
    return std::string("/p/cache/s/smooth_0123.mp4");
  };
  // Half speed from in 50 over 10 frames: source 50 to 54.5.
  const engine::Clip c = withEffect(clip(0, 50, 10, 0.5), "smooth_slow", 1);
  auto r = rd.of(c, source(64, 36), 3);
  ASSERT_TRUE(r) << r.error().message();
  // The stretch starts at the clip's first frame, 50 / 25 = 2 s, although frame 3 was asked for.
  // Its 0.28 s is 7 source frames, which reaches past 54.5.
  EXPECT_EQ(asked, (std::vector<std::string>{"s /media/s.mov 2 0.28 25"}));
  // No seek: the made file begins where the stretch does.
  EXPECT_EQ(inputOf(r->args),
            (Args{"-threads", threads(), "-i", "file:/p/cache/s/smooth_0123.mp4"}));
  EXPECT_EQ(chainOf(r->args), "setpts=PTS-STARTPTS,fps=100," + kTail);
  EXPECT_EQ(r->next, 0);
  ASSERT_TRUE(r->unit);
  EXPECT_EQ((*r->unit)(0), 0);
  // Timeline frame 3 shows source 51.5, which is 1.5 frames into the stretch and index 1.5 × 4 = 6
  // at four times the rate.
  EXPECT_EQ((*r->unit)(3), 6);

  rd.stretch = [](std::stop_token, const std::string&, const std::string&, double, double,
                  double) -> errs::Result<std::string> {
    return errs::Error("in-between frames for s: exit status 1: no");
  };
  // The maker's error comes back with its message unchanged, and no reading without the in-between
  // frames is given in its place.
  r = rd.of(c, source(64, 36), 3);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "in-between frames for s: exit status 1: no");

  // Backwards it is read as any backwards clip.
  rd.stretch = nullptr;
  // The stretch function is unset, so this passes only if a backwards clip does without it; a
  // forward clip with this effect would be refused.
  r = rd.of(withEffect(clip(0, 50, 10, -0.5), "smooth_slow", 1), source(64, 36), 3);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_NE(chainOf(r->args).find("reverse"), std::string::npos);
}

TEST(Readings, TheClipsFilterWhenAcceptedAndAMessageWhenRefused) {
  engine::Clip c = clip(0, 0, 10);
  // An accepted filter runs after the retiming and before the scale, so it works on frames of the
  // file's own size.
  c.filter = "hflip";
  auto r = Reader().of(c, source(64, 36), 0);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(chainOf(r->args), "setpts=(PTS-STARTPTS)/1,fps=25,hflip," + kTail);

  // FFmpeg's movie filter opens a file by itself and is not accepted. The clip is still read, with
  // the chain it would have without a filter, and one line on stderr names the clip and the
  // reason.
  c.filter = "movie=/etc/passwd";
  ::testing::internal::CaptureStderr();
  r = Reader().of(c, source(64, 36), 0);
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(chainOf(r->args), "setpts=(PTS-STARTPTS)/1,fps=25," + kTail);
  // rfind with position 0 can match only at the start, so this checks what the message begins
  // with.
  EXPECT_EQ(said.rfind("render: the filter on clip c is left out: ", 0), 0u) << said;
  EXPECT_NE(said.find("movie"), std::string::npos) << said;
  EXPECT_EQ(said.back(), '\n');
}

// The 16-bit tail where FFmpeg has zscale: scale changes only the size and zscale does the colour
// conversion. zscale works on planar frames, so gbrp16le stands between it and the packed
// rgba64le.
std::string deepTail() {
  return "scale=64:36:flags=bicubic,zscale=min=709:tin=709:pin=709:m=709:t=709:p=709:r=full,"
         "format=gbrp16le,format=rgba64le";
}

TEST(Readings, TailsByPixelFormatAndSource) {
  Reader rd;
  rd.o.Deep = true;
  engine::Source s = source(64, 36);
  auto r = rd.of(clip(0, 0, 10), s, 0);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_TRUE(r->deep);
  EXPECT_EQ(r->args.end()[-2], "rgba64le");
  EXPECT_EQ(r->FrameBytes(), 64u * 36u * 8u);
  const std::string plain =
      "scale=64:36:flags=bicubic:in_color_matrix=bt709:out_range=pc,format=rgba64le";
  // Which tail is expected depends on the FFmpeg of the machine the test runs on, so the same
  // probe is asked here.
  EXPECT_EQ(chainOf(r->args),
            "setpts=(PTS-STARTPTS)/1,fps=25," + (render::HasZscale() ? deepTail() : plain));

  // A still's file holds no YUV to be read through zscale.
  s.still = true;
  r = rd.of(clip(0, 0, 10), s, 0);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(chainOf(r->args),
            "scale=64:36:flags=bicubic:in_color_matrix=bt601:out_range=pc,format=rgba64le");

  // Colour above, alpha below: each half scaled to the decode size.
  s.still = false;
  s.stacked = true;
  rd.o.Deep = false;
  r = rd.of(clip(0, 0, 10), s, 0);
  ASSERT_TRUE(r) << r.error().message();
  // The upper half becomes the colour and the lower half, as gray, the alpha. alphamerge needs
  // both at one size, so each is scaled to the full 64 × 36: the source's size is that of the
  // picture, not of the two halves together.
  EXPECT_EQ(chainOf(r->args),
            "setpts=(PTS-STARTPTS)/1,fps=25,split[c][m];[c]crop=iw:ih/2:0:0,scale=64:36:"
            "flags=bicubic:in_color_matrix=bt709:out_range=pc,format=rgba[c2];[m]crop=iw:ih/2:0:"
            "ih/2,scale=64:36:flags=bicubic:in_color_matrix=bt709:out_range=pc,format=gray[m2];"
            "[c2][m2]alphamerge,format=rgba");
}

TEST(Readings, APlainCutInto420ReadsASourceOfThatFormAsItsOwnPlanes) {
  testdir::TempDir dir("tulvo-readings-planes");
  // Encodes five frames of a test pattern in the given size and pixel format. This needs an ffmpeg
  // with libx264 on the path; without it the exit code differs from 0 and the check names the
  // file.
  auto make = [&](const std::string& name, const std::string& size, const std::string& pix) {
    const std::string path = dir / name;
    const int code = std::system(
        fmt::format("ffmpeg -v error -y -f lavfi -i testsrc2=s={}:r=25:d=0.2 -pix_fmt {} "
                    "-c:v libx264 -crf 10 '{}'",
                    size, pix, path)
            .c_str());
    EXPECT_EQ(code, 0) << name;
    return path;
  };
  // Used again by the cases that differ only in what the source says of its matrix or transfer, or
  // in whether planes were asked for.
  const std::string plain = make("plain.mp4", "64x36", "yuv420p");
  struct Case {
    const char* name;
    std::string file;
    bool asked = true;
    std::string matrix = "", transfer = "";
    bool planes;
  };
  const std::vector<Case> cases = {
      {.name = "8-bit 4:2:0 at the frame's size", .file = plain, .planes = true},
      {.name = "not asked for", .file = plain, .asked = false, .planes = false},
      {.name = "4:4:4", .file = make("444.mp4", "64x36", "yuv444p"), .planes = false},
      {.name = "10 bits", .file = make("10bit.mp4", "64x36", "yuv420p10le"), .planes = false},
      {.name = "full range", .file = make("full.mp4", "64x36", "yuvj420p"), .planes = false},
      {.name = "larger than the frame",
       .file = make("big.mp4", "128x72", "yuv420p"),
       .planes = false},
      {.name = "BT.601", .file = plain, .matrix = "601", .planes = false},
      {.name = "HLG, mapped to SDR", .file = plain, .transfer = "hlg", .planes = false},
  };
  for (const Case& c : cases) {
    Reader rd;
    rd.yuv420 = c.asked;
    // Full makes the reading use the original, which is the encoded file; otherwise the media
    // entry would be read.
    rd.o.Full = true;
    // The source says 64 × 36 even for the 128 × 72 file, so that case is told apart by the file's
    // real size and not by the source's.
    engine::Source s = source(64, 36);
    s.original = c.file;
    s.matrix = c.matrix;
    s.transfer = c.transfer;
    auto r = rd.of(clip(0, 5, 10), s, 2);
    ASSERT_TRUE(r) << c.name << ": " << r.error().message();
    EXPECT_EQ(r->planes, c.planes) << c.name;
    EXPECT_EQ(r->args.end()[-2], c.planes ? "yuv420p" : "rgba") << c.name;
    // 4:2:0 takes one and a half bytes a pixel, 3456 for the frame, against 9216 for rgba.
    EXPECT_EQ(r->FrameBytes(), c.planes ? 64u * 36u * 3 / 2 : 64u * 36u * 4) << c.name;
    if (c.planes) {
      // The retiming stays, but there is no scale and so no colour conversion: the planes come
      // through as the file has them.
      EXPECT_EQ(chainOf(r->args),
                "trim=start=-0.010000,setpts=(PTS-STARTPTS)/1,fps=25,format=yuv420p")
          << c.name;
    }
  }
}

// In a process of its own, EDITOR_NO_ZSCALE set before FFmpeg is asked.
int deepWithoutZscale() {
  ::setenv("EDITOR_NO_ZSCALE", "1", 1);
  Reader rd;
  rd.o.Deep = true;
  auto r = rd.of(clip(0, 0, 10), source(64, 36), 0);
  if (!r) return 2;
  // The exit code tells the outcomes apart: 0 for a chain without zscale, 1 for one with it, 2
  // when the reading itself failed.
  return chainOf(r->args).find("zscale") == std::string::npos ? 0 : 1;
}

TEST(ReadingsDeathTest, NoZscaleTailWhenItIsTurnedOff) {
  // The threadsafe style starts the test program anew for the statement instead of only forking,
  // so nothing that earlier tests learned about FFmpeg is carried over, and the variable set there
  // does not reach the tests after it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(deepWithoutZscale()), ::testing::ExitedWithCode(0), "");
}

TEST(Readings, TheMediaFileAndThreads) {
  Reader rd;
  engine::Source s = source(64, 36);
  // A relative path reaches FFmpeg absolute, through the file protocol.
  s.media[0].url = "media/a:b.mov";
  auto r = rd.of(clip(0, 0, 10), s, 0);
  ASSERT_TRUE(r) << r.error().message();
  const std::string cwd = std::filesystem::current_path().string();
  // With "file:" in front the rest is taken as a path, the colon in the name included.
  EXPECT_EQ(inputOf(r->args).back(), "file:" + cwd + "/media/a:b.mov");

  // Threads fall as the frames grow: 2e9 / (24 × 8K × 8K) is below 2.
  s.w = 8192;
  s.h = 8192;
  r = rd.of(clip(0, 0, 10), s, 0);
  ASSERT_TRUE(r) << r.error().message();
  // The input starts with "-ss", its time and "-threads", so the count is at index 3. This holds
  // because a clip from in 0 has no "-noaccurate_seek" in front. The quotient here is 1, raised to
  // the least of 2.
  EXPECT_EQ(inputOf(r->args)[3], "2");
  // 2e9 / (24 × 3840 × 2160) = 10.
  s.w = 3840;
  s.h = 2160;
  r = rd.of(clip(0, 0, 10), s, 0);
  ASSERT_TRUE(r) << r.error().message();
  // The limit of 10 applies only on a machine with more cores than that; with fewer, the cores
  // decide, and 2 stays the least.
  EXPECT_EQ(inputOf(r->args)[3],
            std::to_string(std::max(2u, std::min(10u, std::thread::hardware_concurrency()))));

  // Media outside the project are refused.
  const DecodeFor d{
      .O = rd.o, .spaces = rd.spaces, .file = [](std::string_view) { return std::string(); }};
  const engine::Clip c = clip(0, 0, 10);
  const Layer l{.C = &c, .Src = &s, .A = 0, .B = 10};
  // The file function answers with an empty path, which ends the reading with an error of the kind
  // "refused" rather than giving arguments with no input.
  auto out = readingOf({}, d, l, 0);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().kind(), errs::Kind::refused);
}

TEST(Readings, TheOriginalWhenAskedAndItsColour) {
  testdir::TempDir dir("tulvo-readings");
  std::ofstream(dir / "orig.mov") << "a stand-in: only its being there counts";
  struct Case {
    // full asks for the originals and there says whether the original's file exists. fromProxy
    // lists the source names the caller is told were read from the proxy in spite of that.
    const char* name;
    bool full, there, aces, deep, stacked;
    std::string transfer, colour, media;
    std::string file, space, pixFmt;
    std::vector<std::string> inChain, notInChain;
    std::vector<std::string> fromProxy;
  };
  const std::string orig = "file:" + (dir / "orig.mov"), proxy = "file:/media/s.mov";
  // The colour handling follows the file chosen. The original brings its own transfer and matrix,
  // while the proxy and the other media entry are read without a tone map. In ACES nothing is
  // tone-mapped either; the input space is named in the reading instead, and the frames have 16
  // bits, or floats for a linear space, even when Deep is off.
  const std::vector<Case> cases = {
      {"the proxy unless asked",
       false,
       true,
       false,
       false,
       false,
       "pq",
       "",
       "",
       proxy,
       "",
       "rgba",
       {"in_color_matrix=bt709"},
       {"zscale", "tonemap"},
       {}},
      {"the original, tone-mapped to SDR",
       true,
       true,
       false,
       false,
       false,
       "pq",
       "",
       "",
       orig,
       "",
       "rgba",
       {"format=yuv420p,", "in_color_matrix=bt709"},
       {},
       {}},
      {"in 16 bits the tone map keeps 10 bits",
       true,
       true,
       false,
       true,
       false,
       "pq",
       "",
       "",
       orig,
       "",
       "rgba64le",
       {"format=yuv420p10le,"},
       {"format=yuv420p,"},
       {}},
      {"the original, in BT.2020 untouched",
       true,
       true,
       false,
       false,
       false,
       "",
       "",
       "",
       orig,
       "",
       "rgba",
       {"in_color_matrix=bt2020"},
       {},
       {}},
      {"an original that isn't there: the proxy, and the caller told",
       true,
       false,
       false,
       false,
       false,
       "pq",
       "",
       "",
       proxy,
       "",
       "rgba",
       {"in_color_matrix=bt709"},
       {"tonemap"},
       {"Shot"}},
      {"another media entry never reads the original",
       true,
       true,
       false,
       false,
       false,
       "pq",
       "",
       "alt",
       "file:/media/alt.mov",
       "",
       "rgba",
       {},
       {"tonemap"},
       {}},
      {"a stacked source's original is no stack",
       true,
       true,
       false,
       false,
       true,
       "",
       "",
       "",
       orig,
       "",
       "rgba",
       {},
       {"alphamerge"},
       {}},
      {"ACES: a proxy is Rec.709",
       false,
       true,
       true,
       false,
       false,
       "pq",
       "",
       "",
       proxy,
       "rec709",
       "rgba64le",
       {},
       {"tonemap"},
       {}},
      {"ACES: the original's transfer",
       true,
       true,
       true,
       false,
       false,
       "pq",
       "",
       "",
       orig,
       "rec2100_pq",
       "rgba64le",
       {},
       {"tonemap"},
       {}},
      {"ACES: a linear space read as floats",
       true,
       true,
       true,
       false,
       false,
       "",
       "acescg",
       "",
       orig,
       "acescg",
       "gbrapf32le",
       {},
       {},
       {}},
  };
  for (const Case& k : cases) {
    Reader rd;
    rd.o.Full = k.full;
    rd.o.Deep = k.deep;
    std::vector<std::string> told;
    // Called with the source's name, not its id or path, when an original was asked for and is
    // missing. The proxy case without full expects no call.
    rd.o.FromProxy = [&](const std::string& name) { told.push_back(name); };
    engine::Source s = source(64, 36);
    s.name = "Shot";
    // "gone.mov" is not created, so the path is set but nothing is there.
    s.original = k.there ? dir / "orig.mov" : dir / "gone.mov";
    s.transfer = k.transfer;
    // The same for every case, yet the proxy cases expect bt709 in their chain: the matrix
    // describes the original, not the proxy.
    s.matrix = "2020";
    s.colour = k.colour;
    s.stacked = k.stacked;
    engine::Clip c = clip(0, 0, 10);
    c.media = k.media;
    // Built by hand because Reader has no field for ACES.
    const DecodeFor d{
        .O = rd.o, .aces = k.aces, .spaces = rd.spaces, .file = [](std::string_view url) {
          return std::string(url);
        }};
    const Layer l{.C = &c, .Src = &s, .A = 0, .B = 10};
    auto r = readingOf({}, d, l, 0);
    ASSERT_TRUE(r) << k.name << ": " << r.error().message();
    EXPECT_EQ(inputOf(r->args).back(), k.file) << k.name;
    EXPECT_EQ(r->space, k.space) << k.name;
    EXPECT_EQ(r->args.end()[-2], k.pixFmt) << k.name;
    const std::string chain = chainOf(r->args);
    for (const std::string& w : k.inChain)
      EXPECT_NE(chain.find(w), std::string::npos) << k.name << ": " << w << " in " << chain;
    for (const std::string& w : k.notInChain)
      EXPECT_EQ(chain.find(w), std::string::npos) << k.name << ": " << w << " in " << chain;
    EXPECT_EQ(told, k.fromProxy) << k.name;
  }
}

TEST(Readings, DecodeSizes) {
  struct Case {
    const char* name;
    int64_t sw, sh, proxy;
    bool still;
    double scale;
    std::pair<int, int> want;
  };
  // The frame is 1280 × 720. A 1080 × 1920 picture fits at 720 high, where its width of 405
  // becomes the even 406. A moving source without a proxy size stays at 1280 even at scale 2,
  // while a still goes to 2560. A scale of 9 counts as 4, which gives 5120 × 2880 when the proxy
  // size does not hold it lower.
  const std::vector<Case> cases = {
      {"fitted into the frame", 1920, 1080, 0, false, 1, {1280, 720}},
      {"a taller picture", 1080, 1920, 0, false, 1, {406, 720}},
      {"grown by the scale, held to the long edge", 1920, 1080, 0, false, 2, {1280, 720}},
      {"the proxy's size", 1920, 1080, 640, false, 1, {640, 360}},
      {"a still may be larger", 4000, 2250, 0, true, 2, {2560, 1440}},
      {"at most four times", 1920, 1080, 10000, false, 9, {5120, 2880}},
      {"no size reads as 16:9", 0, 0, 0, false, 0.25, {320, 180}},
  };
  const CompOpts o{.W = 1280, .H = 720, .FPS = 25};
  const Spaces spaces;
  const DecodeFor d{
      .O = o, .spaces = spaces, .file = [](std::string_view u) { return std::string(u); }};
  for (const Case& k : cases) {
    engine::Source s = source(k.sw, k.sh);
    s.proxy = k.proxy;
    s.still = k.still;
    engine::Clip c;
    // Starts from the clip's own layer values, so the scale is the one thing that differs from a
    // plain clip.
    engine::Layer ly = engine::LayerOf(c);
    ly.scale = k.scale;
    c.layer = ly;
    EXPECT_EQ(decodeSize(d, c, s, false), k.want) << k.name;
  }
  // An original decodes in its own size class; scale keys and fill blur
  // raise the scale.
  engine::Source s = source(3840, 2160);
  engine::Clip c;
  EXPECT_EQ(decodeSize(d, c, s, true), (std::pair{1280, 720}));
  // The largest key decides: the clip reaches scale 2 at frame 9, so the whole of it is decoded at
  // 2560 × 1440. Read from the proxy, the same clip stays at 1280 × 720.
  c.anim["scale"] = {engine::Key{.f = 0, .v = 1}, engine::Key{.f = 9, .v = 2}};
  EXPECT_EQ(decodeSize(d, c, s, true), (std::pair{2560, 1440}));
  EXPECT_EQ(decodeSize(d, c, s, false), (std::pair{1280, 720}));
  // To cover a width of 1280 this picture would have to be 1280 × 2276, more than the file holds,
  // so it is decoded at the file's 1080 × 1920.
  engine::Clip blurred = withEffect(engine::Clip{}, "fill_blur", 1);
  const engine::Source tall = source(1080, 1920);
  EXPECT_EQ(decodeSize(d, blurred, tall, true), (std::pair{1080, 1920}))
      << "grown to cover the frame's width, within the file's size";
}

}  // namespace
}  // namespace tulvo::picture

namespace tulvo::picture {
namespace {

// A clip the GPU helper takes as raw YUV is read at the file's own size and
// form, neither scaled nor converted, with the hardware arguments right
// after "-nostdin"; a clip whose picture FFmpeg must change is never asked.
TEST(Readings, RawYUVForTheGPUHelper) {
  // What the yuv function was called with. Its being called at all is what the refused cases look
  // at.
  struct Asked {
    std::string file, matrix;
    int dw, dh;
  };
  std::vector<Asked> asked;
  Reader rd;
  // 70 × 40 on purpose, unlike the source and the frame, so that the sizes checked below can only
  // have come from the form the function returned.
  const gpu::Form form = gpu::FormOf("nv12", 70, 40, "709", false).first;
  // Logs into asked by reference, so copies of this Reader write to the same list.
  rd.yuv = [&](std::stop_token, const engine::Clip&, const std::string& file,
               const std::string& matrix, int dw, int dh) {
    asked.push_back({file, matrix, dw, dh});
    return std::optional<YUVRead>(YUVRead{
        .pix = "nv12", .hw = {"-hwaccel", "vaapi", "-hwaccel_device", "/dev/x"}, .form = form});
  };
  engine::Source s = source(64, 36);
  auto r = rd.of(clip(100, 50, 100, 2), s, 100);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->args, (Args{"-v",       "error",
                           "-nostdin", "-hwaccel",
                           "vaapi",    "-hwaccel_device",
                           "/dev/x",   "-noaccurate_seek",
                           "-ss",      "2.000000",
                           "-threads", threads(),
                           "-i",       "file:/media/s.mov",
                           "-map",     "0:v:0",
                           "-vf",      "trim=start=-0.010000,setpts=(PTS-STARTPTS)/2,fps=25",
                           "-f",       "rawvideo",
                           "-pix_fmt", "nv12",
                           "-"}));
  EXPECT_EQ(r->yuv, form);
  EXPECT_EQ(r->w, 70);
  EXPECT_EQ(r->h, 40);
  EXPECT_EQ(r->FrameBytes(), form.size);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].file, "/media/s.mov");
  EXPECT_EQ(asked[0].matrix, "709");
  // The function is given the size the clip would be decoded at, while the frames then come in the
  // size of the form.
  EXPECT_EQ(asked[0].dw, 64);
  EXPECT_EQ(asked[0].dh, 36);

  // A frozen clip has no filter left at all; in 16 bits the frames stay raw.
  engine::Clip frozen = clip(0, 30, 10);
  frozen.freeze = true;
  rd.o.Deep = true;
  r = rd.of(frozen, s, 0);
  ASSERT_TRUE(r) << r.error().message();
  // "null" is FFmpeg's filter that passes frames through unchanged, and it keeps "-vf" from having
  // an empty value.
  EXPECT_EQ(chainOf(r->args), "null");
  EXPECT_FALSE(r->deep);
  // Set back because rd is copied for the cases below.
  rd.o.Deep = false;

  testdir::TempDir dir("tulvo-readings-yuv");
  std::ofstream(dir / "orig.mov") << "a stand-in: only its being there counts";
  struct Case {
    const char* name;
    // Changes the clip, the source or the Reader of one case. It works on copies made in the loop,
    // so no case affects the next.
    std::function<void(engine::Clip&, engine::Source&, Reader&)> set;
  };
  const std::vector<Case> refused = {
      {"a still", [](engine::Clip&, engine::Source& s, Reader&) { s.still = true; }},
      {"a stacked source", [](engine::Clip&, engine::Source& s, Reader&) { s.stacked = true; }},
      {"a backwards ramp",
       [](engine::Clip& c, engine::Source&, Reader&) {
         c.anim["speed"] = {{.f = 0, .v = 1}, {.f = 10, .v = -1}};
       }},
      {"smooth slow motion",
       [](engine::Clip& c, engine::Source&, Reader& r) {
         c.fx.push_back({.kind = "smooth_slow", .amount = 1});
         c.speed = 0.5;
         // The stretch function must be set: without it the clip would be refused with an error,
         // and the case would not show that the helper is left out.
         r.stretch = [](std::stop_token, const std::string&, const std::string&, double, double,
                        double) { return errs::Result<std::string>(std::string("/tmp/slow.mov")); };
       }},
      {"an HDR original tone-mapped to SDR",
       [&](engine::Clip&, engine::Source& s, Reader& r) {
         r.o.Full = true;
         s.original = dir / "orig.mov";
         s.transfer = "pq";
       }},
      {"an RGB original",
       [&](engine::Clip&, engine::Source& s, Reader& r) {
         r.o.Full = true;
         s.original = dir / "orig.mov";
         s.codec = "dpx";
       }},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    // The list is shared by the copies of rd, so calls from earlier readings have to be cleared
    // first.
    asked.clear();
    Reader with = rd;
    engine::Clip cl = clip(0, 0, 10);
    engine::Source src = source(64, 36);
    c.set(cl, src, with);
    r = with.of(cl, src, 0);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(r->yuv);
  }
  // An SDR original is asked for.
  Reader sdr = rd;
  // The counterpart of the last two cases: with Full and an original alone the function is asked,
  // so there it was the transfer and the codec that kept it out.
  sdr.o.Full = true;
  engine::Source orig = source(64, 36);
  orig.original = dir / "orig.mov";
  asked.clear();
  r = sdr.of(clip(0, 0, 10), orig, 0);
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].file, dir / "orig.mov");
}

}  // namespace
}  // namespace tulvo::picture
