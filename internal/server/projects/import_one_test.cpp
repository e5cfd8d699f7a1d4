/*
 * Runs real imports against files that ffmpeg generates on the spot and checks both the returned
 * source and the cache files on disk. The ImportOne fixture opens an engine on a temporary project
 * and connects the hooks to a list of shown steps and a set of hung folders, which the tests then
 * inspect. Each test writes its media to a second temporary folder, calls import, and often probes
 * the results with ffprobe. The last two tests need no fixture and check how errors are sorted
 * into reasons. ffmpeg and ffprobe must be installed, and the check for leftover processes reads
 * /proc.
 */
#include "internal/server/projects/import_one.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "internal/engine/model/sources.h"
#include "internal/engine/session/engine.h"
#include "internal/osproc/run.h"
#include "internal/project/ff.h"
#include "internal/safefile/read.h"
#include "internal/server/projects/artist_fixture_test.h"
#include "internal/server/projects/import_fault.h"
#include "internal/testdir/testdir.h"
#include "internal/testdir/unprivileged.h"

namespace tulvo::server {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Makes a fixture with ffmpeg (lavfi sources), failing the test when it cannot.
void makeWith(const std::string& args) {
  // The text goes through the shell, so arguments with brackets or parentheses have to bring their
  // own quotes. A failed ASSERT leaves only this helper, and the test itself goes on to its next
  // line.
  const std::string cmd = "ffmpeg -v error -y -nostdin " + args;
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// Asks for the same JSON as the import's own probe does, but reports a failed run as a failed
// expectation and hands back an empty object.
nlohmann::json probe(const std::string& path) {
  osproc::Ran ran = osproc::Output(
      {}, osproc::ProbeTime, "ffprobe",
      {"-v", "error", "-print_format", "json", "-show_streams", "-show_format", path});
  EXPECT_TRUE(ran.status.ok()) << path;
  return ran.status.ok() ? nlohmann::json::parse(ran.output) : nlohmann::json::object();
}

// A project of 25 fps in a temp folder, and the steps an import showed.
class ImportOne : public ::testing::Test {
 protected:
  // The project's 25 fps is what stills and sounds are counted at, and it names no proxy size, so
  // films get the default of 1280.
  void SetUp() override {
    engine::Project p;
    p.id = "p1";
    p.name = "Import";
    p.fps = 25;
    p.w = 1920;
    p.h = 1080;
    auto e = engine::Engine::Open(std::move(p), {}, dir.path);
    ASSERT_TRUE(e) << e.error().message();
    view.proj.Eng.store(std::shared_ptr<engine::Engine>(std::move(*e)));
    // The sound reports from a thread of its own, so the hooks take a lock before they touch what
    // the test reads.
    hooks.set = [this](std::string step, double progress) {
      std::lock_guard lock(mu);
      shown.emplace_back(std::move(step), progress);
    };
    hooks.hung = [this](const std::string& folder) {
      std::lock_guard lock(mu);
      return hung.contains(folder);
    };
    hooks.markHung = [this](const std::string& folder) {
      std::lock_guard lock(mu);
      hung.insert(folder);
    };
  }
  // The engine is absent if SetUp failed before storing it, hence the check.
  void TearDown() override {
    if (auto e = view.proj.Eng.load()) e->Close();
  }

  // Goes through MakeSource as a caller would, with the file's name as the source's name. The
  // default stop token can never be stopped.
  errs::Result<engine::Source> import(const std::string& path, std::string id = "clip",
                                      bool again = false, std::stop_token stop = {}) {
    ImportFile f{.id = std::move(id),
                 .name = fs::path(path).filename().string(),
                 .path = path,
                 .again = again};
    return MakeSource(stop, view.S(), f, hooks);
  }
  // The step texts in the order first shown.
  std::vector<std::string> steps() {
    // Drops only neighbouring repeats, so a step that came back after another one would appear
    // twice and fail an ElementsAre check.
    std::lock_guard lock(mu);
    std::vector<std::string> out;
    for (const auto& [step, progress] : shown)
      if (out.empty() || out.back() != step) out.push_back(step);
    return out;
  }
  // Equal neighbours are allowed; only a step backwards fails. This is what would show if the
  // sound's progress were let out before the picture's steps were done.
  bool progressRises() {
    std::lock_guard lock(mu);
    for (size_t i = 1; i < shown.size(); ++i)
      if (shown[i].second < shown[i - 1].second) return false;
    return true;
  }
  std::string cache(const std::string& rel = "") {
    return dir.path + "/cache" + (rel.empty() ? "" : "/" + rel);
  }
  // The cache folder may never have been made at all, and that counts as empty too.
  bool cacheEmpty() { return !fs::exists(cache()) || fs::is_empty(cache()); }

  // The project and the media live in separate folders, so that the checks on the cache see only
  // what the import wrote.
  testdir::TempDir dir{"tulvo-import"};
  testdir::TempDir media{"tulvo-media"};
  projects::testing::ProjectView view;
  MakeHooks hooks;
  // Guards shown and hung.
  std::mutex mu;
  std::vector<std::pair<std::string, double>> shown;
  std::set<std::string> hung;
};

TEST_F(ImportOne, AFilmWithSoundBecomesASourceWithEveryCacheFile) {
  const std::string film = media / "film.mov";
  makeWith(
      "-f lavfi -i testsrc2=s=1920x1080:r=25:d=2 -f lavfi -i sine=f=440:r=44100:d=2 "
      "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a pcm_s16le -shortest " +
      film);
  auto src = import(film);
  ASSERT_TRUE(src.ok()) << src.error().message();

  EXPECT_EQ(src->id, "clip");
  EXPECT_EQ(src->name, "film");
  EXPECT_EQ(src->original, film);
  EXPECT_TRUE(src->imported);
  EXPECT_FALSE(src->stamp.empty());
  // 2 s at 25 fps.
  EXPECT_EQ(src->frames, 50);
  EXPECT_EQ(src->fps, 25);
  EXPECT_EQ(src->matrix, "709");
  EXPECT_EQ(src->poster, "cache/clip/poster.jpg");
  EXPECT_EQ(src->strip, "cache/clip/strip.jpg");
  EXPECT_EQ(src->audio, "cache/clip/audio.m4a");
  EXPECT_EQ(src->wave, "cache/clip/wave.json");
  ASSERT_EQ(src->media.size(), 1u);
  EXPECT_EQ(src->media[0].url, "cache/clip/plate.mp4");
  EXPECT_EQ(src->media[0].label, "Plate");
  // The caption describes the original, so it says 1 channel although the cached copy has 2.
  EXPECT_EQ(src->index.caption,
            "Clip · 1920×1080 landscape · 25 fps · 0:02 long · h264 Constrained Baseline · "
            "sound, 1 channels");
  // The sound runs beside the picture but must be shown last.
  EXPECT_THAT(steps(), ElementsAre("Making the proxy", "Posters", "Looking at it", "Sound"));
  EXPECT_TRUE(progressRises());

  const auto plate = probe(cache("clip/plate.mp4"));
  ASSERT_EQ(plate["streams"].size(), 1u) << "no sound in the proxy";
  const auto& v = plate["streams"][0];
  EXPECT_EQ(v["codec_name"], "h264");
  // The long side goes from 1920 to the default 1280, and the height follows as 1080 * 1280 / 1920
  // = 720.
  EXPECT_EQ(v["width"], 1280);
  EXPECT_EQ(v["height"], 720);
  EXPECT_EQ(v["avg_frame_rate"], "25/1");
  EXPECT_EQ(v["color_space"], "bt709");
  EXPECT_EQ(v["color_transfer"], "bt709");
  EXPECT_EQ(v["color_primaries"], "bt709");
  EXPECT_EQ(probe(cache("clip/poster.jpg"))["streams"][0]["width"], 480);
  // Ten pictures, each 160 wide, in one row.
  EXPECT_EQ(probe(cache("clip/strip.jpg"))["streams"][0]["width"], 1600);
  const auto sound = probe(cache("clip/audio.m4a"))["streams"][0];
  EXPECT_EQ(sound["codec_name"], "aac");
  EXPECT_EQ(sound["sample_rate"], "48000");
  EXPECT_EQ(sound["channels"], 2);

  // One peak for every 240 samples of the sound at 48 kHz.
  osproc::Ran pcm = osproc::Output({}, osproc::ProbeTime, "ffmpeg",
                                   {"-v", "error", "-i", cache("clip/audio.m4a"), "-ac", "1", "-ar",
                                    "48000", "-f", "f32le", "-"});
  ASSERT_TRUE(pcm.status.ok());
  auto wave = safefile::Read(cache("clip/wave.json"));
  ASSERT_TRUE(wave.ok());
  const auto w = nlohmann::json::parse(*wave);
  EXPECT_EQ(w["rate"], 200);
  // Each f32le sample takes 4 bytes, and 48000 / 240 gives the 200 peaks a second checked above.
  EXPECT_EQ(w["peaks"].size(), pcm.output.size() / 4 / 240);
}

// Key frames of the proxy, by frame number.
std::vector<int> keyFrames(const std::string& plate) {
  // ffprobe prints one line of flags for each packet, so the line's position is the frame's
  // number, and a K in it marks a key frame.
  osproc::Ran ran = osproc::Output({}, osproc::ProbeTime, "ffprobe",
                                   {"-v", "error", "-select_streams", "0", "-show_entries",
                                    "packet=flags", "-of", "csv=p=0", plate});
  std::vector<int> keys;
  int n = 0;
  std::istringstream lines(ran.output);
  for (std::string line; std::getline(lines, line); ++n)
    if (line.find('K') != std::string::npos) keys.push_back(n);
  return keys;
}

// A table of small files, each with its ffmpeg recipe and a check of what the import made of it.
// The file's stem serves as the id, so each case gets its own cache folder and the checks can name
// it.
TEST_F(ImportOne, WhatEachKindOfFileBecomes) {
  struct Case {
    const char* name;
    const char* file;
    std::string make;  // ffmpeg's arguments before the output
    std::function<void(const engine::Source&)> check;
  };
  // Three plain colours of 25 frames each, so the shots change at frames 25 and 50 and nowhere
  // else.
  const std::string colours =
      "-f lavfi -i color=c=red:s=320x180:r=25:d=1 -f lavfi -i color=c=blue:s=320x180:r=25:d=1 "
      "-f lavfi -i color=c=yellow:s=320x180:r=25:d=1 -filter_complex concat=n=3:v=1 -c:v libx264";
  // What the turned film and the song are made from.
  makeWith("-f lavfi -i testsrc2=s=320x180:r=25:d=1 -c:v libx264 " + media / "flat.mp4");
  makeWith("-f lavfi -i color=s=64x64 -frames:v 1 " + media / "cover.png");
  const Case cases[] = {
      {"cuts", "cuts.mp4", colours,
       [](const engine::Source& s) { EXPECT_THAT(s.index.cuts, ElementsAre(25, 50)); }},
      {"29.97", "ntsc.mp4", "-f lavfi -i testsrc2=s=320x180:r=30000/1001:d=2 -c:v libx264",
       [&](const engine::Source& s) {
         // 30000/1001 is snapped to 29.97 in the record, while the proxy keeps the exact fraction.
         // Half of 29.97 rounds down to 14, and 60 frames therefore have keys at 0, 14, 28, 42 and
         // 56.
         EXPECT_DOUBLE_EQ(s.fps, 29.97);
         EXPECT_EQ(probe(cache("ntsc/plate.mp4"))["streams"][0]["r_frame_rate"], "30000/1001");
         EXPECT_THAT(keyFrames(cache("ntsc/plate.mp4")), ElementsAre(0, 14, 28, 42, 56));
       }},
      // Matroska counts no frames; the length read from its 8.008 s holds them all.
      {"8 s at 23.976 without a frame count", "counted.mkv",
       "-f lavfi -i testsrc2=s=64x36:r=24000/1001:d=8 -c:v libx264 -preset ultrafast",
       [](const engine::Source& s) {
         // 8.008 s at 23.976 is a hair under 192 frames, so plain rounding down would lose the
         // last one.
         EXPECT_DOUBLE_EQ(s.fps, 23.976);
         EXPECT_EQ(s.frames, 192);
         EXPECT_EQ(engine::Len(s, 24), 192);
       }},
      {"a quarter turn", "turned.mov",
       "-i " + media / "flat.mp4" + " -c copy -metadata:s:v:0 rotate=-90",
       [](const engine::Source& s) {
         // The stored picture is 320x180, and the quarter turn swaps its sides.
         EXPECT_EQ(s.w, 180);
         EXPECT_EQ(s.h, 320);
       }},
      {"a hold of 3 s", "hold.mkv",
       "-f lavfi -i testsrc2=s=320x180:r=25:d=2 -vf \"setpts='(N+74*gte(N,25))/25/TB'\" -fps_mode "
       "passthrough -c:v libx264",
       [&](const engine::Source& s) {
         // From frame 25 on, times are shifted by 74 frames: frame 24 is at 0.96 s and frame 25 at
         // 99 / 25 = 3.96 s, which makes the gap of 3 s.
         EXPECT_TRUE(s.vfr);
         EXPECT_NEAR(s.gap, 3, 1e-6);
         EXPECT_THAT(s.index.caption, HasSubstr("(variable, played steady)"));
         // Played steady from time 0: the held frames are repeated.
         const auto v = probe(cache("hold/plate.mp4"))["streams"][0];
         EXPECT_EQ(v["r_frame_rate"], "25/1");
         // The last frame is at 123 / 25 = 4.92 s, so steady play needs about 124 frames where the
         // original has 50.
         EXPECT_GE(std::stoi(v["nb_frames"].get<std::string>()), 120);
       }},
      {"a picture with alpha", "alpha.png",
       "-f lavfi -i \"color=c=red@0.5:s=640x360,format=rgba\" -frames:v 1",
       [&](const engine::Source& s) {
         // A still is 5 s at the project's 25 fps, which gives the 125 frames.
         EXPECT_TRUE(s.still);
         EXPECT_EQ(s.frames, 125);
         EXPECT_EQ(s.fps, 25);
         ASSERT_EQ(s.media.size(), 1u);
         EXPECT_EQ(s.media[0].url, "cache/alpha/still.png");
         EXPECT_EQ(s.media[0].label, "Still");
         EXPECT_EQ(s.poster, "cache/alpha/poster.jpg");
         EXPECT_EQ(s.strip, s.poster);
         EXPECT_THAT(s.index.caption, StartsWith("Still · 640×360 landscape"));
         EXPECT_EQ(probe(cache("alpha/still.png"))["streams"][0]["pix_fmt"], "rgba");
         // Red's grey, whatever its alpha.
         EXPECT_NEAR(s.index.luma.mean, 0.299, 0.01);
         EXPECT_EQ(probe(cache("alpha/poster.jpg"))["streams"][0]["width"], 480);
       }},
      // A still's brightness is its own picture's, all of it.
      {"colour bars", "bars.png", "-f lavfi -i smptebars=s=640x360 -frames:v 1",
       [](const engine::Source& s) {
         // The bars hold both near-black and near-white areas, so the low and high ends must lie
         // far apart. A sample of just one part of the picture would fail one of these.
         EXPECT_TRUE(s.still);
         EXPECT_LT(s.index.luma.lo, 0.05);
         EXPECT_GT(s.index.luma.hi, 0.9);
         EXPECT_GT(s.index.luma.mean, 0.3);
         EXPECT_LT(s.index.luma.mean, 0.6);
       }},
      {"a dark grey", "grey.jpg", "-f lavfi -i color=c=0x202020:s=320x180 -frames:v 1",
       [](const engine::Source& s) {
         // 0x20 is 32 of 255, about 0.125, and on an even picture the mean, low and high all
         // agree.
         EXPECT_NEAR(s.index.luma.mean, 32 / 255.0, 0.01);
         EXPECT_NEAR(s.index.luma.lo, 32 / 255.0, 0.01);
         EXPECT_NEAR(s.index.luma.hi, 32 / 255.0, 0.01);
         EXPECT_THAT(s.index.caption, HasSubstr(" · dark"));
       }},
      {"a JPEG", "photo.jpg", "-f lavfi -i testsrc2=s=640x360 -frames:v 1",
       [](const engine::Source& s) {
         // The file names no usable 709 or 2020 colour space, and a still without alpha is kept as
         // a JPEG.
         EXPECT_TRUE(s.still);
         EXPECT_EQ(s.matrix, "601");
         EXPECT_EQ(s.media[0].url, "cache/photo/still.jpg");
       }},
      {"a WAV", "voice.wav", "-f lavfi -i sine=f=300:r=48000:d=1.5 -ac 2",
       [](const engine::Source& s) {
         // Without a picture there is no plate and no poster, only the sound's two files. 1.5 s at
         // 25 fps is 37.5, counted as 37 whole frames.
         EXPECT_THAT(s.media, IsEmpty());
         EXPECT_EQ(s.poster, "");
         EXPECT_EQ(s.audio, "cache/voice/audio.m4a");
         EXPECT_EQ(s.frames, 37);
         EXPECT_EQ(s.index.caption, "Sound · 0:01 long · sound, 2 channels");
       }},
      {"a sound with a cover picture", "song.m4a",
       "-f lavfi -i sine=d=1 -i " + media / "cover.png" +
           " -map 0 -map 1 -c:a aac -c:v png -disposition:v attached_pic",
       [](const engine::Source& s) {
         // The cover is marked as an attached picture, so the probe passes it over and the song
         // does not become a film or a still.
         EXPECT_THAT(s.media, IsEmpty());
         EXPECT_THAT(s.index.caption, StartsWith("Sound · "));
       }},
      {"HLG", "hlg.mp4",
       "-f lavfi -i testsrc2=s=320x180:r=25:d=1 -c:v libx264 -pix_fmt yuv420p10le -color_trc "
       "arib-std-b67 "
       "-colorspace bt2020nc -color_primaries bt2020",
       [&](const engine::Source& s) {
         // The record keeps the original's transfer and matrix, while the proxy has been tone
         // mapped and is tagged BT.709.
         EXPECT_EQ(s.transfer, "hlg");
         EXPECT_EQ(s.matrix, "2020");
         EXPECT_THAT(s.index.caption, HasSubstr("HDR (HLG), shown as Rec.709"));
         EXPECT_EQ(probe(cache("hlg/plate.mp4"))["streams"][0]["color_transfer"], "bt709");
       }},
      {"PQ", "pq.mp4",
       "-f lavfi -i testsrc2=s=320x180:r=25:d=1 -c:v libx264 -pix_fmt yuv420p10le -color_trc "
       "smpte2084 "
       "-colorspace bt2020nc -color_primaries bt2020",
       [](const engine::Source& s) {
         // The same as HLG with the other HDR transfer, to show that the two are told apart.
         EXPECT_EQ(s.transfer, "pq");
         EXPECT_THAT(s.index.caption, HasSubstr("HDR (PQ), shown as Rec.709"));
       }},
  };
  for (const Case& c : cases) {
    // Puts the case's name into any failure message from here to the end of the turn.
    SCOPED_TRACE(c.name);
    const std::string path = media / c.file;
    makeWith(c.make + " " + path);
    const std::string id = fs::path(c.file).stem().string();
    auto src = import(path, id);
    ASSERT_TRUE(src.ok()) << src.error().message();
    c.check(*src);
  }
}

TEST_F(ImportOne, FilesThatCannotComeInSayWhyAndLeaveNoFolder) {
  makeWith("-f lavfi -i sine=r=48000:d=0.02 " + media / "blip.wav");
  {
    std::ofstream(media / "broken.mov") << "this is no film at all";
    std::ofstream(media / "shot.r3d") << "raw bytes";
    std::ofstream(media / "words.srt") << "1\n00:00:01,000 --> 00:00:02,000\nHello\n";
  }
  struct Case {
    std::string path, why, said;
  };
  const Case cases[] = {
      {media / "blip.wav", "", "this file is too short to use"},
      {media / "broken.mov", "unreadable", "this file can't be read as picture or sound"},
      {media / "shot.r3d", "raw",
       "camera RAW isn't read yet: bring in the camera's ProRes, or a DPX or EXR sequence"},
      {media / "words.srt", "unreadable", "there is no picture or sound in this file"},
      {media / "gone.mov", "missing", "the file isn't there any more: is its drive plugged in?"},
  };
  for (const Case& c : cases) {
    auto src = import(c.path);
    ASSERT_FALSE(src.ok()) << c.path;
    EXPECT_EQ(src.error().message(), c.said) << c.path;
    // The short file is refused with a plain error, so its reason is empty.
    EXPECT_EQ(WhyOf(src.error()), c.why) << c.path;
  }
  EXPECT_TRUE(cacheEmpty());
}

TEST_F(ImportOne, AFileTheEditorMayNotReadIsDenied) {
  const std::string path = media / "locked.mov";
  std::ofstream(path) << "bytes";
  ::chmod(media.path.c_str(), 0755);
  ::chmod(path.c_str(), 0);
  // Root may read a file whatever its mode, so the import has to run without those rights for the
  // refusal to show. The media folder is opened up above so that the file's own mode is what
  // refuses. The lambda tells what went wrong as text, and an empty text is the pass.
  EXPECT_EQ(testdir::Unprivileged([&]() -> std::string {
              auto src = import(path);
              if (src.ok()) return "it came in";
              if (WhyOf(src.error()) != "denied") return "why " + WhyOf(src.error());
              if (!src.error().message().starts_with("the editor isn't allowed to read this file"))
                return src.error().message();
              return "";
            }),
            "");
}

TEST_F(ImportOne, ASilentDriveFailsAfterTheWaitAndItsFolderAtOnce) {
  // Opening a named pipe for reading blocks until someone opens it for writing, which looks just
  // like a drive that does not answer.
  const std::string fifo = media / "x.mov";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  hooks.readWait = 300ms;
  const auto start = std::chrono::steady_clock::now();
  auto src = import(fifo);
  ASSERT_FALSE(src.ok());
  EXPECT_EQ(WhyOf(src.error()), "drive");
  EXPECT_EQ(src.error().message(),
            "the drive this file is on didn't answer: check that it's plugged in and awake");
  // The bound is far above the 300 ms wait, to allow for a slow machine, and far below the default
  // wait of 20 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_TRUE(hung.contains(media.path));

  // The next file of that folder is not tried.
  std::ofstream(media / "y.mov") << "bytes";
  // This is an ordinary file that could be read, so the drive fault can only come from the folder
  // being marked as hung.
  auto next = import(media / "y.mov", "y");
  ASSERT_FALSE(next.ok());
  EXPECT_EQ(WhyOf(next.error()), "drive");
  EXPECT_TRUE(cacheEmpty());
  // Lets the blocked read end.
  std::ofstream(fifo) << "x";
}

// The names of this process's children that are still running.
std::vector<std::string> children() {
  // Walks /proc and reads the stat file of each entry. Entries without a readable one are passed
  // over, which also covers processes that end during the walk.
  std::vector<std::string> out;
  const std::string me = std::to_string(::getpid());
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::ifstream stat(e.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (name) state ppid ...
    const size_t close = line.rfind(')');
    // The name may itself contain spaces or brackets, so the fields are counted from the last
    // closing bracket. Skipping that bracket and the space after it leaves the state and then the
    // parent's id.
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string state, ppid;
    rest >> state >> ppid;
    // A process in state Z has already ended and only waits to be collected, so it doesn't count
    // as running.
    if (ppid == me && state != "Z")
      out.push_back(line.substr(line.find('(') + 1, close - line.find('(') - 1));
  }
  return out;
}

TEST_F(ImportOne, StoppingEndsTheWorkAndRemovesTheFolder) {
  const std::string film = media / "long.mp4";
  makeWith(
      "-f lavfi -i testsrc2=s=1280x720:r=25:d=20 -f lavfi -i sine=d=20 -c:v libx264 -preset "
      "ultrafast -shortest " +
      film);
  std::stop_source stop;
  // Replaces the recording hook. The first report of this step has progress 0, so waiting for more
  // than 0 makes sure that ffmpeg is at work when the stop comes, and 20 s of film leave plenty
  // still to do.
  hooks.set = [&](std::string step, double progress) {
    if (step == "Making the proxy" && progress > 0) stop.request_stop();
  };
  auto src = import(film, "clip", false, stop.get_token());
  ASSERT_FALSE(src.ok());
  EXPECT_TRUE(osproc::GaveUp(src.error())) << src.error().message();
  EXPECT_FALSE(fs::exists(cache("clip")));
  // The proxy, the look, the sound and the packet reading may each have had a process, and
  // MakeSource must have ended them all before it returned.
  EXPECT_THAT(children(), IsEmpty());
}

TEST_F(ImportOne, AReimportWritesANewFolderAndAnIdMustBeItsOwnSlug) {
  const std::string film = media / "clip.mp4";
  makeWith("-f lavfi -i testsrc2=s=320x180:r=25:d=1 -c:v libx264 " + film);
  const auto before = std::chrono::system_clock::now();
  auto again = import(film, "clip", true);
  ASSERT_TRUE(again.ok()) << again.error().message();
  // The folder's name is taken from the poster's path, as it holds a time the test can't know in
  // advance.
  const std::string folder = fs::path(again->poster).parent_path().filename().string();
  ASSERT_THAT(folder, StartsWith("clip."));
  // Skips the 5 characters of "clip." to read the seconds, which may differ a little from the time
  // taken before the import.
  const long secs = std::stol(folder.substr(5));
  EXPECT_NEAR(
      double(secs),
      double(std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count()),
      5);
  EXPECT_TRUE(fs::exists(cache(folder + "/plate.mp4")));

  // Each of these would leave the cache folder, name a nested one, name none, or differ from its
  // own slug.
  for (const char* id : {"../../x", "a/b", "", "_x", ".."}) {
    auto bad = import(film, id);
    ASSERT_FALSE(bad.ok()) << id;
    EXPECT_EQ(bad.error().kind(), errs::Kind::invalid) << id;
  }
  // Only the re-import's folder is there, so the refused ids created nothing.
  EXPECT_EQ(std::distance(fs::directory_iterator(cache()), fs::directory_iterator()), 1);
  EXPECT_FALSE(fs::exists(dir.path + "/x"));
}

TEST(WhyOf, TheKindOfAFailure) {
  // A watched run on an input that never comes stalls.
  testdir::TempDir dir;
  const std::string fifo = dir / "silent.mov";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // Nothing ever writes to the pipe, so ffmpeg makes no progress and the 300 ms limit ends the
  // run. This yields a real stall error for the table below instead of a made-up one.
  errs::Status ran = project::FFWatch(
      {}, [](double) {}, {"-i", fifo, "-f", "null", "-"}, 1, 300ms);
  ASSERT_FALSE(ran.ok());
  const errs::Error stalled = ran.error();
  struct Case {
    const char* name;
    errs::Error err;
    std::string why;
  };
  // The wrapped cases show that the reason is found through the cause beneath an outer message,
  // which is how the picture work passes its errors on. The last one has a reason that is not an
  // import's, and it must come out empty.
  const Case cases[] = {
      {"a fault", ImportFault("missing", "There is no such file"), "missing"},
      {"a wrapped fault", errs::Error("the picture could not be read", "", DriveSilent()), "drive"},
      {"a full disk by its code",
       errs::Error::System("write", "/x", std::make_error_code(std::errc::no_space_on_device)),
       "full"},
      {"a full disk by its text",
       errs::Error("exit status 1: Error writing: No space left on device"), "full"},
      {"a stall", errs::Error("the picture could not be read", "", stalled), "drive"},
      {"anything else", errs::Error("exit status 1: Invalid data"), ""},
      {"another reason word", errs::WithReason(errs::Error("busy"), "drafting"), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(WhyOf(c.err), c.why) << c.name;
}

// Feeds in the error codes directly, since most of them are hard to bring about with a real file.
// Two different permission codes share one reason.
TEST(ReadFault, TheFirstReadsErrorsAsFaults) {
  struct Case {
    std::errc code;
    std::string why;
  };
  for (const Case& c :
       {Case{std::errc::no_such_file_or_directory, "missing"},
        Case{std::errc::permission_denied, "denied"},
        Case{std::errc::operation_not_permitted, "denied"},
        Case{std::errc::no_space_on_device, "full"}, Case{std::errc::io_error, "drive"}})
    EXPECT_EQ(WhyOf(ReadFault(std::make_error_code(c.code))), c.why) << int(c.code);
  // The system's own text is kept at the end of the message.
  EXPECT_EQ(ReadFault(std::make_error_code(std::errc::io_error)).message(),
            "the file couldn't be read from its drive: Input/output error");
}

}  // namespace
}  // namespace tulvo::server
