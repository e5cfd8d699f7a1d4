/*
 * Tests that draw a stretch of a timeline through composeFrames or composeCached and compare the
 * bytes the sink gets with a reference. The reference is a compositor driven by hand, a run with a
 * single worker, or a run that doesn't touch the cache. The fixtures build on one another:
 * ComposeFrames supplies options, plan and a collecting sink, and SharedDecodes and ComposeCached
 * each add a timeline of cuts whose frame numbers the tests count on. Beside the pictures they
 * check frame order, what ends a run early, how many decoders were started and that no FFmpeg
 * process outlives a call.
 */
#include "internal/server/jobs/compose_frames.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "internal/engine/model/clips.h"
#include "internal/osproc/look_path.h"
#include "internal/server/jobs/render_fixture_test.h"
#include "internal/server/picture/comp.h"
#include "internal/server/picture/render_cache.h"

namespace tulvo::jobs {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::UnorderedElementsAre;

using Frames = std::vector<std::vector<uint8_t>>;

// Plug-ins run in the real OpenFX host over its test bundles.
void useTheOFXHost() {
  ::setenv("TULVO_OFX_BIN", TULVO_OFX_PROGRAM, 1);
  ::setenv("TULVO_OFX_PATH", TULVO_OFX_PLUGINS, 1);
}

// Works on the project the base fixture sets up: its folder, host, engine and timeline tl.
// Timelines for a test are made as copies, so tl stays as it was.
class ComposeFrames : public testing::RenderProject {
 protected:
  // Made anew at each call, so a test can change its copy, such as the size or Full, without
  // touching what draw and cached use by default.
  picture::CompOpts opts() const {
    picture::CompOpts o;
    o.W = testing::kW;
    o.H = testing::kH;
    o.FPS = 25;
    o.Dir = dir.path;
    o.Stream = true;
    return o;
  }
  // The result only points at the fixture's host and project, so it must not outlive the fixture.
  server::Server S() { return server::Server{&host, &proj}; }

  // The project's timeline with these clips in place of its own.
  std::shared_ptr<const engine::Timeline> cutsOf(std::vector<engine::Clip> clips) {
    // tl is shared and const, so the clips are replaced in a copy; tracks and all other settings
    // carry over, which is why the clips given must name tracks that tl has.
    engine::Timeline t = *tl;
    t.clips = jsonform::SharedList<engine::Clip>(std::move(clips));
    return eng->NewTimelineFrom("Cuts", std::move(t));
  }

  // The frames of [first, end) drawn by n compositors, with the numbers
  // the sink was given.
  Frames draw(std::shared_ptr<const engine::Timeline> t, int64_t first, int64_t end, int n,
              std::vector<int64_t>* seen = nullptr) {
    // Frames are stored by position in the range, not by timeline number: got[0] is frame first.
    Frames got;
    errs::Status st = composeFrames({}, S(), eng, std::move(t), plan, first, end, n, opts(),
                                    [&](int64_t f, std::span<const uint8_t> bytes) {
                                      if (seen) seen->push_back(f);
                                      // The bytes are copied because the span is good only until
                                      // the sink returns.
                                      got.emplace_back(bytes.begin(), bytes.end());
                                      return errs::Status{};
                                    });
    // An EXPECT, since gtest's ASSERT macros can't be used in a function that returns a value.
    // After a failure the caller gets the frames handed so far, so callers check the size before
    // they index.
    EXPECT_TRUE(st) << st.error().message();
    return got;
  }

  // Set when the fixture is constructed, which is before SetUp runs. A test that needs another
  // pipe layout makes a plan of its own and leaves this one alone.
  Plan plan = *planOf(*PresetFor("h264"), nullptr);
};

// Checks one compositor's run against frames drawn singly, over the range 10 to 16, whose end is
// not drawn.
TEST_F(ComposeFrames, HandsEachFrameInOrderAsTheCompositorDrawsIt) {
  std::vector<int64_t> seen;
  Frames got = draw(tl, 10, 16, 1, &seen);
  EXPECT_THAT(seen, ElementsAre(10, 11, 12, 13, 14, 15));
  // Each frame drawn alone, out of order, by a compositor of its own: the
  // counter of the test picture catches a frame lost, doubled or shifted.
  for (size_t i : {size_t(3), size_t(0), size_t(5)}) {
    // The indexes 3, 0 and 5 stand for frames 13, 10 and 15. A new compositor for each has no
    // earlier frame to lean on, so a picture that depends on what was drawn before it would
    // differ.
    auto comp = picture::NewComp(S(), eng, tl, opts());
    auto canvas = comp->Frame({}, seen[i]);
    ASSERT_TRUE(canvas) << canvas.error().message();
    std::vector<uint8_t> want(got[i].size());
    plan.WriteFrame(*canvas, nullptr, testing::kW, testing::kH, want);
    EXPECT_EQ(got[i], want) << "frame " << seen[i];
  }
  // Two neighbours must differ, or the comparisons above could not tell a shifted frame from the
  // right one.
  EXPECT_NE(got[0], got[1]);
}

// Runs two compositors side by side over the same frames: one draws a canvas that WriteFrame
// packs, the other has a straight packer and goes through drawFrame.
TEST_F(ComposeFrames, AStraightCutIsPackedFromItsDecodedBytesAsDrawingWouldPackIt) {
  const Plan yuv = plan.packedYUV();
  ASSERT_EQ(yuv.Pipe, "yuv420p");
  // The cast gives both list entries one type; plan is not const here and yuv is, so the list's
  // type could not be deduced without it.
  for (const Plan* p : {static_cast<const Plan*>(&plan), &yuv}) {
    SCOPED_TRACE(p->Pipe);
    auto drawn = picture::NewComp(S(), eng, tl, opts());
    auto straight = picture::NewComp(S(), eng, tl, opts());
    straight->Straight = p->straightPack();
    ASSERT_TRUE(straight->Straight);
    // Both buffers are sized for one whole frame in this plan's layout and reused for all six
    // frames.
    std::vector<uint8_t> want(p->FrameBytes(testing::kW, testing::kH)), got(want.size());
    int packed = 0;
    for (int64_t f = 20; f < 26; ++f) {
      auto canvas = drawn->Frame({}, f);
      ASSERT_TRUE(canvas) << canvas.error().message();
      p->WriteFrame(*canvas, nullptr, testing::kW, testing::kH, want);
      errs::Status st = p->drawFrame(*straight, {}, f, got);
      ASSERT_TRUE(st) << st.error().message();
      // IntoF equal to f marks a frame that was packed straight into the buffer. Equal bytes alone
      // would not show this, since a drawn frame gives the same ones.
      packed += straight->IntoF == f;
      EXPECT_EQ(got, want) << "frame " << f;
    }
    // The clip's first frame too: its decoder is started for it.
    EXPECT_EQ(packed, 6);
  }
  // Layouts without a straight packer draw every frame.
  const Plan deep = *planOf(*PresetFor("prores"), nullptr);
  // The pipe is checked first, so that the missing packer is known to belong to this layout and
  // not to a preset that has changed.
  ASSERT_EQ(deep.Pipe, "rgb48le");
  EXPECT_FALSE(deep.straightPack());
}

// Compares three, four and eight workers with one worker, byte for byte.
TEST_F(ComposeFrames, SeveralCompositorsHandTheSameFramesInOrder) {
  // 50 frames in stretches of 8, 6 and 3; the last ends mid-stretch.
  const Frames one = draw(tl, 7, 57, 1);
  // Stretches of 8, 6 and 3 frames fill 48 of the 50, so with each worker count the last one has
  // just 2 frames.
  ASSERT_THAT(one, SizeIs(50));
  for (int n : {3, 4, 8}) {
    std::vector<int64_t> seen;
    const Frames many = draw(tl, 7, 57, n, &seen);
    ASSERT_THAT(seen, SizeIs(50)) << n;
    for (size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], int64_t(7 + i)) << n;
    for (size_t i = 0; i < many.size(); ++i)
      ASSERT_EQ(many[i], one[i]) << "n " << n << " frame " << i;
  }
  // Counted after the calls have returned: the workers' decoders must be gone by then, not merely
  // on their way out.
  EXPECT_EQ(testing::FFmpegChildren(), 0);
}

TEST_F(ComposeFrames, ADrawingErrorEndsItAfterTheFramesBeforeIt) {
  // A clip from frame 29 through a plug-in that fails.
  useTheOFXHost();
  // The list of clips is shared, so it is copied to a vector, extended and put back as a new list;
  // the timeline the fixture holds is not changed.
  engine::Timeline t = *tl;
  t.tracks.push_back({.id = "v2", .kind = "video"});
  std::vector<engine::Clip> clips(t.clips.begin(), t.clips.end());
  clips.push_back({.id = "fx", .track = "v2", .src = "clip", .at = 29, .len = 40});
  clips.back().ofx = {{"test.fail_message", {}, false}};
  t.clips = jsonform::SharedList<engine::Clip>(std::move(clips));
  auto plugged = eng->NewTimelineFrom("Plugged", std::move(t));

  for (int n : {1, 4}) {
    // Frames 0 to 28 come before the failing clip, so 29 is the most the sink may see. With four
    // workers a later stretch can meet the error as well, so fewer are allowed, but those handed
    // must run from 0 without a gap.
    std::vector<int64_t> seen;
    auto st = composeFrames({}, S(), eng, plugged, plan, 0, 100, n, opts(),
                            [&](int64_t f, std::span<const uint8_t>) -> errs::Status {
                              seen.push_back(f);
                              return {};
                            });
    ASSERT_FALSE(st) << n;
    EXPECT_THAT(st.error().message(), HasSubstr("the OFX plug-in test.fail_message: ")) << n;
    ASSERT_LE(seen.size(), 29u) << n;
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], int64_t(i)) << n;
    // Every worker has closed its compositor and so its decoders.
    EXPECT_EQ(testing::FFmpegChildren(), 0) << n;
  }
}

// The sink fails at frame 30 after noting it, so 31 frames are seen, 0 to 30. One more would mean
// that a frame drawn ahead was handed on after the failure. The error must come back with its text
// unchanged.
TEST_F(ComposeFrames, TheSinksErrorEndsIt) {
  for (int n : {1, 4}) {
    std::vector<int64_t> seen;
    auto st = composeFrames({}, S(), eng, tl, plan, 0, 60, n, opts(),
                            [&](int64_t f, std::span<const uint8_t>) -> errs::Status {
                              seen.push_back(f);
                              if (f == 30) return errs::Error("write ffmpeg: broken pipe");
                              return {};
                            });
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), "write ffmpeg: broken pipe");
    EXPECT_THAT(seen, SizeIs(31)) << n;
    EXPECT_EQ(seen.back(), 30) << n;
    EXPECT_EQ(testing::FFmpegChildren(), 0) << n;
  }
}

// The stop is asked for from inside the sink, during the second frame. No third may follow, though
// with four workers a stretch is 6 frames long and others may be waiting already.
TEST_F(ComposeFrames, AStopEndsItCancelled) {
  for (int n : {1, 4}) {
    std::stop_source stop;
    int frames = 0;
    auto st = composeFrames(stop.get_token(), S(), eng, tl, plan, 0, 80, n, opts(),
                            [&](int64_t, std::span<const uint8_t>) -> errs::Status {
                              if (++frames == 2) stop.request_stop();
                              return {};
                            });
    ASSERT_FALSE(st) << n;
    EXPECT_EQ(st.error().kind(), errs::Kind::cancelled) << n;
    EXPECT_EQ(frames, 2) << n;
    EXPECT_EQ(testing::FFmpegChildren(), 0) << n;
  }
}

// Cuts inside stretches, so that a later worker may ask a clip before the
// worker whose turn it starts in; the last runs past the source's end, so
// a turn that starts there holds the source's last picture.
class SharedDecodes : public ComposeFrames {
 protected:
  // The base must be set up first, as cutsOf copies its timeline and uses its engine. The clips
  // then show these source frames: a has 10 to 39 at 0, b has 120 to 189 at 30, and c starts with
  // 230 at 100.
  void SetUp() override {
    ComposeFrames::SetUp();
    cuts = cutsOf({{.id = "a", .track = "v1", .src = "clip", .at = 0, .in = 10, .len = 30},
                   {.id = "b", .track = "v1", .src = "clip", .at = 30, .in = 120, .len = 70},
                   {.id = "c", .track = "v1", .src = "clip", .at = 100, .in = 230, .len = 40}});
  }
  std::shared_ptr<const engine::Timeline> cuts;
};

// FFmpeg first on the PATH through a script that counts the clip decoders
// it starts.
struct CountedDecoders {
  // The folder holds both the script and the file it counts in.
  testdir::TempDir bin{"counted-ffmpeg"};
  // Read before the constructor's body changes PATH. An unset PATH is taken as empty, and is put
  // back as empty.
  std::string old = ::getenv("PATH") ? ::getenv("PATH") : "";
  CountedDecoders() {
    // The real program must be found before the script's folder goes on the PATH; looked up later,
    // the script would find and start itself without end.
    const std::string real = osproc::LookPath("ffmpeg");
    // The arguments are padded with spaces so that the pattern matches whole words, also at either
    // end. Each match adds one empty line to the count file, and exec then puts FFmpeg in the
    // shell's place, so no extra process stays behind it.
    std::ofstream(bin / "ffmpeg") << "#!/bin/sh\n"
                                  << "case \" $* \" in *\" -map 0:v:0 \"*) echo >> '"
                                  << (bin / "started") << "';; esac\n"
                                  << "exec '" << real << "' \"$@\"\n";
    // The stream above was a temporary and is closed by now, so the script is complete before it
    // is made executable and can be run.
    fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
    ::setenv("PATH", (bin.path + ":" + old).c_str(), 1);
  }
  // PATH belongs to the whole process, so it is restored here for the tests that follow, also when
  // an ASSERT leaves the test early.
  ~CountedDecoders() { ::setenv("PATH", old.c_str(), 1); }
  // Decoders started since the last count.
  int Started() {
    // If no decoder was started the file doesn't exist, the first read fails and the count is 0.
    std::ifstream in(bin / "started");
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    // Removing the file starts the next count from zero, so each call reports only the run just
    // before it.
    fs::remove(bin / "started");
    return n;
  }
};

// From frame 5, three workers draw stretches of 8. The cut at 30 falls inside the stretch 29 to
// 36, and the one at 100 on the last frame of 93 to 100, so workers ask for two clips within one
// turn.
TEST_F(SharedDecodes, ThreeWorkersHandTheFramesOfOneAndDecodeEachClipOnce) {
  CountedDecoders counted;
  auto run = [&](const Plan& p, int n) {
    Frames got;
    auto st = composeFrames({}, S(), eng, cuts, p, 5, 140, n, opts(),
                            [&](int64_t, std::span<const uint8_t> bytes) {
                              got.emplace_back(bytes.begin(), bytes.end());
                              return errs::Status{};
                            });
    EXPECT_TRUE(st) << st.error().message();
    return got;
  };
  // Drawn, and the source's own planes handed as they are.
  for (const Plan& p : {plan, plan.packedYUV()}) {
    SCOPED_TRACE(p.Pipe);
    const Frames one = run(p, 1);
    ASSERT_THAT(one, SizeIs(135));
    // One worker starts a decoder for each of the three clips. This call also clears the count
    // before the run with three workers, which must need no more.
    EXPECT_EQ(counted.Started(), 3);
    const Frames many = run(p, 3);
    ASSERT_THAT(many, SizeIs(135));
    EXPECT_EQ(counted.Started(), 3) << "one decoder a clip";
    for (size_t i = 0; i < many.size(); ++i) ASSERT_EQ(many[i], one[i]) << "frame " << 5 + i;
    EXPECT_EQ(testing::FFmpegChildren(), 0);
  }
}

TEST_F(SharedDecodes, EightWorkersDecodeEachLargeClipOnce) {
  // Two layers decoded at 1280 x 720 over enough frames for every worker:
  // what each clip holds waiting for eight of them fits the budget for both.
  CountedDecoders counted;
  engine::Timeline t = *tl;
  t.tracks.push_back({.id = "v2", .kind = "video"});
  std::vector<engine::Clip> clips(t.clips.begin(), t.clips.end());
  // Shows source frames 40 to 239, all before the source's end, so no held picture takes part.
  engine::Clip over{.id = "over", .track = "v2", .src = "clip", .at = 0, .in = 40, .len = 200};
  engine::Layer half = engine::LayerOf(over);
  // At half opacity the clip below still shows through, so both layers are needed for each frame.
  half.opacity = 0.5;
  over.layer = half;
  clips.push_back(over);
  t.clips = jsonform::SharedList<engine::Clip>(std::move(clips));
  auto layered = eng->NewTimelineFrom("Layered", std::move(t));
  picture::CompOpts o = opts();
  o.W = 1280;
  o.H = 720;
  std::vector<int64_t> seen;
  auto st = composeFrames({}, S(), eng, layered, plan, 0, 200, 8, o,
                          [&](int64_t f, std::span<const uint8_t>) -> errs::Status {
                            seen.push_back(f);
                            return {};
                          });
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_THAT(seen, SizeIs(200));
  // One for the timeline's own clip and one for the layer over it. More would mean that workers
  // had fallen back to decoding a clip alone.
  EXPECT_EQ(counted.Started(), 2) << "one decoder a clip";
  EXPECT_EQ(testing::FFmpegChildren(), 0);
}

TEST_F(SharedDecodes, ARangeStartingPastTheSourcesEndHoldsItsLastPicture) {
  // Clip c shows source frames 230 on; the source ends at 249.
  const Frames whole = draw(cuts, 100, 140, 1);
  // whole[i] is timeline frame 100 + i, which asks for source frame 230 + i.
  ASSERT_THAT(whole, SizeIs(40));
  for (int n : {1, 3}) {
    // Frame 125 asks for source frame 255, past the end, so the decoder is started where there is
    // nothing to read. It must give what the longer run shows at whole[25], which got there by
    // passing the source's last frame.
    const Frames late = draw(cuts, 125, 140, n);
    ASSERT_THAT(late, SizeIs(15)) << n;
    for (size_t i = 0; i < late.size(); ++i) ASSERT_EQ(late[i], whole[25 + i]) << n << " " << i;
  }
}

TEST_F(SharedDecodes, AStopOrADrawingErrorMidStretchEndsEveryWorkerAndProcess) {
  // From frame 40 a plug-in on V2 that fails.
  useTheOFXHost();
  engine::Timeline t = *cuts;
  t.tracks.push_back({.id = "v2", .kind = "video"});
  std::vector<engine::Clip> clips(t.clips.begin(), t.clips.end());
  clips.push_back({.id = "fx", .track = "v2", .src = "clip", .at = 40, .len = 20});
  clips.back().ofx = {{"test.fail_message", {}, false}};
  t.clips = jsonform::SharedList<engine::Clip>(std::move(clips));
  auto plugged = eng->NewTimelineFrom("Plugged", std::move(t));

  // Both ways to end run with three workers and stretches of 8: the stop uses the plain cuts, the
  // error the timeline with the plug-in.
  for (bool stopped : {true, false}) {
    SCOPED_TRACE(stopped ? "stopped" : "drawing error");
    std::stop_source stop;
    std::vector<int64_t> seen;
    auto st = composeFrames(stop.get_token(), S(), eng, stopped ? cuts : plugged, plan, 0, 140, 3,
                            opts(), [&](int64_t f, std::span<const uint8_t>) -> errs::Status {
                              seen.push_back(f);
                              // Frame 30 lies in the stretch 24 to 31, so one drawn frame of that
                              // turn is still due and must not be handed.
                              if (stopped && f == 30) stop.request_stop();
                              return {};
                            });
    ASSERT_FALSE(st);
    if (stopped) {
      EXPECT_EQ(st.error().kind(), errs::Kind::cancelled);
      EXPECT_THAT(seen, SizeIs(31));
    } else {
      EXPECT_THAT(st.error().message(), HasSubstr("the OFX plug-in test.fail_message: "));
      // Frames 0 to 39 are free of the plug-in, so 40 is the most; workers ahead may fail sooner
      // and leave fewer.
      EXPECT_LE(seen.size(), 40u);
    }
    EXPECT_EQ(testing::FFmpegChildren(), 0);
  }
}

// Three cuts of 20 frames from different points of the clip, so the cache
// cuts the timeline into three segments.
class ComposeCached : public ComposeFrames {
 protected:
  // The source points 0, 100 and 50 don't follow on from each other. The segments cover frames 0
  // to 19, 20 to 39 and 40 to 59, and the tests use these bounds for what is kept and reused.
  void SetUp() override {
    ComposeFrames::SetUp();
    cuts = cutsOf({{.id = "a", .track = "v1", .src = "clip", .at = 0, .in = 0, .len = 20},
                   {.id = "b", .track = "v1", .src = "clip", .at = 20, .in = 100, .len = 20},
                   {.id = "c", .track = "v1", .src = "clip", .at = 40, .in = 50, .len = 20}});
  }

  // With no arguments beyond the range and workers it uses the fixture's options and plan and
  // drops the frames. The status is returned unchecked, as some tests expect a failure.
  Cached cached(int64_t first, int64_t end, int n, Frames* got = nullptr,
                const picture::CompOpts* with = nullptr, const Plan* through = nullptr) {
    return composeCached({}, S(), eng, cuts, through ? *through : plan, first, end, n,
                         with ? *with : opts(), [&](int64_t, std::span<const uint8_t> bytes) {
                           if (got) got->emplace_back(bytes.begin(), bytes.end());
                           return errs::Status{};
                         });
  }

  std::vector<std::string> cacheFiles() {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code given, a folder that doesn't exist yet yields an empty list instead of
    // an exception.
    for (const auto& entry : fs::directory_iterator(dir / "cache/render", ec))
      out.push_back(entry.path().filename().string());
    // A directory is listed in no set order; sorting makes the result the same from run to run.
    std::sort(out.begin(), out.end());
    return out;
  }

  // Gives the path for the fixture's own options and plan, so it doesn't name a file kept with
  // Full set. It only works out the name: the file need not exist, and a segment number out of
  // range throws.
  std::string kept(size_t segment) {
    auto segs = picture::Segments(*eng, *cuts, testing::kW, testing::kH);
    return KeptFile(dir.path, segs.at(segment).Hash, plan, opts());
  }

  std::shared_ptr<const engine::Timeline> cuts;
};

TEST_F(ComposeCached, KeepsWholeSegmentsAndReusesThemInASecondRender) {
  // Drawn without the cache, from frame 0, so that an index into it is also the timeline's frame
  // number.
  const Frames drawn = draw(cuts, 0, 50, 1);
  // Two whole segments and half the third.
  Frames first, second;
  // The range takes 20 + 20 + 10 frames. The third segment is only half covered, so it leaves no
  // file.
  Cached made = cached(0, 50, 3, &first);
  ASSERT_TRUE(made.status) << made.status.error().message();
  EXPECT_EQ(made.reused, 0);
  EXPECT_EQ(first, drawn);
  EXPECT_THAT(cacheFiles(), UnorderedElementsAre(fs::path(kept(0)).filename().string(),
                                                 fs::path(kept(1)).filename().string()));

  Cached again = cached(0, 50, 3, &second);
  ASSERT_TRUE(again.status) << again.status.error().message();
  // The two kept segments give 20 frames each; frames 40 to 49 are drawn again, and the file count
  // stays at two.
  EXPECT_EQ(again.reused, 40);
  EXPECT_EQ(second, drawn);
  EXPECT_THAT(cacheFiles(), SizeIs(2));
  EXPECT_EQ(testing::FFmpegChildren(), 0);

  // A range starting inside the first segment draws it and reuses the second.
  Frames inside;
  // Frames 5 to 19 are drawn, as the first segment isn't whole in this range, and 20 to 39 come
  // from its neighbour's file.
  Cached partly = cached(5, 40, 1, &inside);
  ASSERT_TRUE(partly.status);
  EXPECT_EQ(partly.reused, 20);
  EXPECT_EQ(inside, Frames(drawn.begin() + 5, drawn.begin() + 40));
}

TEST_F(ComposeCached, AnotherQualityReusesNothing) {
  // A full render keeps the stretch; a quick one (from proxies) doesn't take it.
  picture::CompOpts full = opts();
  full.Full = true;
  ASSERT_TRUE(cached(0, 20, 1, nullptr, &full).status);
  Cached quick = cached(0, 20, 1);
  ASSERT_TRUE(quick.status);
  EXPECT_EQ(quick.reused, 0);
  // One segment, two files: the quality is part of what tells kept stretches apart. Each kind of
  // render then finds its own 20 frames.
  EXPECT_THAT(cacheFiles(), SizeIs(2));
  EXPECT_EQ(cached(0, 20, 1, nullptr, &full).reused, 20);
  EXPECT_EQ(cached(0, 20, 1).reused, 20);
}

TEST_F(ComposeCached, AFloatPipeTouchesNoCacheFile) {
  deliver::Deliver d;
  // The sequence setting turns the preset's pipe into a float one, which the next check makes
  // certain before the cache is looked at.
  d.sequence = "exr";
  const Plan exr = *planOf(*PresetFor("h264"), &d);
  ASSERT_EQ(exr.Pipe, "gbrpf32le");
  // The second round would show reuse if the first had kept anything.
  for (int i = 0; i < 2; ++i) {
    Frames got;
    Cached c = cached(0, 40, 2, &got, nullptr, &exr);
    ASSERT_TRUE(c.status) << c.status.error().message();
    EXPECT_EQ(c.reused, 0);
    EXPECT_THAT(got, SizeIs(40));
  }
  EXPECT_THAT(cacheFiles(), IsEmpty());
}

TEST_F(ComposeCached, TwoRendersKeepingOneSegmentLeaveOneGoodFile) {
  const Frames drawn = draw(cuts, 0, 20, 1);
  // One render keeps the segment; halfway, a second starts keeping it too
  // and is stopped, which removes its part file, before the first ends.
  std::promise<void> half, stopped;
  // Written by the thread and read only after join. It and the promises are declared before the
  // thread, so they outlive it if the test is left early.
  Cached a;
  std::jthread first([&] {
    a = composeCached({}, S(), eng, cuts, plan, 0, 20, 1, opts(),
                      [&](int64_t f, std::span<const uint8_t>) {
                        if (f == 10) {
                          // A promise can be set only once, and frame 10 is handed once. The sink
                          // runs on the render's own task, so waiting in it holds the first render
                          // halfway through its segment.
                          half.set_value();
                          stopped.get_future().wait();
                        }
                        return errs::Status{};
                      });
  });
  half.get_future().wait();
  std::stop_source stop;
  Cached b = composeCached(stop.get_token(), S(), eng, cuts, plan, 0, 20, 2, opts(),
                           [&](int64_t f, std::span<const uint8_t>) {
                             // Stopped at its third frame, while the first render is held, so its
                             // clearing up happens with the other's file still unfinished.
                             if (f == 2) stop.request_stop();
                             return errs::Status{};
                           });
  // Only now may the first render go on and put its finished file in place.
  stopped.set_value();
  first.join();
  ASSERT_FALSE(b.status);
  EXPECT_EQ(b.status.error().kind(), errs::Kind::cancelled);
  ASSERT_TRUE(a.status) << a.status.error().message();
  // Exactly the finished file is left, with no part file from either render. Reading it back below
  // shows that its frames are whole.
  EXPECT_THAT(cacheFiles(), ElementsAre(fs::path(kept(0)).filename().string()));
  Frames got;
  EXPECT_EQ(cached(0, 20, 1, &got).reused, 20);
  EXPECT_EQ(got, drawn);
}

// A file that exists but is damaged ends the render with an error; its segment is not drawn
// instead.
TEST_F(ComposeCached, AKeptStretchThatCantBeReadEndsIt) {
  ASSERT_TRUE(cached(0, 40, 1).status);
  // The second segment's file cut short.
  fs::resize_file(kept(1), fs::file_size(kept(1)) / 3);
  Frames got;
  Cached c = cached(0, 40, 2, &got);
  ASSERT_FALSE(c.status);
  EXPECT_THAT(c.status.error().message(), HasSubstr("a kept stretch can't be read: "));
  EXPECT_LT(got.size(), 40u);
  // The first segment's 20 frames came from its intact file and still count though the call
  // failed. Frames read from the damaged file before it broke may add to them.
  EXPECT_GE(c.reused, 20);
  EXPECT_EQ(testing::FFmpegChildren(), 0);
}

}  // namespace
}  // namespace tulvo::jobs

namespace tulvo::jobs {
namespace {

// Goes through whole render jobs rather than composeCached itself, to see that the cache setting
// reaches it and that the job reports the reused frames.
TEST_F(ComposeCached, ASecondRenderJobReusesTheKeptSegments) {
  const nlohmann::json settings = {{"cache", true}, {"audio", "none"}, {"workers", 3}};
  std::vector<Job> done;
  for (int i = 0; i < 2; ++i) {
    auto job = ask(0, 50, "h264", settings);
    // Both the timeline's id and the timeline itself are replaced, so the job doesn't name one and
    // draw the other.
    job->timeline = cuts->id;
    job->tl = cuts;
    done.push_back(run(job));
    ASSERT_EQ(std::string(done.back().status), "done") << done.back().error;
  }
  EXPECT_EQ(done[0].reused, 0);
  EXPECT_EQ(done[1].reused, 40);
  // The second file must hold all 50 frames, 40 reused and 10 drawn. The count is compared as text
  // because the probe's JSON gives it as a string.
  EXPECT_EQ(testing::Probe(done[1].path)["streams"][0]["nb_read_frames"], "50");
}

}  // namespace
}  // namespace tulvo::jobs
