/*
 * Drives the import queue end to end with films ffmpeg makes on the spot, and checks both the
 * status each import ends with and the cache folders left on disk. The fixture lays out the films,
 * then each test adds paths, waits until the imports have ended, and reads the results by position
 * from the queue or by id from its change feed. A queue's list keeps earlier and skipped imports,
 * so the counts and positions in a test run on across its calls to Add and Remake.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/project/cache_dir.h"
#include "internal/server/projects/imports.h"
#include "internal/server/projects/imports_fixture_test.h"

namespace tulvo::projects {
namespace {

namespace fs = std::filesystem;
using server::testing::slurp;
using testing::children;
using testing::ffmpeg;
using testing::ImportsFixture;

// Every change each import went through, by id, from the subscriber's queue.
std::map<std::string, std::vector<Import>> byID(ImportFeed::Queue& feed) {
  // The zero wait makes this take what is already in the feed and stop at the first empty answer,
  // so it is called only after the imports have ended.
  std::map<std::string, std::vector<Import>> out;
  Import imp;
  while (feed.Next(imp, std::chrono::steady_clock::duration::zero())) out[imp.id].push_back(imp);
  return out;
}

// The count matters as much as the statuses: all_of is true for an empty list, and after a second
// Add the earlier imports alone would already look finished.
bool final(const std::vector<Import>& list, size_t n) {
  return list.size() == n && std::all_of(list.begin(), list.end(), [](const Import& i) {
           return i.status == "done" || i.status == "failed" || i.status == "skipped";
         });
}

struct WorkFixture : ImportsFixture {
  void SetUp() override {
    ImportsFixture::SetUp();
    ASSERT_TRUE(
        ffmpeg("-f lavfi -i testsrc2=size=320x180:rate=25 -f lavfi -i sine=frequency=440 "
               "-t 2 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest " +
               file("films/plate.mp4")));
    fs::create_directories(tmp / "Day 1");
    // The three films have the same content but different names and folders, so a test can tell
    // them apart by id: plate, a and other.
    fs::copy_file(tmp / "films/plate.mp4", tmp / "Day 1/a.mp4");
    fs::copy_file(tmp / "films/plate.mp4", tmp / "other.mp4");
  }
  // Imports a long film and a short one, and waits until the long one is
  // past its first reading.
  void startLong() {
    // Thirty seconds of full HD keep the worker busy long enough for a test to step in while the
    // film is in hand.
    ASSERT_TRUE(
        ffmpeg("-f lavfi -i testsrc2=size=1920x1080:rate=25 -t 30 -c:v libx264 -preset "
               "ultrafast -pix_fmt yuv420p " +
               file("long.mp4")));
    ASSERT_TRUE(q().Add({tmp / "long.mp4", tmp / "other.mp4"}, ""));
    // The long film was added first, so it is at position 0. With one import worked on at a time,
    // the short film is still queued behind it here.
    ASSERT_TRUE(
        waitFor([](const auto& l) { return l[0].status == "working" && l[0].step != "Reading"; }));
  }
};

TEST_F(WorkFixture, AFolderAndTwoFilesComeInOneAfterAnotherWithRisingProgress) {
  // Subscribing comes before Add, so the feed also holds the first change of each import, the one
  // with status queued.
  auto [feed, end] = q().Subscribe();
  const std::string broken = file("broken.mov", "broken: no picture or sound here");
  auto made = q().Add({tmp / "Day 1", tmp / "films/plate.mp4", broken, tmp / "other.mp4"}, "");
  ASSERT_TRUE(made) << made.error().message();
  // Four imports are expected: one from the folder, which holds a single film, and three from the
  // files named directly.
  ASSERT_TRUE(waitFor([](const auto& l) { return final(l, 4); })) << "the imports never ended";

  auto seen = byID(*feed);
  for (const std::string id : {"a", "plate", "other"}) {
    const auto& changes = seen[id];
    // Queued, working and done are the least an import that succeeds goes through.
    ASSERT_GE(changes.size(), 3u) << id;
    EXPECT_EQ(changes.front().status, "queued") << id;
    EXPECT_EQ(changes.back().status, "done") << id;
    EXPECT_EQ(changes.back().progress, 1) << id;
    EXPECT_EQ(changes.back().step, "") << id;
    double last = 0;
    bool read = false;
    for (const auto& c : changes) {
      if (c.step == "Reading") read = true;
      // Progress is compared only between working changes. Equal values pass, as a new step may
      // begin where the last one ended; only a fall fails.
      if (c.status != "working") continue;
      EXPECT_GE(c.progress, last) << id << " at " << c.step;
      last = c.progress;
    }
    EXPECT_TRUE(read) << id;
  }
  // The broken file fails on its own, with its kind, and leaves no cache.
  const auto& bad = seen["broken"];
  ASSERT_FALSE(bad.empty());
  EXPECT_EQ(bad.back().status, "failed");
  EXPECT_EQ(bad.back().why, "unreadable");
  EXPECT_EQ(bad.back().error, "this file can't be read as picture or sound");
  EXPECT_FALSE(fs::exists(dir() + "/cache/broken"));

  auto record = p->Eng.load()->Project();
  std::map<std::string, std::string> binOf;
  for (const auto& bin : record->bins)
    for (const auto& id : bin.sources) binOf[id] = bin.id;
  // The film that came with the folder "Day 1" goes into a bin of its own, while the films added
  // directly share the media bin.
  EXPECT_EQ(binOf, (std::map<std::string, std::string>{
                       {"a", "f-day_1"}, {"plate", "media"}, {"other", "media"}}));
  // The background preparation then marks each ready: no card is left
  // preparing. It makes the films' proxies, which on a loaded machine under
  // the sanitizers can take over a minute.
  EXPECT_TRUE(until([&] { return q().Preparing().empty(); }, std::chrono::minutes(3)));
  EXPECT_FALSE(fs::exists(dir() + "/cache/imports.json")) << "nothing is left unfinished";
  end();
}

TEST_F(WorkFixture, AnUnchangedFileIsSkippedAndATouchedOneComesBackUnderItsId) {
  const std::string plate = tmp / "films/plate.mp4";
  ASSERT_TRUE(q().Add({plate}, ""));
  ASSERT_TRUE(waitFor([](const auto& l) { return final(l, 1); }));
  auto first = q().All()[0];
  ASSERT_EQ(first.status, "done") << first.error;
  // Looks the source up afresh on each call, so the same lambda shows the cache folder before and
  // after the second import.
  const auto source = [&] {
    for (const auto& s : p->Eng.load()->Project()->sources)
      if (s.id == "plate") return s;
    return engine::Source{};
  };
  const std::string oldDir = project::CacheDir(source());
  ASSERT_EQ(oldDir, "cache/plate");
  ASSERT_TRUE(fs::exists(dir() + "/" + oldDir));

  auto same = q().Add({plate}, "");
  ASSERT_TRUE(same);
  // The skip is already settled in what Add returns, so there is nothing to wait for.
  EXPECT_EQ((*same)[0].status, "skipped");
  EXPECT_EQ((*same)[0].error, "Already in the project");

  // Only the modification time moves, by five seconds. The bytes and the size stay as they were,
  // so the time alone must make the file count as changed.
  fs::last_write_time(plate, fs::last_write_time(plate) + std::chrono::seconds(5));
  auto touched = q().Add({plate}, "");
  ASSERT_TRUE(touched);
  EXPECT_EQ((*touched)[0].id, "plate");
  // Three entries: the first import, the skipped one and the touched one, which is therefore at
  // position 2.
  ASSERT_TRUE(waitFor([](const auto& l) { return final(l, 3); }));
  EXPECT_EQ(q().All()[2].status, "done") << q().All()[2].error;
  const std::string newDir = project::CacheDir(source());
  // The remade source gets a folder with a suffix after "cache/plate", so the old one can be
  // removed without harming the new.
  EXPECT_TRUE(newDir.starts_with("cache/plate.")) << newDir;
  EXPECT_TRUE(fs::exists(dir() + "/" + newDir));
  EXPECT_FALSE(fs::exists(dir() + "/" + oldDir)) << "the old cache folder goes";
  // Coming back under the same id replaces the source instead of adding a second.
  EXPECT_EQ(p->Eng.load()->Project()->sources.size(), 1u);
}

TEST_F(WorkFixture, StopEndsTheFileInHandStoppedAndLeavesNoFfmpeg) {
  ASSERT_NO_FATAL_FAILURE(startLong());
  // Two are stopped: the long film in hand and the short one still queued behind it.
  EXPECT_EQ(q().StopNow(), 2);
  ASSERT_TRUE(waitFor([](const auto& l) { return final(l, 2); }));
  for (const auto& imp : q().All()) {
    EXPECT_EQ(imp.status, "failed");
    EXPECT_EQ(imp.error, "Stopped");
    EXPECT_EQ(imp.why, "stopped");
  }
  // The film was past its first reading when it was stopped, so this catches an ffmpeg child
  // process that outlives its import.
  EXPECT_TRUE(children("ffmpeg").empty());
  EXPECT_FALSE(fs::exists(dir() + "/cache/long"));
}

// Ending the project's work keeps the file in hand journalled even when its
// worker lets it go before the journal is written.
TEST_F(WorkFixture, EndingTheWorkJournalsTheFileInHandAfterItsWorkerLetsGo) {
  ASSERT_NO_FATAL_FAILURE(startLong());
  q().Stop();
  ASSERT_TRUE(waitFor([](const auto& l) { return final(l, 2); }));
  // Save comes only after both imports have ended. By then the long film's status is final, yet
  // its entry must still be written.
  q().Save();
  std::vector<ImportEntry> journal;
  ASSERT_TRUE(jsonform::fromJSON(slurp(dir() + "/cache/imports.json"), journal));
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].id, "long");
}

TEST_F(WorkFixture, ASilentDriveFailsItsFileAndTheRestOfItsFolderAtOnce) {
  fs::create_directories(tmp / "drive");
  // Opening a pipe to read blocks until something opens it to write. Nothing does here, so it
  // stands in for a drive that doesn't answer.
  ASSERT_EQ(::mkfifo((tmp / "drive/x.mov").c_str(), 0644), 0);
  fs::copy_file(tmp / "films/plate.mp4", tmp / "drive/y.mp4");
  // A wait of 300 milliseconds keeps the test short.
  q().SetReadWait(std::chrono::milliseconds(300));
  ASSERT_TRUE(q().Add({tmp / "drive", tmp / "other.mp4"}, ""));
  ASSERT_TRUE(waitFor([](const auto& l) { return final(l, 3); }));
  auto all = q().All();
  // The film y.mp4 is readable; it fails because x.mov in the same folder got no answer. The third
  // import lies in another folder and so isn't held back.
  for (int i : {0, 1}) {
    EXPECT_EQ(all[i].status, "failed") << all[i].name;
    EXPECT_EQ(all[i].why, "drive") << all[i].name;
    EXPECT_EQ(all[i].error,
              "the drive this file is on didn't answer: check that it's plugged in and awake");
  }
  EXPECT_EQ(all[2].status, "done") << "a file elsewhere comes in: " << all[2].error;
  EXPECT_FALSE(fs::exists(dir() + "/cache/x"));
  EXPECT_FALSE(fs::exists(dir() + "/cache/y"));
}

TEST_F(WorkFixture, ANewProxySizeMakesEveryFilmAgainUnderItsId) {
  ASSERT_TRUE(ffmpeg("-f lavfi -i color=c=red:size=64x64 -frames:v 1 " + file("still.png")));
  ASSERT_TRUE(q().Add({tmp / "films/plate.mp4", tmp / "still.png"}, ""));
  ASSERT_TRUE(waitFor([](const auto& l) { return final(l, 2); }));
  auto e = p->Eng.load();
  const std::string before = project::CacheDir(e->Project()->sources[0]);
  e->SetProxy(640);
  // Two sources are in the project, but only the film counts.
  EXPECT_EQ(q().Remake(e), 1) << "a still has no proxy to make again";
  // The remake is a third entry in the queue, while the project keeps its two sources.
  ASSERT_TRUE(waitFor([](const auto& l) { return final(l, 3); }));
  auto remade = q().All()[2];
  EXPECT_EQ(remade.id, "plate");
  EXPECT_EQ(remade.status, "done") << remade.error;
  EXPECT_EQ(e->Project()->sources.size(), 2u);
  // The film was added first, so it is source 0. A new folder name shows it was really made again,
  // and the next check that the old folder went with it.
  EXPECT_NE(project::CacheDir(e->Project()->sources[0]), before);
  EXPECT_FALSE(fs::exists(dir() + "/" + before));
}

TEST_F(WorkFixture, AStoredCacheFolderOutsideTheCacheIsNeverRemoved) {
  fs::create_directories(dir() + "/outside");
  file("keep.txt");
  fs::copy_file(tmp / "keep.txt", dir() + "/outside/poster.jpg");
  engine::Source stored;
  stored.id = "plate";
  stored.original = tmp / "films/plate.mp4";
  // By its text this path begins inside the cache, but the ".." leads out to the folder made
  // above. A check of the prefix alone would let that folder be deleted.
  stored.poster = "cache/../outside/poster.jpg";
  p->Eng.load()->AddSources(engine::Bin{.id = "media", .name = "Media"}, {stored});
  ASSERT_TRUE(q().Add({stored.original}, ""));
  ASSERT_TRUE(waitFor([](const auto& l) { return final(l, 1); }));
  EXPECT_EQ(q().All()[0].status, "done") << q().All()[0].error;
  EXPECT_TRUE(fs::exists(dir() + "/outside/poster.jpg"));
}

}  // namespace
}  // namespace tulvo::projects
