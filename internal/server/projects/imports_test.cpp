/*
 * Exercises the import queue directly, without HTTP: how ids and bins are chosen, which paths are
 * refused, failed or skipped, and what the journal holds. Most tests hold FFmpeg back, so the
 * worker stops at the first import's "Getting ready" step and the others wait in line, which makes
 * the list and the journal predictable. StopNow then ends those imports and frees their ids for
 * the next step of a test. The test that counts ended imports runs real FFmpeg instead, and the
 * tests of resuming write a journal by hand before calling Resume.
 */
#include "internal/server/projects/imports.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "internal/engine/session/engine.h"
#include "internal/lag/lag.h"
#include "internal/osproc/run.h"
#include "internal/project/stamp.h"
#include "internal/server/host/told_test.h"
#include "internal/server/projects/imports_fixture_test.h"
#include "internal/testdir/unprivileged.h"

namespace tulvo::projects {
namespace {

namespace fs = std::filesystem;
using server::testing::slurp;
using testing::ImportsFixture;

// Takes a pointer to member, so one column of the list, such as the ids, can be compared in a
// single check.
std::vector<std::string> field(const std::vector<Import>& list, std::string Import::*member) {
  std::vector<std::string> out;
  for (const auto& imp : list) out.push_back(imp.*member);
  return out;
}

TEST(NotID, SlugsRunsOfOtherCharactersIntoOneUnderscore) {
  struct Case {
    const char* in;
    const char* out;
  };
  // An underscore is itself an allowed character, so the inner pair in "__a__b__" stays while the
  // ends are trimmed. Bytes outside ASCII count as other characters: in the French case the
  // apostrophe and the é after it form one run and become one "_". Input with no allowed character
  // gives an empty slug, which callers have to replace.
  for (const Case& c : std::vector<Case>{{"My Clip (final)", "My_Clip_final"},
                                         {"__a__b__", "a__b"},
                                         {"l'été \"Take\" 2 東京", "l_t_Take_2"},
                                         {"../../x", "x"},
                                         {"...", ""},
                                         {"plain_ID_9", "plain_ID_9"}})
    EXPECT_EQ(NotID(c.in), c.out) << c.in;
}

// An id is the slug of the file's name, held by an import until it ends; a second import of the
// same name meanwhile gets a number.
TEST_F(ImportsFixture, IdsComeFromTheNameAndAreFreeAgainOnceAnImportEnds) {
  tools->held = true;
  const std::string a = file("a/My Clip (final).mov");
  const std::string b = file("b/My Clip (final).mov");
  const std::string bare = file("c/.mov");
  const std::string longName = file("d/" + std::string(50, 'n') + ".mp4");
  auto made = q().Add({a, b, bare, longName}, "");
  ASSERT_TRUE(made) << made.error().message();
  // The two equal names give My_Clip_final and My_Clip_final_2, a name that is nothing but an
  // extension falls back to "clip", and fifty letters are cut to forty.
  EXPECT_EQ(field(*made, &Import::id), (std::vector<std::string>{"My_Clip_final", "My_Clip_final_2",
                                                                 "clip", std::string(40, 'n')}));
  EXPECT_EQ(field(*made, &Import::status),
            (std::vector<std::string>{"queued", "queued", "queued", "queued"}));
  EXPECT_EQ((*made)[0].name, "My Clip (final).mov");
  EXPECT_EQ((*made)[0].path, a);

  // The first waits for FFmpeg in the worker, the rest in the line; the
  // artist's stop ends them all at once.
  ASSERT_TRUE(waitFor([](const auto& l) { return l[0].step == "Getting ready"; }));
  // Four are stopped: the one the worker has in hand and the three still in the line.
  EXPECT_EQ(q().StopNow(), 4);
  for (const auto& imp : q().All()) {
    EXPECT_EQ(imp.status, "failed");
    EXPECT_EQ(imp.error, "Stopped");
    EXPECT_EQ(imp.why, "stopped");
    EXPECT_EQ(imp.step, "");
  }
  EXPECT_TRUE(q().Going().empty());
  // The file that was numbered _2 before now gets the plain id, because the ended import no longer
  // holds it.
  auto again = q().Add({b}, "");
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)[0].id, "My_Clip_final");
  EXPECT_EQ(q().StopNow(), 1);
  EXPECT_EQ(q().StopNow(), 0);
}

// A request fails as a whole when the list is empty or nothing came of it; otherwise each bad path
// becomes a failed entry beside the good ones.
TEST_F(ImportsFixture, EachPathThatCannotComeInFailsOnItsOwn) {
  tools->held = true;
  fs::create_directories(tmp / "empty");
  file("empty/notes.txt");
  struct Case {
    std::vector<std::string> paths;
    const char* refusal;  // null: answered with the list
  };
  // The second case names a folder whose one file, notes.txt, isn't media, so it exists but yields
  // nothing.
  for (const Case& c : std::vector<Case>{
           {{}, "name the files or folders by their full paths"},
           {{tmp / "empty"}, "nothing there the editor can use"},
       }) {
    auto made = q().Add(c.paths, "");
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().message(), c.refusal);
    EXPECT_EQ(made.error().kind(), errs::Kind::invalid);
  }
  const std::string good = file("good.mov");
  // A relative path, a file that is gone and a blank path stand before the good file, so an early
  // failure must not end the loop over the rest.
  auto made = q().Add({"rel/x.mov", tmp / "gone.mov", "", good}, "Day 2 ");
  ASSERT_TRUE(made) << made.error().message();
  ASSERT_EQ(made->size(), 4u);
  EXPECT_EQ(field(*made, &Import::id),
            (std::vector<std::string>{"failed_1", "failed_2", "failed_3", "good"}));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ((*made)[i].status, "failed");
    EXPECT_EQ((*made)[i].why, "missing");
    EXPECT_EQ((*made)[i].error, "There is no such file");
  }
  EXPECT_EQ((*made)[0].path, "rel/x.mov");
  // A caller's own failure comes in beside them, told as unreadable.
  q().Failed(tmp / "Sample/Music.m4a", "the sample's music could not be made");
  // The number goes on from the three failures above, since Failed and Add draw on the same count.
  auto failed = q().All().back();
  EXPECT_EQ(failed.id, "failed_4");
  EXPECT_EQ(failed.name, "Music.m4a");
  EXPECT_EQ(failed.why, "unreadable");
  EXPECT_EQ(failed.error, "the sample's music could not be made");
  // A named file goes into the bin the caller names, trimmed.
  auto journal = slurp(dir() + "/cache/imports.json");
  // The failed entries are finished and so are not in the journal. The bin id is "b-" and the
  // lower-case slug of the trimmed name: "Day 2 " becomes b-day_2.
  EXPECT_EQ(journal, R"([{"id":"good","path":")" + good +
                         R"(","name":"good.mov","bin":"b-day_2","bin_name":"Day 2"}])");
}

// A folder becomes a bin of its own, named after it, and files in its subfolders go into that same
// bin.
TEST_F(ImportsFixture, AFolderQueuesItsMediaInByteOrderPassingHiddenEntriesOver) {
  tools->held = true;
  const std::string shoot = tmp / "Shoot Day 1";
  for (const char* rel :
       {"b.mov", "A.mp4", ".hidden.mov", ".cache/x.mov", "sub/c.wav", "notes.txt"})
    file(std::string("Shoot Day 1/") + rel);
  // The trailing slash must not leave the bin without a name, and the bin passed in counts just
  // for files named directly.
  auto made = q().Add({shoot + "/"}, "ignored for folders");
  ASSERT_TRUE(made) << made.error().message();
  // Upper case sorts before lower case by bytes, so A.mp4 comes before b.mov, and sub/c.wav
  // follows both.
  EXPECT_EQ(field(*made, &Import::name), (std::vector<std::string>{"A.mp4", "b.mov", "c.wav"}));
  EXPECT_EQ(
      slurp(dir() + "/cache/imports.json"),
      "[" +
          fmt::format(
              R"({{"id":"A","path":"{0}/A.mp4","name":"A.mp4","bin":"f-shoot_day_1","bin_name":"Shoot Day 1"}},)"
              R"({{"id":"b","path":"{0}/b.mov","name":"b.mov","bin":"f-shoot_day_1","bin_name":"Shoot Day 1"}},)"
              R"({{"id":"c","path":"{0}/sub/c.wav","name":"c.wav","bin":"f-shoot_day_1","bin_name":"Shoot Day 1"}})",
              shoot) +
          "]");
}

TEST_F(ImportsFixture, EachEndedImportIsCountedAndAFailureReportedWithItsExtension) {
  server::testing::Told told(h);
  const std::string film = tmp / "film.mp4";
  ASSERT_TRUE(osproc::Output({}, osproc::ProbeTime, "ffmpeg",
                             {"-v", "error", "-f", "lavfi", "-i", "testsrc2=s=64x64:r=25:d=1", "-c:v",
                              "mpeg4", film})
                  .status.ok());
  // The extension is in capitals, while the report below is expected to give it as ".mov".
  const std::string broken = file("Broken.MOV", "this is no film at all");
  ASSERT_TRUE(q().Add({film}, ""));
  ASSERT_TRUE(waitFor([](const auto& l) { return l.size() == 1 && l[0].status == "done"; }));
  // Added only once the first import is done, so the order of the reported events is fixed.
  ASSERT_TRUE(q().Add({broken}, ""));
  ASSERT_TRUE(waitFor([](const auto& l) { return l.size() == 2 && l[1].status == "failed"; }));
  const std::string codec = p->Eng.load()->Project()->sources.at(0).codec;
  EXPECT_EQ(codec, "mpeg4 Simple Profile");
  // The failure is told just after its status shows.
  for (int i = 0; i < 100 && told.All().size() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The failed import's event has no codec, and the separate error entry carries the extension and
  // the sentence but not the file's name or path.
  EXPECT_EQ(told.All(),
            (nlohmann::json{
                {{"event", "import_done"}, {"props", {{"files", 1}, {"codec", codec}, {"ok", true}}}},
                {{"event", "import_done"}, {"props", {{"files", 1}, {"ok", false}}}},
                {{"error", {"import", ".mov", "this file can't be read as picture or sound"}}}}));
}

// A file counts as already present when a source has the same original path and a matching stamp;
// if the stamp differs or is blank, the file is imported again.
TEST_F(ImportsFixture, AFileAlreadyInTheProjectIsSkippedUntilItChanges) {
  tools->held = true;
  const std::string path = file("clip.mov", "first");
  auto e = p->Eng.load();
  // Both calls use the id clip_1, so the second, with a blank stamp, changes the record of the
  // same source.
  auto source = [&](std::string stamp) {
    engine::Source s;
    s.id = "clip_1";
    s.name = "clip.mov";
    s.original = path;
    s.stamp = std::move(stamp);
    e->AddSources(engine::Bin{.id = "media", .name = "Media"}, {s});
  };
  source(project::StampOf(path));
  auto same = q().Add({path}, "");
  ASSERT_TRUE(same);
  EXPECT_EQ((*same)[0].id, "clip_1");
  EXPECT_EQ((*same)[0].status, "skipped");
  EXPECT_EQ((*same)[0].error, "Already in the project");
  // A skipped import is finished from the start, so there is nothing to carry over a restart and
  // no journal is written.
  EXPECT_FALSE(fs::exists(dir() + "/cache/imports.json"));

  // The system would read the same file under a name no source has.
  const std::size_t listed = q().All().size();
  // The length 5 is needed: without it the string would end at the NUL and the path would be the
  // plain one again.
  auto cut = q().Add({path + std::string("\0.mov", 5)}, "");
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().message(), "a path can't hold a NUL byte");
  EXPECT_EQ(q().All().size(), listed) << "nothing more is queued";

  // Changed, and recorded without a stamp: both come in again under the
  // source's id.
  file("clip.mov", "second, longer");
  // The first round still has the stamp of the old content, the second a blank one.
  for (bool stamped : {true, false}) {
    if (!stamped) source("");
    auto changed = q().Add({path}, "");
    ASSERT_TRUE(changed);
    EXPECT_EQ((*changed)[0].id, "clip_1");
    EXPECT_EQ((*changed)[0].status, "queued");
    EXPECT_NE(slurp(dir() + "/cache/imports.json").find(R"("id":"clip_1")"), std::string::npos);
    EXPECT_NE(slurp(dir() + "/cache/imports.json").find(R"("again":true)"), std::string::npos);
    // Ends the queued import, so that the next round starts without one that already holds the
    // path and the id.
    q().StopNow();
  }
}

// The journal is read as outside input: each entry is checked on its own, and those that fail are
// dropped without a failed import in the list.
TEST_F(ImportsFixture, ResumeTakesOnlyEntriesThatAreTheirOwnSlugAndStillThere) {
  tools->held = true;
  const std::string a = file("a.mov"), kept = file("kept.mov"), done = file("done.mov");
  auto e = p->Eng.load();
  engine::Source present;
  present.id = "done";
  present.original = done;
  engine::Source redo = present;
  redo.id = "kept";
  redo.original = kept;
  e->AddSources(engine::Bin{.id = "media", .name = "Media"}, {present, redo});
  const std::string journal = dir() + "/cache/imports.json";
  fs::create_directories(dir() + "/cache");
  // In order: an id that isn't its own slug, a good entry, a file that is gone, a relative path, a
  // source already in the project, and a source marked to be imported again. The last two differ
  // in "again", which is why kept is taken and done is not.
  const std::string entries = fmt::format(
      R"([{{"id":"../../x","path":"{0}","name":"x","bin":"media","bin_name":"Media"}},)"
      R"({{"id":"a","path":"{0}","name":"a.mov","bin":"b-day","bin_name":"Day"}},)"
      R"({{"id":"gone","path":"{1}","name":"gone.mov","bin":"media","bin_name":"Media"}},)"
      R"({{"id":"rel","path":"a.mov","name":"a.mov","bin":"media","bin_name":"Media"}},)"
      R"({{"id":"done","path":"{2}","name":"done.mov","bin":"media","bin_name":"Media"}},)"
      R"({{"id":"kept","path":"{3}","name":"kept.mov","bin":"media","bin_name":"Media","again":true}}])",
      a, tmp / "gone.mov", done, kept);

  // A journal that does not read is left as it is.
  std::ofstream(journal) << "[{";
  // Nothing is queued and the file isn't rewritten, so its content isn't lost.
  q().Resume();
  EXPECT_TRUE(q().All().empty());
  EXPECT_EQ(slurp(journal), "[{");

  std::ofstream(journal, std::ios::trunc) << entries;
  q().Resume();
  auto all = q().All();
  EXPECT_EQ(field(all, &Import::id), (std::vector<std::string>{"a", "kept"}));
  EXPECT_EQ(field(all, &Import::status), (std::vector<std::string>{"queued", "queued"}));
  // The first announcement wrote the journal from the queue's state.
  EXPECT_EQ(
      slurp(journal),
      fmt::format(
          R"([{{"id":"a","path":"{}","name":"a.mov","bin":"b-day","bin_name":"Day"}},)"
          R"({{"id":"kept","path":"{}","name":"kept.mov","bin":"media","bin_name":"Media","again":true}}])",
          a, kept));
  // The refused id "../../x" must not have led to anything being made outside the cache.
  EXPECT_FALSE(fs::exists(tmp / "x"));
}

// Stop ends the waiting imports as failed, and once none is unfinished the journal is removed
// rather than written as an empty list.
TEST_F(ImportsFixture, ClosingFailsWaitingImportsAndTheJournalGoesWithTheLast) {
  tools->held = true;
  auto made = q().Add({file("a.mov"), file("b.mov")}, "");
  ASSERT_TRUE(made);
  ASSERT_TRUE(fs::exists(dir() + "/cache/imports.json"));
  q().Stop();
  for (const auto& imp : q().All()) {
    EXPECT_EQ(imp.status, "failed");
    EXPECT_EQ(imp.error, "The project was closed");
  }
  // Save works from the list as it stands, so after this call the state of the journal doesn't
  // depend on an earlier announcement.
  q().Save();
  EXPECT_FALSE(fs::exists(dir() + "/cache/imports.json"));
}

// Each thread adds a file and saves while the others do the same. Were the list copied before a
// writer's turn came, a late writer could put back a shorter list, and fewer than sixteen entries
// would remain.
TEST_F(ImportsFixture, SavesAtOnceNeverLeaveAnOlderList) {
  tools->held = true;
  std::vector<std::string> paths;
  for (int i = 0; i < 16; ++i) paths.push_back(file(fmt::format("f{:02}.mov", i)));
  std::vector<std::thread> adders;
  for (const auto& path : paths)
    adders.emplace_back([&, path] {
      (void)q().Add({path}, "");
      q().Save();
    });
  for (auto& t : adders) t.join();
  std::vector<ImportEntry> journal;
  // Parsing comes first, because writes that ran into each other could also leave text that isn't
  // JSON.
  ASSERT_TRUE(jsonform::fromJSON(slurp(dir() + "/cache/imports.json"), journal));
  EXPECT_EQ(journal.size(), paths.size());
}

TEST_F(ImportsFixture, ASubscriberThatReadsNothingHoldsSixtyFourChangesAndIsMarked) {
  tools->held = true;
  // Subscribed before the imports are added, since a queue receives just the changes made from
  // then on.
  auto [feed, end] = q().Subscribe();
  std::vector<std::string> paths;
  for (int i = 0; i < 70; ++i) paths.push_back(file(fmt::format("s{:02}.mov", i)));
  ASSERT_TRUE(q().Add(paths, ""));
  // The worker's last change: the first import waits for FFmpeg.
  ASSERT_TRUE(waitFor([](const auto& l) { return l[0].step == "Getting ready"; }));
  // The held worker makes no further change at this point, so the count can't be disturbed while
  // the queue is drained without waiting.
  int got = 0;
  Import imp;
  while (feed->Next(imp, std::chrono::steady_clock::duration::zero())) ++got;
  // Seventy imports bring at least seventy announcements; the queue keeps 64 and drops the rest,
  // and the mark tells the reader to fetch the whole list again.
  EXPECT_EQ(got, 64);
  EXPECT_TRUE(lag::Take({feed.get()}));
  end();
}

// A subfolder that can't be read must not spoil the folder around it: b.mov is queued and the
// subfolder gets a failed entry of its own.
TEST_F(ImportsFixture, ThePermissionDeniedOfAFolderIsItsOwnFailure) {
  tools->held = true;
  file("locked/inner/a.mov");
  file("locked/b.mov");
  // Other users may pass through the temp folder, so the unprivileged run reaches "locked" and is
  // stopped just at "inner".
  fs::permissions(tmp.path, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(tmp / "locked/inner", fs::perms::none);
  // Root may read a folder whatever its permissions, so the check runs without privileges. It
  // returns the first thing that went wrong as text, and an empty text when all was as expected.
  const std::string said = testdir::Unprivileged([&]() -> std::string {
    auto made = q().Add({tmp / "locked"}, "");
    if (!made) return made.error().message();
    if (made->size() != 2) return "made " + std::to_string(made->size());
    if ((*made)[0].name != "b.mov") return "first " + (*made)[0].name;
    if ((*made)[1].why != "denied") return "why " + (*made)[1].why;
    return (*made)[1].error == "the editor isn't allowed to read this folder" ? ""
                                                                              : (*made)[1].error;
  });
  // Gives the permissions back, so that the folder can be read and removed again.
  fs::permissions(tmp / "locked/inner", fs::perms::owner_all);
  EXPECT_EQ(said, "");
}

}  // namespace
}  // namespace tulvo::projects
