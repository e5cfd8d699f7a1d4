// Where a render asked for by path may write: the checks of QueueRender on
// a real project whose source has an original file, the listing that two
// asks for one name can't both pass, a file that appears while a render
// runs, and the project folder that agents, scripts and plug-ins keep to.
#include "internal/server/jobs/render_target.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/jsonform/record.h"
#include "internal/server/http/reply.h"
#include "internal/server/jobs/queue_render.h"
#include "internal/server/jobs/render_fixture_test.h"

namespace tulvo::jobs {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A file that can't be opened reads as an empty string, so a test that compares two reads should
// first know that one of them holds something.
std::string read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream closes at the end of the statement, so the text is in the file before the
// next line of a test runs.
void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// The render project with a second source whose original is a file of its
// own folder, and a folder outside the project to render into.
class Targets : public testing::RenderProject {
 protected:
  // The base must run first, as it provides the engine the source is added to. The film is a copy
  // of the fixture's clip, so a test can compare the two afterwards to see that no render touched
  // it.
  void SetUp() override {
    RenderProject::SetUp();
    film = media / "film.mkv";
    fs::copy_file(testing::ClipFile(), film);
    eng->AddSources({.id = "b1", .name = "Media"},
                    {{.id = "s2", .name = "Film", .original = film}});
  }

  // The ask as JSON, over the first five frames of "Cut".
  errs::Result<Job> queue(json ask, Asker who = Asker::app) {
    // The timeline and the end frame are set for every ask, so a render that does run stays five
    // frames long; a case can still bring its own preset.
    ask["timeline"] = tl->id;
    if (!ask.contains("preset")) ask["preset"] = "h264";
    ask["to"] = 5;
    RenderAsk a;
    if (auto st = jsonform::fromJSON(ask.dump(), a); !st) return st.error();
    return q->QueueRender(a, who);
  }
  size_t listed() {
    // The queue's own threads may change the list, so its size is read under the queue's lock.
    std::lock_guard lock(q->Mu);
    return q->List_.size();
  }

  // Kept apart from out, so that a sequence aimed at this folder is refused for the film in it and
  // for nothing else.
  testdir::TempDir media{"render-source"};
  testdir::TempDir out{"render-out"};
  std::string film;
};

// Runs a table of asks against one queue whose render slot is held. An accepted ask is checked for
// the path it was given and then stopped; a refused one must name its reason and leave the queue's
// list as long as it was.
TEST_F(Targets, ThePathIsCheckedBeforeAnythingIsQueued) {
  write(out / "there.mov", "kept");
  write(out / "cap.srt", "1");
  fs::create_directory(out / "full");
  write(out / "full/f.png", "x");
  fs::create_directory(out / "empty");
  // The links lead to a source, to a source's folder, to a system folder and to a device. What
  // they lead to decides the refusal, yet the sentence must name the path as asked.
  fs::create_symlink(film, out / "link.mkv");
  fs::create_symlink(media.path, out / "sources");
  fs::create_symlink("/etc", out / "etc");
  fs::create_symlink("/dev/null", out / "null.mp4");
  // Nobody reads from this pipe, so opening it for writing would block; the refusal has to come
  // from the file's type alone.
  ASSERT_EQ(::mkfifo((out / "pipe.mp4").c_str(), 0600), 0);
  // Path and folder are given apart because the folder is the resolved one: the link out/etc is
  // reported as lying in /etc.
  auto systems = [](const std::string& path, const std::string& folder) {
    return path + " is inside the system folder " + folder +
           ": a render never writes there; pick a folder of your own";
  };
  auto notFile = [](const std::string& path, const std::string& kind) {
    return path + " is " + kind +
           ", not a file: a render writes only to files and folders; pick another name";
  };
  const std::string ofFilm =
      " is the file of the source \"Film\": a render never writes over it; "
      "pick another name";
  const std::string ofClip =
      " is the file of the source \"clip\": a render never writes over it; "
      "pick another name";
  const std::string ofOwn =
      " is one of the project's own files: a render never writes over them; pick another name";
  // An ask into a missing folder gets a 400 of its own, as a case below shows, so the folders
  // these cases aim at are made first.
  for (const char* folder : {"timelines", "history", "proposals"})
    fs::create_directories(dir / folder);
  // Kept for the comparison at the end. The assertion matters because a failed read is empty too,
  // and two empty reads would compare equal.
  const std::string stored = read(dir / "project.tulvo");
  ASSERT_FALSE(stored.empty());
  // status is the number StatusOf gives for the error's kind, with 200 standing for an accepted
  // ask.
  struct Case {
    json ask;
    int status;
    std::string said;  // the refusal, or the path queued
  };
  // The path in the answer can differ from the one asked: with h264 a bare /dev/null becomes
  // /dev/null.mp4, so it's refused for its folder and not as a device, and with prores out/cut
  // becomes out/cut.mov. free_name moves on to "there 2.mov" where the plain ask is refused. The
  // path with a NUL is built with an explicit length of 5, as the literal would otherwise end at
  // its first byte.
  const Case cases[] = {
      {{{"path", film}, {"overwrite", true}}, 409, film + ofFilm},
      {{{"path", out / "link.mkv"}, {"overwrite", true}}, 409, out / "link.mkv" + ofFilm},
      {{{"path", out / "sources/film.mkv"}}, 409, out / "sources/film.mkv" + ofFilm},
      {{{"path", testing::ClipFile()}, {"overwrite", true}}, 409, testing::ClipFile() + ofClip},
      // A sequence's folder holding a source is refused too.
      {{{"path", media.path}, {"deliver", {{"sequence", "png"}}}, {"overwrite", true}},
       409,
       media.path + ofFilm},
      {{{"path", out / "there.mov"}, {"preset", "prores"}},
       409,
       "there is already a file at " + out / "there.mov" +
           ": pick another name, or say overwrite to replace it"},
      {{{"path", out / "there.mov"}, {"preset", "prores"}, {"free_name", true}},
       200,
       out / "there 2.mov"},
      {{{"path", out / "full"}, {"deliver", {{"sequence", "png"}}}},
       409,
       "the folder " + out / "full" +
           " already holds files: pick another name, or say overwrite to write over its frames"},
      {{{"path", out / "empty"}, {"deliver", {{"sequence", "png"}}}}, 200, out / "empty"},
      {{{"path", "cut.mov"}}, 400, "the path must be a full one, such as /Volumes/Out/cut.mov"},
      {{{"path", out / "none/cut.mov"}}, 400, "there is no folder " + out / "none"},
      {{{"path", out / "cut"}, {"preset", "prores"}}, 200, out / "cut.mov"},
      // Devices, pipes and the system's folders, links followed, whatever overwrite says.
      {{{"path", "/dev/null"}}, 409, systems("/dev/null.mp4", "/dev")},
      {{{"path", "/dev/null.mp4"}, {"overwrite", true}}, 409, systems("/dev/null.mp4", "/dev")},
      {{{"path", "/etc/x.mp4"}, {"overwrite", true}}, 409, systems("/etc/x.mp4", "/etc")},
      {{{"path", out / "etc/x.mp4"}}, 409, systems(out / "etc/x.mp4", "/etc")},
      {{{"path", "/usr/lib/x.mp4"}}, 409, systems("/usr/lib/x.mp4", "/usr")},
      {{{"path", "/var/x.mp4"}}, 409, systems("/var/x.mp4", "/var")},
      {{{"path", out / "pipe.mp4"}, {"overwrite", true}}, 409, notFile(out / "pipe.mp4", "a pipe")},
      {{{"path", out / "null.mp4"}, {"overwrite", true}},
       409,
       notFile(out / "null.mp4", "a device")},
      {{{"path", "/etc"}, {"deliver", {{"sequence", "png"}}}, {"overwrite", true}},
       409,
       systems("/etc", "/etc")},
      {{{"path", "/var/tmp/tulvo-target-test"}}, 200, "/var/tmp/tulvo-target-test.mp4"},
      {{{"path", out / "cap.mov"}, {"preset", "prores"}, {"deliver", {{"captions", "srt"}}}},
       409,
       "there is already a file at " + out / "cap.srt" +
           ": pick another name, or say overwrite to replace it"},
      // The renders folder is made for a render into it.
      {{{"path", dir / "renders/cut.mp4"}}, 200, dir / "renders/cut.mp4"},
      {{{"path", out / "cut.mp4" + std::string("\0.mov", 5)}}, 400, "a path can't hold a NUL byte"},
      // The project's own records, whatever overwrite says.
      {{{"path", dir / "project.tulvo"}, {"overwrite", true}}, 409, dir / "project.tulvo" + ofOwn},
      {{{"path", dir / "timelines/cut.mp4"}, {"overwrite", true}},
       409,
       dir / "timelines/cut.mp4" + ofOwn},
      {{{"path", dir / "cache/jobs.json"}, {"overwrite", true}},
       409,
       dir / "cache/jobs.json" + ofOwn},
      {{{"path", dir / "history"}, {"deliver", {{"sequence", "png"}}}, {"overwrite", true}},
       409,
       dir / "history" + ofOwn},
      {{{"path", dir / "renders/../proposals/p.mp4"}, {"overwrite", true}},
       409,
       dir / "renders/../proposals/p.mp4" + ofOwn},
  };
  // Holding the slot keeps accepted renders waiting, so each can be stopped before it writes a
  // file that a later case would run into.
  q->gate->Take();
  for (const Case& c : cases) {
    // Counted anew for each ask, since accepted asks before it may have changed the list.
    const size_t before = listed();
    auto got = queue(c.ask);
    if (c.status == 200) {
      ASSERT_TRUE(got) << c.ask << ": " << got.error().message();
      EXPECT_EQ(got->path, c.said) << c.ask;
      EXPECT_TRUE(q->StopJob(got->id));
    } else {
      ASSERT_FALSE(got) << c.ask;
      EXPECT_EQ(server::StatusOf(got.error().kind()), c.status) << c.ask;
      EXPECT_EQ(got.error().message(), c.said) << c.ask;
      EXPECT_EQ(listed(), before) << c.ask;
    }
  }
  q->gate->Give();
  // The sentences alone don't prove that nothing was written, so the project file, the existing
  // render and the film are compared with what they held before.
  EXPECT_EQ(read(dir / "project.tulvo"), stored);
  EXPECT_EQ(read(out / "there.mov"), "kept");
  EXPECT_EQ(read(film), read(testing::ClipFile()));
}

// Two sides of one rule: overwrite lets a render take a file's name, and an empty folder needs no
// overwrite at all. The first ask also sets free_name, and the path must stay there.mp4, so
// overwrite wins over looking for another name.
TEST_F(Targets, OverwriteReplacesAFileAndWritesIntoAnEmptyFolder) {
  write(out / "there.mp4", "old");
  fs::create_directory(out / "frames");
  auto file = queue({{"path", out / "there.mp4"}, {"free_name", true}, {"overwrite", true}});
  auto frames = queue({{"path", out / "frames"}, {"deliver", {{"sequence", "png"}}}});
  ASSERT_TRUE(file) << file.error().message();
  ASSERT_TRUE(frames) << frames.error().message();
  EXPECT_EQ(file->path, out / "there.mp4");
  // Waiting for "failed" as well ends the wait as soon as a render breaks, and the checks below
  // then print its error.
  ASSERT_TRUE(reaches(file->id, {"done", "failed"}));
  ASSERT_TRUE(reaches(frames->id, {"done", "failed"}));
  EXPECT_EQ(copyOf(file->id).status, "done") << copyOf(file->id).error;
  EXPECT_EQ(copyOf(frames->id).status, "done") << copyOf(frames->id).error;
  // The old content was plain text, so five readable frames show that the file was really
  // replaced.
  EXPECT_EQ(testing::Probe(out / "there.mp4")["streams"][0]["nb_read_frames"], "5");
  EXPECT_TRUE(fs::exists(out / "frames/frames.000004.png"));
}

// The slot is held, so no file exists yet and the clash can only be found in the queue's list.
// Checking the name and adding the job must therefore act as one step, or two threads could both
// find the name free.
TEST_F(Targets, OfTwentyAsksForOneNewNameOneIsQueued) {
  q->gate->Take();
  const std::string path = out / "cut.mp4";
  // Each slot starts as an error, so a thread that stored no answer would fail the checks on
  // status and message. The vector isn't resized while the threads run, and each writes only its
  // own element, so no lock is needed.
  std::vector<errs::Result<Job>> got(20, errs::Error("not asked"));
  {
    // The threads are joined when this block ends, which is what makes it right to read got
    // afterwards.
    std::vector<std::jthread> askers;
    for (auto& g : got) askers.emplace_back([&] { g = queue({{"path", path}}); });
  }
  int queued = 0;
  for (const auto& g : got) {
    if (g) {
      ++queued;
      continue;
    }
    EXPECT_EQ(server::StatusOf(g.error().kind()), 409);
    EXPECT_EQ(g.error().message(), "a render already writes to " + path +
                                       ": pick another name, or say overwrite to replace it");
  }
  EXPECT_EQ(queued, 1);
  EXPECT_EQ(listed(), 1u);
  // Overwrite may take the name of a render beside it.
  EXPECT_TRUE(queue({{"path", path}, {"overwrite", true}}));
  // Stopped while the slot is still held, so the queued renders don't get their turn when it's
  // given back.
  q->Stop();
  q->gate->Give();
}

// The name is free when the ask is accepted and taken before the render gets its slot, so the
// check at asking time can't be the only one. The late refusal uses the same sentence as the early
// one.
TEST_F(Targets, AFileThatAppearsWhileARenderRunsStays) {
  q->gate->Take();
  auto job = queue({{"path", out / "cut.mp4"}});
  ASSERT_TRUE(job) << job.error().message();
  write(out / "cut.mp4", "theirs");
  q->gate->Give();
  ASSERT_TRUE(reaches(job->id, {"done", "failed"}));
  const Job ended = copyOf(job->id);
  EXPECT_EQ(ended.status, "failed");
  EXPECT_EQ(ended.error, "there is already a file at " + out / "cut.mp4" +
                             ": pick another name, or say overwrite to replace it");
  EXPECT_EQ(read(out / "cut.mp4"), "theirs");
  // The whole folder is listed, not just the one file, so a leftover under any other name would
  // show up.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(out.path)) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"cut.mp4"}) << "no part file stays";
}

TEST_F(Targets, TwoRendersWithoutAPathAtOnceTakeTwoNames) {
  // The queue is dropped and built again around the change to RenderSlots, so the new one works
  // with two slots from the start.
  q.reset();
  host.RenderSlots = 2;
  q = std::make_unique<Jobs>(server::Server{&host, &proj});
  q->Reset();
  // One Take for each of the two slots; with only one taken, the first render could start before
  // its creation time is set below.
  q->gate->Take();
  q->gate->Take();
  const Job a = q->enqueue(ask(0, 5));
  const Job b = q->enqueue(ask(0, 5));
  {
    // Equal creation times make sure the two names can't differ just because the jobs were made at
    // different moments.
    std::lock_guard lock(q->Mu);
    for (const auto& job : q->List_) job->created = "2026-03-07T13:05:09Z";
  }
  q->gate->Give();
  q->gate->Give();
  ASSERT_TRUE(reaches(a.id, {"done", "failed"}));
  ASSERT_TRUE(reaches(b.id, {"done", "failed"}));
  EXPECT_EQ(copyOf(a.id).status, "done") << copyOf(a.id).error;
  EXPECT_EQ(copyOf(b.id).status, "done") << copyOf(b.id).error;
  EXPECT_NE(copyOf(a.id).file, copyOf(b.id).file);
  EXPECT_EQ(renders().size(), 2u);
}

// Each asker is tried with paths inside and outside the project, and the expected sentences are
// spelled out in full, since they must tell the asker where it may write instead.
TEST_F(Targets, AgentsScriptsAndPlugInsWriteOnlyInsideTheProject) {
  fs::create_directories(dir / "renders");
  write(dir / "renders/old.mp4", "old");
  write(dir / "notes.mp4", "notes");
  // As text, dir/escape/cut.mp4 lies in the project, but the link leads to out. The case with
  // renders/../../ does the same with dots and ends beside the project folder.
  fs::create_symlink(out.path, dir / "escape");
  const std::string project = dir.path, renders = dir / "renders";
  auto outside = [&](const std::string& path, const std::string& who) {
    return path + " is outside the project: a render " + who +
           " asks for writes only inside the project folder " + project +
           ", such as its renders folder " + renders + "; the artist can render elsewhere";
  };
  struct Case {
    json ask;
    Asker who;
    std::string refused;  // empty: queued
  };
  // A script may add cut.mp4 at the top of the project but may not replace notes.mp4 there, while
  // an agent may replace a file in renders. An ask without any path is accepted as well.
  const Case cases[] = {
      {{{"path", out / "cut.mp4"}}, Asker::agent, outside(out / "cut.mp4", "an agent")},
      {{{"path", out / "cut.mp4"}}, Asker::script, outside(out / "cut.mp4", "a script")},
      {{{"path", dir / "escape/cut.mp4"}},
       Asker::plugin,
       outside(dir / "escape/cut.mp4", "a plug-in")},
      {{{"path", dir / "renders/../../cut.mp4"}},
       Asker::agent,
       outside(dir / "renders/../../cut.mp4", "an agent")},
      {{{"path", dir / "notes.mp4"}, {"overwrite", true}},
       Asker::script,
       dir / "notes.mp4" + " is outside the renders folder " + renders +
           ": a render a script asks for replaces files only there; pick another name in the "
           "project folder " +
           project + ", or render into " + renders},
      {{{"path", dir / "renders/old.mp4"}, {"overwrite", true}}, Asker::agent, ""},
      {{{"path", dir / "cut.mp4"}}, Asker::script, ""},
      {json::object(), Asker::agent, ""},
      // The app keeps its own reach.
      {{{"path", out / "cut.mp4"}}, Asker::app, ""},
  };
  q->gate->Take();
  for (const Case& c : cases) {
    auto got = queue(c.ask, c.who);
    if (c.refused.empty()) {
      EXPECT_TRUE(got) << c.ask << ": " << got.error().message();
      continue;
    }
    ASSERT_FALSE(got) << c.ask;
    EXPECT_EQ(got.error().message(), c.refused);
  }
  // The app's ask for out/cut.mp4 was accepted, so the queue must be stopped before the slot is
  // given back; otherwise that render could write into the folder checked to be empty next.
  q->Stop();
  q->gate->Give();
  EXPECT_TRUE(fs::is_empty(out.path)) << "nothing is written outside";
  EXPECT_EQ(read(dir / "notes.mp4"), "notes");
}

}  // namespace
}  // namespace tulvo::jobs
