/*
 * Checks the pass that writes a hearing and a contact sheet into the cache folder of an imported
 * source and then marks the source ready. The fixture makes small films and tones with FFmpeg,
 * adds sources to the engine directly or through the import queue, and calls Prepare. The pass
 * runs apart from the test body, so the tests poll with until before they read the stored source,
 * the files or the log. Files are made before their source is added, so that a pass finds them in
 * place.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/engine/session/engine.h"
#include "internal/engine/session/project_record.h"
#include "internal/jsonform/record.h"
#include "internal/logtail/tail.h"
#include "internal/project/cache_dir.h"
#include "internal/server/audiofx/hearings.h"
#include "internal/server/picture/readback/contact_sheet.h"
#include "internal/server/projects/imports.h"
#include "internal/server/projects/imports_fixture_test.h"

namespace tulvo::projects {
namespace {

namespace fs = std::filesystem;
using server::testing::slurp;
using testing::children;
using testing::ffmpeg;

struct Prepare : testing::ImportsFixture {
  std::shared_ptr<engine::Engine> eng() { return p->Eng.load(); }
  std::string folder(const std::string& id) { return dir() + "/cache/" + id; }

  // An imported source whose files lie in its cache folder, none of them
  // made yet.
  engine::Source imported(const std::string& id, int64_t frames) {
    // The folder must exist before plate or sound runs, since FFmpeg does not create the
    // directories of its output.
    fs::create_directories(folder(id));
    engine::Source src;
    src.id = id;
    src.name = id;
    src.frames = frames;
    src.fps = 25;
    src.w = 320;
    src.h = 180;
    src.imported = true;
    return src;
  }
  // Its picture: a film of that many frames as its plate.
  void plate(engine::Source& src) {
    // A fatal assertion leaves just this helper, not the test that called it, so callers wrap the
    // call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc2=size=320x180:rate=25 -frames:v " +
                       std::to_string(src.frames) + " -c:v libx264 -pix_fmt yuv420p " +
                       folder(src.id) + "/plate.mp4"));
    src.media = {{.key = "plate", .kind = "plate", .url = "cache/" + src.id + "/plate.mp4"}};
  }
  // Its sound: a tone of that many seconds.
  void sound(engine::Source& src, double seconds) {
    ASSERT_TRUE(ffmpeg("-f lavfi -i sine=frequency=440:duration=" + std::to_string(seconds) +
                       " -c:a aac " + folder(src.id) + "/audio.m4a"));
    src.audio = "cache/" + src.id + "/audio.m4a";
  }
  void add(const engine::Source& src) {
    eng()->AddSources(engine::Bin{.id = "media", .name = "Media"}, {src});
  }
  engine::Source stored(const std::string& id) {
    for (const auto& src : eng()->Project()->sources)
      if (src.id == id) return src;
    // A function that returns a value cannot use a fatal assertion, so a missing id is recorded as
    // a failure and the test goes on with an empty source.
    ADD_FAILURE() << "no source " << id;
    return {};
  }
  bool ready(const std::string& id) { return stored(id).index.ready; }
  static std::string logged() { return logtail::Service().Last(400, 1 << 16); }
};

TEST_F(Prepare, AnImportedFilmIsHeardAndSheetedOnceAndMarkedReady) {
  ASSERT_TRUE(
      ffmpeg("-f lavfi -i testsrc2=size=320x180:rate=25 -f lavfi -i sine=frequency=440 -t 4 "
             "-c:v libx264 -pix_fmt yuv420p -c:a aac -shortest " +
             file("films/film.mp4")));
  ASSERT_TRUE(q().Add({tmp / "films/film.mp4"}, ""));
  // The worker wakes the preparer once the import has run.
  ASSERT_TRUE(until([&] { return !q().All().empty() && q().All()[0].status == "done"; }));
  // A finished import is not yet a prepared one: the ready mark comes later, so it has a wait of
  // its own, and the source is copied after it to include the filled index.
  ASSERT_TRUE(until([&] { return ready("film"); }));
  const engine::Source src = stored("film");
  const std::string cache = dir() + "/" + project::CacheDir(src);

  auto heard = audiofx::ReadHearing(cache + "/heard.json");
  ASSERT_TRUE(heard) << heard.error().message();
  EXPECT_EQ(heard->src, "film");
  EXPECT_EQ(heard->fps, 1000);
  EXPECT_NEAR(heard->to_s, 4, 0.1);
  // The file must match the serialised record byte for byte, so added whitespace or a trailing
  // newline would fail here.
  EXPECT_EQ(slurp(cache + "/heard.json"), jsonform::toJSON(*heard)) << "compact";
  ASSERT_TRUE(src.index.sound);
  EXPECT_EQ(*src.index.sound, audiofx::Brief(*heard));
  auto sheet = readback::DecodeJPEG(slurp(cache + "/sheet.jpg"));
  ASSERT_TRUE(sheet) << sheet.error().message();
  EXPECT_EQ(sheet->W, 4 * 300 + 3 * 4) << "12 frames, four to a row, 1200 wide";
  // A 320×180 frame scaled to 300 wide is 168.75 high, rounded to 169. Twelve frames at four to a
  // row make three rows with two gaps of 4 between them: 3 × 169 + 2 × 4 = 515.
  EXPECT_EQ(sheet->H, 3 * 169 + 2 * 4);
  for (const char* name : {"/heard.json", "/sheet.jpg"})
    EXPECT_EQ(fs::status(cache + name).permissions() & fs::perms::all,
              fs::perms(0644) & fs::perms::all);

  // Prepared again, the source keeps what its folder holds.
  audio::Hearing kept{.src = "film", .fps = 1000, .loudness_db = {-12, -12}, .quiet = {{0, 500}}};
  // The temporary stream closes at the end of the statement, so the whole file is on disk before
  // Prepare is called.
  std::ofstream(cache + "/heard.json") << jsonform::toJSON(kept);
  std::ofstream(cache + "/sheet.jpg") << "kept";
  engine::Source again = src;
  // With the mark left true, the wait after Prepare would be met at once and prove nothing about
  // the second pass.
  again.index.ready = false;
  add(again);
  q().Prepare();
  ASSERT_TRUE(until([&] { return ready("film"); }));
  // The brief comes from the planted hearing: two loudness values of -12 give the level and the
  // single quiet span gives one pause. Analysing the film again would have overwritten the planted
  // files.
  EXPECT_EQ(stored("film").index.sound, (engine::SoundBrief{.level_db = -12, .pauses = 1}));
  EXPECT_EQ(slurp(cache + "/sheet.jpg"), "kept");
}

TEST_F(Prepare, AnImportInTheQueueHoldsThePassUntilItHasRun) {
  engine::Source src = imported("waits", 25);
  ASSERT_NO_FATAL_FAILURE(plate(src));
  fs::copy_file(folder("waits") + "/plate.mp4", tmp / "next.mp4");
  tools->held = true;
  ASSERT_TRUE(q().Add({tmp / "next.mp4"}, ""));
  ASSERT_TRUE(until([&] { return !q().All().empty() && q().All()[0].step == "Getting ready"; }));
  // Added once the import is already held in its step, so the pass asked for next finds that
  // import unfinished.
  add(src);
  q().Prepare();
  // That something does not happen cannot be polled for, so the test gives the pass half a second
  // in which it could wrongly run.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(ready("waits"));
  EXPECT_EQ(q().Preparing(), std::vector<std::string>{"waits"});
  tools->held = false;
  EXPECT_TRUE(until([&] { return q().Preparing().empty(); }));
  EXPECT_TRUE(ready("waits"));
  EXPECT_TRUE(ready("next"));
}

TEST_F(Prepare, WhatCannotBeHeardOrSheetedIsStillMarkedReady) {
  engine::Source still = imported("still", 1);
  ASSERT_TRUE(
      ffmpeg("-f lavfi -i testsrc2=size=320x180 -frames:v 1 " + folder("still") + "/still.jpg"));
  still.still = true;
  still.media = {{.key = "plate", .kind = "plate", .url = "cache/still/still.jpg"}};
  // No plate is set, so the 0.1 second tone is all there is to prepare, and it is too short to be
  // heard.
  engine::Source brief = imported("brief", 0);
  ASSERT_NO_FATAL_FAILURE(sound(brief, 0.1));
  engine::Source loose = imported("loose", 50);  // no cache folder of its own
  // A stored path that leads out of the project: nothing is written there.
  engine::Source climbs = imported("climbs", 50);
  fs::create_directories(tmp / "outside");
  // From the project folder this climbs out of cache and then out of the project, to the outside
  // folder made above, which must stay empty.
  climbs.poster = "cache/../../outside/poster.jpg";
  climbs.audio = "cache/climbs/audio.m4a";
  engine::Source nested = imported("nested", 50);
  ASSERT_NO_FATAL_FAILURE(sound(nested, 1));
  nested.compound = "t2";
  for (const auto& src : {still, brief, loose, climbs, nested}) add(src);
  q().Prepare();

  // The list empties although nested is never marked ready, so a compound does not count as
  // waiting.
  ASSERT_TRUE(until([&] { return q().Preparing().empty(); }));
  for (const char* id : {"still", "brief", "loose", "climbs"}) {
    EXPECT_TRUE(ready(id)) << id;
    EXPECT_FALSE(stored(id).index.sound) << id;
  }
  EXPECT_FALSE(ready("nested")) << "a compound is never prepared";
  for (const char* id : {"still", "brief", "nested"})
    for (const char* name : {"/heard.json", "/sheet.jpg"})
      EXPECT_FALSE(fs::exists(folder(id) + name)) << id << name;
  EXPECT_TRUE(fs::is_empty(tmp / "outside"));
  EXPECT_NE(logged().find("prepare brief: the sound: too little sound"), std::string::npos);
  EXPECT_NE(logged().find("prepare climbs: the cache folder"), std::string::npos);
}

TEST_F(Prepare, TheSheetReadsFramesSpreadOverTheSource) {
  std::mutex mu;
  std::map<std::string, std::vector<std::string>> seeks;  // by file read
  auto real = q().Prep.FFmpeg;
  // Wraps the real runner to note each seek. args[1] is the seek time and args[3] the input path,
  // whose parent folder is named after the source: cache/hundred/plate.mp4 is noted under
  // "hundred". The lock covers the note alone and is released before FFmpeg runs.
  q().Prep.FFmpeg = [&, real](std::stop_token stop, std::vector<std::string> args) {
    {
      std::lock_guard lock(mu);
      seeks[fs::path(args[3]).parent_path().filename().string()].push_back(args[1]);
    }
    return real(std::move(stop), std::move(args));
  };
  engine::Source hundred = imported("hundred", 100), one = imported("one", 1);
  ASSERT_NO_FATAL_FAILURE(plate(hundred));
  ASSERT_NO_FATAL_FAILURE(plate(one));
  add(hundred);
  add(one);
  q().Prepare();
  ASSERT_TRUE(until([&] { return q().Preparing().empty(); }));

  std::vector<std::string> spread;
  // The places are the middles of twelve equal parts of 100 frames, rounded down: 0.5 × 100 / 12 =
  // 4.17 gives 4, and 11.5 × 100 / 12 = 95.8 gives 95. Each seek aims a quarter frame early, so
  // place 4 is (4 - 0.25) / 25 = 0.150000 seconds.
  for (int place : {4, 12, 20, 29, 37, 45, 54, 62, 70, 79, 87, 95})
    spread.push_back(fmt::format("{:.6f}", (place - 0.25) / 25));
  std::lock_guard lock(mu);
  EXPECT_EQ(seeks["hundred"], spread);
  // A quarter frame before frame 0 would be negative, so the time is held at zero.
  EXPECT_EQ(seeks["one"], std::vector<std::string>{"0.000000"});
  auto sheet = readback::DecodeJPEG(slurp(folder("one") + "/sheet.jpg"));
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->W, 1200) << "one frame alone";
}

TEST_F(Prepare, ClosingTheProjectStopsFfmpegAndMarksNothing) {
  engine::Source stuck = imported("stuck", 50);
  // FFmpeg waits on a pipe nobody writes.
  ASSERT_EQ(::mkfifo((folder("stuck") + "/plate.mp4").c_str(), 0644), 0);
  stuck.media = {{.key = "plate", .kind = "plate", .url = "cache/stuck/plate.mp4"}};
  add(stuck);
  q().Prepare();
  ASSERT_TRUE(until([] { return !children("ffmpeg").empty(); }));
  const std::string where = dir();
  server::closeOpen(h, p);
  EXPECT_TRUE(until([] { return children("ffmpeg").empty(); }));
  // The project is closed by now, so its record is read back from disk, using the folder name
  // taken while it was open.
  auto record = engine::ReadProject(where);
  ASSERT_TRUE(record) << record.error().message();
  ASSERT_EQ(record->sources.size(), 1u);
  EXPECT_FALSE(record->sources[0].index.ready);
  // Being stopped is not logged as a failure of the source.
  EXPECT_EQ(logged().find("prepare stuck"), std::string::npos);
}

}  // namespace
}  // namespace tulvo::projects
