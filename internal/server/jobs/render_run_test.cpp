/*
 * Checks the argument and name helpers against exact strings, then runs whole renders through the
 * job queue with a real FFmpeg and inspects what is left on disk. The render tests share the
 * fixture's timeline, engine, queue and project folder. A test that changes the cut hands a copy
 * to the engine and stores the result back in tl before it asks for a render. Jobs run apart from
 * the test's thread, so a test waits for an end status before it looks at files or fields. Many
 * tests end by listing the renders folder, since a temporary file left behind counts as a failure
 * just as a wrong picture does.
 */
#include "internal/server/jobs/render_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <re2/re2.h>

#include "internal/osproc/run.h"
#include "internal/server/jobs/qc.h"
#include "internal/server/jobs/render_fixture_test.h"

namespace tulvo::jobs {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

TEST(RenderThreads, FallAsThePictureGrowsWithinTwoToSixteen) {
  struct Case {
    int w, h, processors, threads;
  };
  // The rows pin both limits: 64 processors stop at 16 threads, one processor still gets 2, and
  // 16384x16384 falls to 2 on a machine of 8. The empty 0x0 picture must neither divide by zero
  // nor go below the processor count of 4.
  for (const Case& c : std::vector<Case>{{1920, 1080, 8, 8},
                                         {7680, 4320, 8, 3},
                                         {1920, 1080, 16, 16},
                                         {1920, 1080, 64, 16},
                                         {320, 180, 1, 2},
                                         {16384, 16384, 8, 2},
                                         {0, 0, 4, 4}})
    EXPECT_EQ(RenderThreads(c.w, c.h, c.processors), c.threads)
        << c.w << "x" << c.h << " on " << c.processors;
}

// The elements after the flag, each time it appears.
std::vector<std::string> after(const std::vector<std::string>& args, const std::string& flag) {
  std::vector<std::string> out;
  // Stopping one short of the end keeps args[i + 1] in range: a flag in last place has no value
  // and is skipped. Writing the bound as i + 1 < size also holds for an empty list, where size() -
  // 1 would wrap round.
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == flag) out.push_back(args[i + 1]);
  return out;
}

// Builds a plan as a job would, from a preset and JSON settings. The preset must be one PresetFor
// knows, as its result is dereferenced at once. The checks are EXPECT because ASSERT can't leave a
// function that returns a value; a refused plan is therefore reported and an empty one returned.
Plan planFor(const std::string& preset, const std::string& settings) {
  deliver::Deliver d;
  EXPECT_TRUE(jsonform::fromJSON(settings, d));
  auto p = planOf(*PresetFor(preset), &d);
  EXPECT_TRUE(p) << p.error().message();
  return p ? *p : Plan{};
}

TEST(RenderArgs, VideoFileWithSoundAndLoudness) {
  const Plan plan = planFor("h264", R"({"encoder":"software"})");
  // The sound's inputs count from 1 in the graph because the raw frames on standard input are
  // input 0.
  const picture::SoundInputs sound{{"-i", "/m/a.wav"}, "[1:a]anull[aout]"};
  const auto a = RenderArgs({.plan = &plan,
                             .w = 1920,
                             .h = 1080,
                             .rate = 24,
                             .sound = &sound,
                             .loudness = "volume=6.000dB",
                             .threads = 8,
                             .first = 10,
                             .frames = 48,
                             .out = "/r/.j3.part.mp4"});
  // The order matters to FFmpeg: size, pixel format and rate describe the input that follows them,
  // and raw video has no header to read them from. So they must all stand before "-i pipe:0", and
  // the sound's input after it.
  const std::vector<std::string> head = {"-v", "error", "-y",  "-nostdin", "-f", "rawvideo",
                                         "-pix_fmt", "rgb24", "-s", "1920x1080", "-r", "24",
                                         "-i", "pipe:0", "-i", "/m/a.wav"};
  ASSERT_GE(a.size(), head.size());
  EXPECT_EQ(std::vector<std::string>(a.begin(), a.begin() + long(head.size())), head);
  EXPECT_THAT(after(a, "-filter_complex"),
              ElementsAre("[1:a]anull[aout];[aout]volume=6.000dB,aresample=48000[aln]" +
                          plan.graph));
  // With a loudness filter the graph goes on from [aout] to [aln], so [aln] is the label to map.
  // Without one, as in the sequence test below, [aout] is mapped itself.
  EXPECT_THAT(after(a, "-map"), ElementsAre("[v]", "[aln]"));
  EXPECT_THAT(after(a, "-threads"), ElementsAre("8"));
  EXPECT_THAT(after(a, "-c:v"), ElementsAre("libx264"));
  EXPECT_THAT(after(a, "-c:a"), ElementsAre("aac"));
  EXPECT_THAT(after(a, "-frames:v"), ElementsAre("48"));
  // The first -r is the rate at which the raw frames are read, the second the output's. Without an
  // fps asked for, both are the timeline's 24.
  EXPECT_THAT(after(a, "-r"), ElementsAre("24", "24"));
  const std::vector<std::string> tail = {"-metadata", "comment=tulvolabs", "-f", "mp4",
                                         "file:/r/.j3.part.mp4"};
  EXPECT_EQ(std::vector<std::string>(a.end() - long(tail.size()), a.end()), tail);
}

TEST(RenderArgs, NoSoundAndAnOutputRate) {
  const Plan plan = planFor("h264", R"({"encoder":"software","audio":"none","fps":25})");
  const auto a = RenderArgs(
      {.plan = &plan, .w = 320, .h = 180, .rate = 24, .fps = 25, .frames = 12, .out = "/r/x"});
  const auto graph = after(a, "-filter_complex");
  ASSERT_EQ(graph.size(), 1u);
  EXPECT_THAT(graph[0], StartsWith("[0:v]"));
  // The rate change is the last filter before the [v] label that -map takes.
  EXPECT_TRUE(graph[0].ends_with(",fps=25[v]")) << graph[0];
  EXPECT_THAT(after(a, "-map"), ElementsAre("[v]"));
  EXPECT_THAT(a, Not(Contains("-c:a")));
  EXPECT_THAT(a, Not(Contains("-frames:v")));
  // The input keeps the timeline's 24 although 25 goes out. Reading the frames at 25 would play
  // them faster, 12 frames in 0.48 s in place of 0.5 s, and it's the fps filter that makes up the
  // difference.
  EXPECT_THAT(after(a, "-r"), ElementsAre("24", "25"));
}

TEST(RenderArgs, SequenceTakesItsSoundAsASecondOutput) {
  const Plan plan = planFor("h264", R"({"sequence":"png"})");
  const picture::SoundInputs sound{{"-i", "/m/a.wav"}, "[1:a]anull[aout]"};
  const auto a = RenderArgs({.plan = &plan,
                             .w = 320,
                             .h = 180,
                             .rate = 25,
                             .sound = &sound,
                             .first = 100,
                             .frames = 12,
                             .out = "/r/s/s.%06d.png",
                             .soundFile = "/r/s/s.wav"});
  EXPECT_THAT(after(a, "-map"), ElementsAre("[v]", "[aout]"));
  // Files are numbered by timeline frame, so a render from frame 100 starts its pattern at 100 and
  // not at 0. FFmpeg applies options to the output file that follows them, which is why the
  // sound's own -map and codec come after the image pattern.
  const std::vector<std::string> tail = {
      "-start_number", "100", "-f",  "image2", "file:/r/s/s.%06d.png", "-map", "[aout]",
      "-c:a", "pcm_s24le", "-ar", "48000", "file:/r/s/s.wav"};
  EXPECT_EQ(std::vector<std::string>(a.end() - long(tail.size()), a.end()), tail);
  EXPECT_THAT(a, Not(Contains("-frames:v")));
}

TEST(FramePattern, KeepsAPercentOfTheName) {
  // The image2 muxer reads "%" as the start of a number field, and "%%" as a plain percent sign.
  // Only the "%06d" that the function adds may stay single.
  EXPECT_EQ(FramePattern("/r/50% off", "50% off", "png"), "/r/50%% off/50%% off.%06d.png");
}

TEST(NameTime, WritesTheLocalTime) {
  const char* was = ::getenv("TZ");
  // Copied before setenv, which may overwrite or free the text that getenv pointed to.
  const std::string saved = was ? was : "";
  ::setenv("TZ", "Europe/Paris", 1);
  ::tzset();
  // Paris is one hour ahead of UTC in early March, so 13:05 becomes 14.05. The fraction of a
  // second is dropped, not rounded.
  EXPECT_EQ(NameTime("2026-03-07T13:05:09.123456789Z"), "2026-03-07 at 14.05.09");
  EXPECT_EQ(NameTime("not a time"), "");
  if (was)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

using Render = testing::RenderProject;

TEST_F(Render, MakesTheFileUnderItsFinalNameAndMeasuresIt) {
  // Subscribed before the job is queued, or the first "queued" could be missed.
  auto [feed, off] = q->Subscribe();
  const auto start = std::chrono::steady_clock::now();
  const Job job = run(ask(25, 75, "h264", {{"loudness", -16}}));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(job.status, "done") << job.error;
  // Told as it moves, its progress at most every 100 ms and never past
  // 0.95 before the end; the end is told just after the status moves.
  std::vector<std::string> moves;
  int reports = 0;
  // The loop ends at "done" or when nothing arrives for ten seconds, so a job that stalls fails
  // the check on moves and doesn't hang the test. Repeated statuses are folded into one move.
  for (Job seen; (moves.empty() || moves.back() != "done") && feed->Next(seen, 10s);) {
    if (moves.empty() || moves.back() != seen.status) moves.push_back(seen.status);
    if (seen.status == "running" && seen.progress > 0) {
      ++reports;
      EXPECT_LE(seen.progress, 0.95);
    }
  }
  off();
  EXPECT_THAT(moves, ElementsAre("queued", "running", "checking", "done"));
  EXPECT_GE(reports, 1);
  // One report for each full 100 ms, and two to spare for the ends: a run of 1250 ms allows 12 + 2
  // = 14.
  EXPECT_LE(reports, 2 + std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() /
                             100);
  EXPECT_TRUE(RE2::FullMatch(job.file,
                             R"(Cut · \d{4}-\d\d-\d\d at \d\d\.\d\d\.\d\d · h264\.mp4)"))
      << job.file;
  EXPECT_EQ(job.path, dir / ("renders/" + job.file));
  EXPECT_THAT(renders(), ElementsAre(job.file));
  EXPECT_EQ(job.size, sizeOf(job.path));
  EXPECT_EQ(job.encoder, "libx264");
  EXPECT_EQ(job.engine, "cpu");
  EXPECT_DOUBLE_EQ(job.progress, 1);

  const auto probe = testing::Probe(job.path);
  ASSERT_EQ(probe["streams"].size(), 2u);
  const auto& v = probe["streams"][0];
  EXPECT_EQ(v["codec_name"], "h264");
  EXPECT_EQ(v["pix_fmt"], "yuv420p");
  EXPECT_EQ(v["color_primaries"], "bt709");
  EXPECT_EQ(v["width"], testing::kW);
  EXPECT_EQ(v["height"], testing::kH);
  EXPECT_EQ(v["r_frame_rate"], "25/1");
  // The range leaves out its end: 25 to 75 is 50 frames.
  EXPECT_EQ(v["nb_read_frames"], "50");
  const auto& s = probe["streams"][1];
  EXPECT_EQ(s["codec_name"], "aac");
  EXPECT_EQ(s["sample_rate"], "48000");
  EXPECT_EQ(s["channels"], 2);

  // The tone reads about -21 LUFS; the render brought it to the target.
  ASSERT_TRUE(job.qc.is_object()) << job.qc.dump();
  EXPECT_NEAR(job.qc["lufs"].get<double>(), -16, 1);
  EXPECT_LT(job.qc["true_peak"].get<double>(), -1);
  EXPECT_EQ(job.qc["black"], nlohmann::json::array());
}

TEST_F(Render, TwoRendersInTheSameSecondTakeTwoNames) {
  const std::string time = NameTime("2026-03-07T13:05:09Z");
  struct Case {
    nlohmann::json deliver;
    std::string first, second;
  };
  // The "(2)" goes after the time and before the kind, so the extension stays last.
  for (const Case& c : std::vector<Case>{
           {nullptr, "Cut · " + time + " · h264.mp4", "Cut · " + time + " (2) · h264.mp4"},
           // The folder of a sequence holds the name.
           {{{"sequence", "jpg"}}, "Cut · " + time + " · jpg", "Cut · " + time + " (2) · jpg"}}) {
    SCOPED_TRACE(c.first);
    // Both wait for the slot held here, then run one after the other.
    q->gate->Take();
    const Job a = q->enqueue(ask(0, 5, "h264", c.deliver));
    const Job b = q->enqueue(ask(0, 5, "h264", c.deliver));
    {
      // Both jobs still wait for the gate, so neither has picked its name yet. Giving them the
      // same creation time forces the clash, which would otherwise depend on how fast the test
      // runs.
      std::lock_guard lock(q->Mu);
      for (const auto& job : q->List_) job->created = "2026-03-07T13:05:09Z";
    }
    q->gate->Give();
    ASSERT_TRUE(reaches(a.id, {"done"}));
    ASSERT_TRUE(reaches(b.id, {"done"}));
    EXPECT_EQ(copyOf(a.id).file, c.first);
    EXPECT_EQ(copyOf(b.id).file, c.second);
  }
}

TEST_F(Render, CancelledWhileEncodingLeavesNoPartFileAndNoFFmpeg) {
  const Job queued = q->enqueue(ask(0, 250));
  // The first frame reports progress.
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (copyOf(queued.id).progress == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(5ms);
  // Guards the test itself: a job that had already finished, or never started, would say nothing
  // about cancelling in the middle of an encode.
  ASSERT_EQ(copyOf(queued.id).status, "running");
  ASSERT_TRUE(q->StopJob(queued.id));
  // Waits for any end status, so a wrong one fails at the next check and not by running out of
  // time.
  ASSERT_TRUE(reaches(queued.id, {"cancelled", "failed", "done"}));
  const Job job = copyOf(queued.id);
  EXPECT_EQ(job.status, "cancelled");
  EXPECT_EQ(job.error, "");
  EXPECT_THAT(renders(), IsEmpty());
  // Looked at right after the end status, so the part file and the FFmpeg process must be gone
  // before the job tells that it was cancelled.
  EXPECT_EQ(testing::FFmpegChildren(), 0);
}

TEST_F(Render, ImageSequenceFromFrameHundred) {
  engine::Timeline t = *tl;
  // The percent sign takes the name through the whole path, from the frame pattern to the files on
  // disk, where it must appear once.
  t.name = "50% cut";
  tl = eng->NewTimelineFrom("50% cut", std::move(t));
  const Job job = run(ask(100, 112, "h264", {{"sequence", "png"}}));
  ASSERT_EQ(job.status, "done") << job.error;
  const std::string stem = "50% cut · " + NameTime(job.created) + " · png";
  EXPECT_EQ(job.file, stem);
  EXPECT_EQ(job.path, dir / ("renders/" + stem));
  // A sequence is a folder, so the job carries no file size and no measurements.
  EXPECT_EQ(job.size, 0);
  EXPECT_TRUE(job.qc.is_null());
  EXPECT_THAT(renders(), ElementsAre(stem));
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(job.path)) files.push_back(e.path().filename());
  // A directory is listed in no set order. Once sorted, the six-digit numbers fall in frame order
  // and the sound comes last, as "w" sorts after the digits.
  std::sort(files.begin(), files.end());
  std::vector<std::string> want;
  // Frames 100 to 111: twelve files, the end left out.
  for (int f = 100; f < 112; ++f) want.push_back(fmt::format("{}.{:06d}.png", stem, f));
  want.push_back(stem + ".wav");
  EXPECT_EQ(files, want);
  const auto probe = testing::Probe(job.path + "/" + stem + ".000100.png");
  EXPECT_EQ(probe["streams"][0]["pix_fmt"], "rgb48be");
}

TEST_F(Render, FFmpegsFailureIsTheJobsErrorAndTheTemporaryFileGoes) {
  // The plan accepts this speed, so it's the encoder that refuses it. The job's error must hold
  // both the exit status and FFmpeg's own words.
  const Job job = run(ask(0, 5, "h264", {{"speed", "nosuchpreset"}}));
  EXPECT_EQ(job.status, "failed");
  EXPECT_THAT(job.error, StartsWith("ffmpeg: exit status"));
  EXPECT_THAT(job.error, HasSubstr("nosuchpreset"));
  EXPECT_THAT(renders(), IsEmpty());
}

TEST_F(Render, AnUnknownPresetFailsWithASentenceAndItsLeftoverGoes) {
  fs::create_directories(dir / "renders");
  // The leftover carries the job's id, j1. It has to go even though an unknown preset gives the
  // job no plan to render with.
  std::ofstream(dir / "renders/.j1.part.mp4") << "cut short";
  const Job job = run(ask(0, 5, "vhs"));
  EXPECT_EQ(job.status, "failed");
  EXPECT_THAT(job.error, HasSubstr("\"vhs\""));
  EXPECT_THAT(renders(), IsEmpty());
}

TEST_F(Render, SettingsItCantFollowFailBeforeAnyFrame) {
  struct Case {
    nlohmann::json deliver;
    std::string words;
  };
  // Each setting can be read, but it can't be met here: the project doesn't work in ACES, and
  // yuv420p has no plane for alpha.
  for (const Case& c : std::vector<Case>{
           {{{"view", "srgb"}},
            "view and scene are for a project that works in ACES (project.set "
            "working=acescct)"},
           {{{"codec", "h264"}, {"alpha", true}}, "yuv420p can't keep alpha"}}) {
    const Job job = run(ask(0, 5, "h264", c.deliver));
    EXPECT_EQ(job.status, "failed") << c.deliver.dump();
    EXPECT_THAT(job.error, HasSubstr(c.words));
  }
  EXPECT_THAT(renders(), IsEmpty());
}

TEST_F(Render, WithoutSoundThePictureIsStillMeasured) {
  const Job job = run(ask(0, 5, "h264", {{"audio", "none"}}));
  ASSERT_EQ(job.status, "done") << job.error;
  ASSERT_TRUE(job.qc.is_object()) << job.qc.dump();
  // With no sound the loudness stays at 0. The empty list of black stretches, as against a missing
  // one, shows that the picture was read.
  EXPECT_EQ(job.qc["lufs"], 0);
  EXPECT_EQ(job.qc["black"], nlohmann::json::array());
  const auto probe = testing::Probe(job.path);
  ASSERT_EQ(probe["streams"].size(), 1u);
  EXPECT_EQ(probe["streams"][0]["nb_read_frames"], "5");
}

TEST_F(Render, CaptionsGoBesideTheFileOnlyWhenSomethingIsHeard) {
  const Job unheard = run(ask(50, 55, "h264", {{"captions", "srt"}}));
  EXPECT_EQ(unheard.status, "failed");
  EXPECT_EQ(unheard.error,
            "nothing said is known on this stretch, so there are no captions to write");
  EXPECT_EQ(unheard.hint,
            "hear the sources first (media.transcribe) or read in subtitles (media.subtitles)");
  EXPECT_THAT(renders(), IsEmpty());

  engine::Line line;
  // The first word starts at frame 60, ten frames into a render from 50, so at 25 frames a second
  // its caption starts at 0.400 s. Times count from the start of the render, not of the timeline.
  line.words = {{60, 70, "Hello", 0}, {70, 80, "there.", 0}};
  ASSERT_TRUE(eng->SetLines("clip", {line}));
  struct Case {
    nlohmann::json deliver;
    std::string ext, captions;
  };
  for (const Case& c : std::vector<Case>{
           {{{"captions", "srt"}}, "mp4", "1\n00:00:00,400 --> 00:00:01,440\nHello there.\n\n"},
           // Beside a sequence's folder.
           {{{"captions", "vtt"}, {"sequence", "png"}}, "",
            "WEBVTT\n\n00:00:00.400 --> 00:00:01.440\nHello there.\n\n"}}) {
    SCOPED_TRACE(c.deliver.dump());
    const Job job = run(ask(50, 85, "h264", c.deliver));
    ASSERT_EQ(job.status, "done") << job.error;
    const std::string kind = c.deliver["captions"];
    // Cuts the dot and the extension from a file's path, four characters for ".mp4". A sequence's
    // path is its folder and has nothing to cut.
    const std::string stem =
        c.ext.empty() ? job.path : job.path.substr(0, job.path.size() - c.ext.size() - 1);
    std::ifstream in(stem + "." + kind);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), c.captions);
    EXPECT_THAT(renders(), Contains(fs::path(stem).filename().string() + "." + kind));
  }
  // Two renders, the file and the folder, each with its captions beside it.
  EXPECT_EQ(renders().size(), 4u);
}

TEST_F(Render, ResumedJobsDropTheirStalePartFiles) {
  fs::create_directories(dir / "cache");
  fs::create_directories(dir / "renders");
  std::ofstream(dir / "renders/.j3.part.mp4") << "cut short";
  std::ofstream(dir / "renders/.j4.part.mp4") << "cut short";
  // A saved job as a stopped backend would leave it: running, at 0.4.
  auto entry = [](const std::string& id, const std::string& timeline) {
    return R"({"id":")" + id + R"(","kind":"render","timeline":")" + timeline +
           R"(","name":"Cut","rev":1,"preset":"h264","range":[0,5],"w":320,"h":180,)" +
           R"("status":"running","progress":0.4,"created":"2026-03-07T13:05:09Z"})";
  };
  // j4 names a timeline that doesn't exist, so it can't be rendered again, yet its part file must
  // go too.
  std::ofstream(dir / "cache/jobs.json")
      << "[" << entry("j3", tl->id) << "," << entry("j4", "gone") << "]";
  q->Reset();
  // A job saved as running comes back paused and waits for Resume.
  ASSERT_EQ(copyOf("j3").status, "paused");
  q->Resume();
  ASSERT_TRUE(reaches("j3", {"done", "failed"}));
  const Job job = copyOf("j3");
  EXPECT_EQ(job.status, "done") << job.error;
  EXPECT_EQ(job.resumed, 1);
  // Checked without a wait, so j4 must have failed by the time j3 is done.
  EXPECT_EQ(copyOf("j4").status, "failed");
  EXPECT_THAT(renders(), ElementsAre(job.file));
}

// A straight cut with a plug-in on it: the file holds the plug-in's
// picture, not the decoder's.
TEST_F(Render, AClipsOpenFXEffectReachesTheFile) {
  ::setenv("TULVO_OFX_BIN", TULVO_OFX_PROGRAM, 1);
  ::setenv("TULVO_OFX_PATH", TULVO_OFX_PLUGINS, 1);
  engine::Timeline t = *tl;
  // The clips are copied to a plain vector, changed there and put back as a new shared list.
  std::vector<engine::Clip> clips(t.clips.begin(), t.clips.end());
  clips[0].ofx = {{"test.invert", {{"amount", 1.0}, {"keep_alpha", true}}, false}};
  t.clips = jsonform::SharedList<engine::Clip>(std::move(clips));
  tl = eng->NewTimelineFrom("Cut", std::move(t));
  const Job job = run(ask(0, 10));
  ASSERT_EQ(job.status, "done") << job.error;

  auto rgb = [](const std::string& file) {
    auto ran = osproc::Output({}, osproc::ProbeTime, "ffmpeg",
                              {"-v", "error", "-nostdin", "-i", file, "-frames:v", "10", "-f",
                               "rawvideo", "-pix_fmt", "rgb24", "-"});
    EXPECT_TRUE(ran.status) << ran.status.error().message();
    return ran.output;
  };
  const std::string got = rgb(job.path), source = rgb(testing::ClipFile());
  ASSERT_EQ(got.size(), size_t(10) * testing::kW * testing::kH * 3);
  // The loop below indexes both pictures by the size of one, so the sizes must match first.
  ASSERT_EQ(source.size(), got.size());
  double toInverted = 0, toSource = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    // The cast matters where char is signed: a byte of 200 would read as -56. For a source of 200
    // a true inversion gives 55, which adds 0 to toInverted and 145 to toSource.
    const int g = uint8_t(got[i]), s = uint8_t(source[i]);
    toInverted += std::abs(g - (255 - s));
    toSource += std::abs(g - s);
  }
  toInverted /= double(got.size());
  toSource /= double(got.size());
  // The encoder's loss on the test picture's sharp edges is a few levels.
  EXPECT_LT(toInverted, 8) << "from the source " << toSource;
  // The second bound catches a render that skipped the plug-in: its picture would lie close to the
  // source and leave this mean near 0.
  EXPECT_GT(toSource, 60);
}

}  // namespace
}  // namespace tulvo::jobs
