/*
 * Tests the timeline import through its HTTP route, against a server and project that the shared
 * Exchange fixture sets up. The helpers write small OTIO and FCPXML documents around test films,
 * and each test sends one by upload or by path, then checks both the answer and the timeline the
 * engine holds. Where media must come in first, the result arrives later as a timeline_import
 * event, so those tests listen before they trigger it. Two tests close the project while a build
 * is waiting and open it again to see the build resume from its journal.
 */
#include "internal/server/exchange/import_route.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "internal/interchange/otio_fixture_test.h"
#include "internal/interchange/otio_write.h"
#include "internal/safefile/read.h"
#include "internal/server/exchange/exchange_fixture_test.h"
#include "internal/server/exchange/import.h"
#include "internal/server/exchange/waiting_builds.h"
#include "internal/server/host/projects.h"

namespace tulvo::exchange {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::body;

// An OTIO document of one timeline whose clips name the files given, as
// written: full paths, "file:" URLs, or relative paths.
std::string otio(const std::string& name, const std::vector<std::string>& files, int64_t len = 50) {
  engine::Sources::Map map;
  auto t = interchange::testing::timeline(25);
  t.name = name;
  t.tracks = {{.id = "V1", .kind = "video", .name = "V1"},
              {.id = "A1", .kind = "audio", .name = "A1"}};
  int64_t at = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string id = "s" + std::to_string(i);
    auto src = interchange::testing::source(id, 100, 25);
    src.name = fs::path(files[i]).filename().string();
    src.original = "/placeholder/" + std::to_string(i);
    src.media[0].url = src.original;
    src.audio = src.original;
    map[id] = src;
    t.clips.push_back(interchange::testing::clip("v" + id, "V1", id, at, len, 0));
    // Clips are laid end to end: with a len of 50 the second starts at 50 and the third at 100.
    at += len;
  }
  std::string doc = interchange::OtioBytes(interchange::testing::project(std::move(map)), t);
  for (size_t i = 0; i < files.size(); ++i) {
    // The quotes belong to the search text, so index 1 does not match inside the entry of index
    // 10.
    const std::string from = "\"file:///placeholder/" + std::to_string(i) + "\"";
    for (size_t at = doc.find(from); at != std::string::npos; at = doc.find(from))
      doc.replace(at, from.size(), json(files[i]).dump());
  }
  return doc;
}

// A time of an OTIO document.
json otioTime(double value, double rate) {
  return {{"OTIO_SCHEMA", "RationalTime.1"}, {"rate", rate}, {"value", value}};
}

// A record is stored under "tulvo" in the clip's metadata; with null the clip has no metadata at
// all. manyOtio uses it to give its clips a fade.
json otioClip(const std::string& name, const std::string& url, json start, json duration,
              json record = nullptr) {
  json c = {{"OTIO_SCHEMA", "Clip.2"},
            {"name", name},
            {"source_range",
             {{"OTIO_SCHEMA", "TimeRange.1"}, {"start_time", start}, {"duration", duration}}},
            {"media_reference", {{"OTIO_SCHEMA", "ExternalReference.1"}, {"target_url", url}}}};
  if (!record.is_null()) c["metadata"] = {{"tulvo", record}};
  return c;
}

// The duration may be negative, which pulls the items after it towards or past the start of the
// track.
json otioGap(json duration) {
  return {
      {"OTIO_SCHEMA", "Gap.1"},
      {"source_range",
       {{"OTIO_SCHEMA", "TimeRange.1"}, {"start_time", otioTime(0, 25)}, {"duration", duration}}}};
}

// An OTIO document of one picture track holding the items.
std::string otioOf(const std::string& name, json items) {
  return json{
      {"OTIO_SCHEMA", "Timeline.1"},
      {"name", name},
      {"tracks",
       {{"OTIO_SCHEMA", "Stack.1"},
        {"children",
         json::array({{{"OTIO_SCHEMA", "Track.1"}, {"kind", "Video"}, {"children", items}}})}}}}
      .dump();
}

// An FCPXML document at 25 frames a second whose asset r1 is the film,
// with the spine and more resources given.
std::string fcpxmlOf(const std::string& film, const std::string& spine,
                     const std::string& resources = "") {
  return R"(<?xml version="1.0"?><fcpxml version="1.10"><resources>)"
         R"(<format id="f1" frameDuration="1/25s" width="1920" height="1080"/>)"
         R"(<asset id="r1" name="a" hasVideo="1" src="file://)" +
         film + R"("/>)" + resources +
         R"(</resources><library><event><project name="Cut"><sequence format="f1"><spine>)" +
         spine + "</spine></sequence></project></event></library></fcpxml>";
}

// n clips of two frames of the film back to back, each with a fade in,
// the first at the film's start.
std::string manyOtio(const std::string& film, int n) {
  // Starts cycle through 24 positions so that any number of clips fits a two-second film: the last
  // begins at 90046 and ends at 90048, within the 50 frames that start at 90000.
  json items = json::array();
  for (int i = 0; i < n; ++i)
    items.push_back(otioClip("c" + std::to_string(i), "file://" + film,
                             otioTime(90000 + (i % 24) * 2, 25), otioTime(2, 25),
                             {{"fade_in", 1}}));
  return otioOf("Many", std::move(items));
}

// The same cuts as manyOtio, without the fades. The starts are given in 25ths of a second, so
// 90000/25s is one hour.
std::string manyFcpxml(const std::string& film, int n) {
  std::string spine;
  for (int i = 0; i < n; ++i)
    spine += fmt::format(R"(<asset-clip ref="r1" start="{}/25s" duration="2/25s" name="c{}"/>)",
                         90000 + (i % 24) * 2, i);
  return fcpxmlOf(film, spine);
}

// Adds to the shared fixture a way to restart the project and wait for the build it had pending.
// The reopened project replaces p, so later calls in the test work on the new one.
struct Import : testing::Exchange {
  // The project opened again, as at the next start, and the event of the
  // waiting timeline build that carries on; null when none came.
  json reopenAndHearTheBuild() {
    auto again = server::openProjectForce(h, tmp / "proj", false);
    if (!again) {
      ADD_FAILURE() << again.error().message();
      return nullptr;
    }
    p = *again;
    // Subscribing comes before Resume; the other way round, a quick build could send its event
    // before anyone listened.
    auto [heard, stop] = p->Told.Subscribe();
    p->Services->Resume();
    std::string ev;
    auto by = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // Waits in steps of 200 ms and passes over other events until the import's own arrives or two
    // minutes are up. The check after the loop is what tells the two endings apart.
    while (std::chrono::steady_clock::now() < by &&
           (!heard->Next(ev, std::chrono::milliseconds(200)) ||
            ev.find("timeline_import") == std::string::npos)) {
    }
    stop();
    if (ev.find("timeline_import") == std::string::npos) {
      ADD_FAILURE() << "no timeline_import event: " << ev;
      return nullptr;
    }
    return json::parse(ev);
  }
};

TEST_F(Import, RefusalsAnswerTheirStatusAndWords) {
  const std::string big = file("big/huge.otio");
  // Growing the file sets its size without writing the bytes. One byte past the limit is the
  // smallest size that must be refused.
  fs::resize_file(big, kMaxFile + 1);
  struct Case {
    const char* what;
    server::testing::Reply reply;
    int status;
    std::string error;
  };
  // The requests are sent while this table is being filled, so all of them have been answered
  // before the loop checks the first. An empty error means that only the status is checked,
  // because the words come from another layer.
  const std::vector<Case> cases = {
      {"relative", importPath("cuts/cut.otio"), 400, "name the file by its full path"},
      {"empty", importPath(""), 400, "name the file by its full path"},
      {"no JSON", postJSON("not json"), 400, "name the file by its full path"},
      {"missing", importPath(tmp / "nowhere/cut.otio"), 404, ""},
      {"too big by path", importPath(big), 400,
       "the file is larger than the 64 MiB the editor reads"},
      {"too big uploaded", upload("huge.otio", std::string(kMaxFile + 1, ' ')), 400,
       "the file is larger than the 64 MiB the editor reads"},
      {"another extension", upload("edit.aaf.bak", "x"), 400,
       "the editor reads .otio, .fcpxml, .edl and .aaf"},
      {"no extension", upload("edit", "x"), 400, "the editor reads .otio, .fcpxml, .edl and .aaf"},
      {"AAF", upload("Edit.AAF", "x"), 400,
       "the AAF script is missing from the editor's python folder"},
      {"FCPXML", upload("cut.fcpxml", "<fcpxml/>"), 400,
       "there is no sequence in this FCPXML file"},
      {"XML", upload("cut.XML", "<xmeml/>"), 400, "this is not an FCPXML file"},
      {"no file field",
       server::testing::Send(served->Port(), server::http::verb::post, "/api/timelines/import",
                             {{"Content-Type", "multipart/form-data; boundary=B0und"}},
                             "--B0und\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\n"
                             "hi\r\n--B0und--\r\n"),
       400, "send the file as multipart form data"},
      {"a reader's refusal", upload("cut.otio", "{"), 400, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.reply.result_int(), c.status) << c.what << ": " << c.reply.body();
    if (!c.error.empty()) {
      EXPECT_EQ(body(c.reply)["error"], c.error) << c.what;
    }
  }
  // The project starts with one timeline, and it must still be the only one after all the
  // refusals.
  EXPECT_EQ(eng()->Timelines().size(), 1u) << "nothing refused made a timeline";
}

TEST_F(Import, AnUnnamedFileTakesAFreeNameAndAnEdlListsTheReelsItCannotMatch) {
  // Takes the name in lower case, so the upload of "Cut.otio" also shows that names are compared
  // without regard to case: it has to become "Cut 2".
  ASSERT_TRUE(eng()->NewTimeline("cut", ""));
  auto cut = upload("Cut.otio", otio("", {}));
  ASSERT_EQ(cut.result_int(), 200) << cut.body();
  const json a = body(cut);
  EXPECT_EQ(a["name"], "Cut 2");
  EXPECT_EQ(a["clips"], 0);
  EXPECT_EQ(a["not_found"], json::array());
  ASSERT_TRUE(eng()->Get(a["timeline"].get<std::string>()));

  // Only reel A gets a film, so the three events on GONE and LOST below have no source to find.
  bring({film("media/a.mov", 2)});
  auto edl =
      upload("Edit.EDL",
             "TITLE: Reels\nFCM: NON-DROP FRAME\n"
             "001  A        V     C        01:00:00:00 01:00:01:00 01:00:00:00 01:00:01:00\n"
             "002  GONE     V     C        01:00:00:00 01:00:01:00 01:00:01:00 01:00:02:00\n"
             "003  LOST     V     C        01:00:00:00 01:00:01:00 01:00:02:00 01:00:03:00\n"
             "004  GONE     V     C        01:00:00:00 01:00:01:00 01:00:03:00 01:00:04:00\n");
  ASSERT_EQ(edl.result_int(), 200) << edl.body();
  const json e = body(edl);
  EXPECT_EQ(e["name"], "Reels");
  EXPECT_EQ(e["clips"], 1);
  EXPECT_EQ(e["missing"], 3);
  // Three clips are missing but two reels are listed: GONE is used twice and named once, in the
  // order of first use.
  EXPECT_EQ(e["not_found"], json({"GONE", "LOST"}));
  EXPECT_FALSE(e.contains("importing"));
}

// A file's own track list can name any number; each one past the default
// tracks would be a command of the build.
TEST_F(Import, AFileNamingTooManyTracksIsRefusedAndMakesNoTimeline) {
  auto t = interchange::testing::timeline(25);
  t.tracks = {{.id = "V1", .kind = "video", .name = "V1"},
              {.id = "V2000000000", .kind = "video", .name = "far"}};
  // Compared with the count after the refusal, to show that the limit is checked before a timeline
  // is made.
  const size_t before = eng()->Timelines().size();
  auto r = upload("far.otio", interchange::OtioBytes(interchange::testing::project({}), t));
  EXPECT_EQ(r.result_int(), 400) << r.body();
  EXPECT_EQ(body(r)["error"],
            "this file names track V2000000000: a timeline holds at most 99 picture and 99 sound "
            "tracks");
  EXPECT_EQ(eng()->Timelines().size(), before);
}

TEST_F(Import, AnUploadBuildsAtOnceAndFindsRelativeMediaByNameAlone) {
  const std::string a = film("media/a.mov", 2);
  bring({a});
  // A film beside the backend's working folder must not be taken for the
  // upload's relative path.
  fs::create_directories(tmp / "cwd");
  // This copy sits exactly where the relative "b.mov" would lead if it were looked up from the
  // working folder.
  fs::copy_file(a, tmp / "cwd/b.mov");
  const fs::path was = fs::current_path();
  fs::current_path(tmp / "cwd");
  // The first clip matches by its full path. "b.mov" matches no source by name, and
  // "elsewhere/a.mov" falls back on its last part and finds a.mov, so two of the three are placed.
  auto r = upload("Scene.otio", otio("Scene", {a, "b.mov", "elsewhere/a.mov"}, 20));
  // The working folder belongs to the whole process, so it is put back before an ASSERT can leave
  // the test.
  fs::current_path(was);
  ASSERT_EQ(r.result_int(), 200) << r.body();
  const json got = body(r);
  EXPECT_FALSE(got.contains("importing")) << got;
  EXPECT_EQ(got["name"], "Scene");
  EXPECT_EQ(got["clips"], 2) << "by path, and by the name of a relative path";
  EXPECT_EQ(got["not_found"], json({"b.mov"}));
  // The one import in the queue is the film brought in at the start.
  EXPECT_EQ(q().All().size(), 1u) << "nothing more was queued";
}

TEST_F(Import, AFileBesideItsMediaQueuesThemAndTheTimelineFollowsAsAnEvent) {
  server::testing::RawConn stream(served->Port());
  // The event stream is opened and its greeting awaited before the import is sent, so the event at
  // the end cannot slip by unheard.
  stream.Write("GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  ASSERT_NE(stream.Read(": hello\n\n").find(": hello"), std::string::npos);
  film("cuts/media/a.mov", 2);
  film("elsewhere/b.mov", 2);
  // A named pipe has a media file's extension but is no regular file. It must be passed over when
  // the imports are queued, as opening one to read can block.
  ASSERT_EQ(::mkfifo((tmp / "cuts/media/pipe.mov").c_str(), 0644), 0);
  // Five clips name two files that can be brought in: a.mov in two spellings, which must count
  // once, and b.mov outside the folder. The pipe and the path on another host are not queued.
  const std::string path =
      file("cuts/Reel 1.otio", otio("Reel 1 / Final",
                                    {"media/a.mov", "media/./a.mov", "media/pipe.mov",
                                     "../elsewhere/b.mov", "file://far/media/a.mov"},
                                    20));
  auto r = importPath(path);
  ASSERT_EQ(r.result_int(), 200) << r.body();
  const json got = body(r);
  EXPECT_EQ(got["importing"], 2) << got;
  EXPECT_EQ(got["name"], "Reel 1 / Final");
  // Only b.mov is reported, since a.mov lies under the folder of the interchange file.
  EXPECT_EQ(got["outside"], json::array({tmp / "elsewhere/b.mov"}));
  for (const auto& imp : q().All()) EXPECT_EQ(imp.bin.id, "x-reel_1_final") << imp.path;

  const std::string events = stream.Read("\"type\":\"timeline_import\"", std::chrono::seconds(120));
  ASSERT_NE(events.find("timeline_import"), std::string::npos) << events;
  // Steps back from the event's type to the start of its own "data: " line, because other events
  // may come before it in the same text. The 6 skips that prefix, and the JSON runs to the end of
  // the line.
  const size_t line = events.rfind("data: ", events.find("timeline_import"));
  const json ev = json::parse(events.substr(line + 6, events.find('\n', line) - line - 6));
  EXPECT_EQ(ev["name"], "Reel 1 / Final");
  EXPECT_EQ(ev["clips"], 3);
  EXPECT_EQ(ev["missing"], 2);
  // By now the project has a source called a.mov, yet the clip on the other host stays unmatched:
  // such a path is turned away before names are compared.
  EXPECT_EQ(ev["not_found"], json({"pipe.mov", "a.mov"})) << "the FIFO, and the other host's file";
  for (const auto& imp : q().All()) EXPECT_EQ(imp.status, "done") << imp.path;
  auto t = eng()->Get(ev["timeline"].get<std::string>());
  ASSERT_TRUE(t);
  EXPECT_EQ(t->timeline->clips.size(), 3u);
  const auto project = eng()->Project();
  bool filed = false;
  for (const auto& b : project->bins)
    filed = filed || (b.id == "x-reel_1_final" && b.name == "Reel 1 / Final");
  EXPECT_TRUE(filed);
  EXPECT_FALSE(fs::exists(tmp / "proj/cache/timeline_imports.json"))
      << "the build is off the journal";
}

TEST_F(Import, AClosedProjectHearsNothingAndBuildsWhenItOpensAgain) {
  // The media tools are held until the project has closed, so the build is still waiting at that
  // moment.
  tools->held = true;
  // Written empty first to get its full path; the document follows two lines down. Its media path
  // is relative and is completed from the "cuts" folder.
  const std::string path = file("cuts/cut.otio", "");
  film("cuts/a.mov", 2);
  std::ofstream(path) << otio("Held", {"a.mov"}, 20);
  auto [told, end] = p->Told.Subscribe();
  auto r = importPath(path);
  ASSERT_EQ(r.result_int(), 200) << r.body();
  ASSERT_EQ(body(r)["importing"], 1);
  // The journal on disk is the record that lets the build outlive the closed project.
  ASSERT_TRUE(fs::exists(tmp / "proj/cache/timeline_imports.json"));
  served.reset();
  server::closeOpen(h, p);
  tools->held = false;
  // Gives the released tools time to finish whatever was under way. Next then waits for nothing,
  // so an event sent in the meantime would be found at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  std::string m;
  EXPECT_FALSE(told->Next(m, std::chrono::milliseconds(0))) << m;
  end();

  // As at the next start: the waiting build carries on.
  const json got = reopenAndHearTheBuild();
  ASSERT_TRUE(got.is_object());
  EXPECT_EQ(got["name"], "Held");
  EXPECT_EQ(got["missing"], 0);
  EXPECT_EQ(got["clips"], 1);
}

TEST_F(Import, ClipsWhoseTimesCannotBePlacedAreRefusedByName) {
  const std::string a = film("media/a.mov", 2);
  bring({a});
  const std::string url = "file://" + a;
  // Starts at one hour, where the film's own time begins, and runs for 25 frames. It is the clip
  // that must come in beside each bad one.
  const json good = otioClip("Good", url, otioTime(90000, 25), otioTime(25, 25));
  auto bad = [&](json start, json duration) { return otioClip("Shot", url, start, duration); };
  // The compound clip m1 contains a reference to itself, so a reader that followed it inwards
  // would not come to an end.
  const std::string loop =
      R"(<media id="m1" name="Loop"><sequence format="f1"><spine>)"
      R"(<ref-clip ref="m1" duration="2s" name="Shot"/></spine></sequence></media>)";
  const std::string fine = R"(<asset-clip ref="r1" start="3600s" duration="1s" name="Good"/>)";
  struct Case {
    const char* what;
    std::string file;
    std::string alone, beside;  // the bad clip alone, and after a good one
    std::string_view why;
  };
  // Builds both documents of a case: the bad clip alone, and the same clip after the good one. The
  // optional item, a gap in the cases below, goes directly before the bad clip in both.
  auto otioCase = [&](const char* what, json item, std::string_view why, json before = nullptr) {
    json alone = json::array(), beside = json::array({good});
    if (!before.is_null()) alone.push_back(before), beside.push_back(before);
    alone.push_back(item);
    beside.push_back(item);
    return Case{what, "cut.otio", otioOf("Bad", alone), otioOf("Bad", beside), why};
  };
  auto fcpCase = [&](const char* what, const std::string& el, std::string_view why,
                     const std::string& res = "") {
    return Case{what, "cut.fcpxml", fcpxmlOf(a, el, res), fcpxmlOf(a, fine + el, res), why};
  };
  // The values sit at the edges of what frames can hold. 2^63 is one more than the largest signed
  // 64-bit integer, 1/0s and 0/0s have no finite value, and 25 frames at a rate of 1e308 come to
  // far less than one frame. Each case names the reason it expects, so a refusal for the wrong
  // cause fails too.
  const std::vector<Case> cases = {
      otioCase("a length of 1e308", bad(otioTime(90000, 25), otioTime(1e308, 25)),
               interchange::kNoLength),
      otioCase("2^63 frames", bad(otioTime(90000, 25), otioTime(9223372036854775808.0, 25)),
               interchange::kNoLength),
      otioCase("a start of -1e18", bad(otioTime(-1e18, 25), otioTime(25, 25)), interchange::kNoIn),
      otioCase("a rate of 1e308", bad(otioTime(90000, 25), otioTime(25, 1e308)),
               interchange::kUnderAFrame),
      otioCase("a gap of -1e18 before it", bad(otioTime(90000, 25), otioTime(25, 25)),
               interchange::kNoPlace, otioGap(otioTime(-1e18, 25))),
      otioCase("a gap of -1s before it", bad(otioTime(90000, 25), otioTime(25, 25)),
               interchange::kBeforeStart, otioGap(otioTime(-50, 25))),
      fcpCase("1/0s", R"(<asset-clip ref="r1" start="3600s" duration="1/0s" name="Shot"/>)",
              interchange::kNoLength),
      fcpCase("0/0s", R"(<asset-clip ref="r1" start="3600s" duration="0/0s" name="Shot"/>)",
              interchange::kNoLength),
      fcpCase("1e308s", R"(<asset-clip ref="r1" start="3600s" duration="1e308s" name="Shot"/>)",
              interchange::kNoLength),
      fcpCase("a start of 1e308s",
              R"(<asset-clip ref="r1" start="1e308s" duration="1s" name="Shot"/>)",
              interchange::kNoIn),
      fcpCase("no length", R"(<asset-clip ref="r1" start="3600s" duration="0s" name="Shot"/>)",
              interchange::kUnderAFrame),
      fcpCase("a ref-clip loop", R"(<ref-clip ref="m1" duration="2s" name="Shot"/>)",
              "it is a compound clip, whose inside is not read", loop),
  };
  for (const auto& c : cases) {
    const size_t before = eng()->Timelines().size();
    auto alone = upload(c.file, c.alone);
    // With no clip left to place the whole file is refused, and the message names the clip and its
    // reason.
    EXPECT_EQ(alone.result_int(), 400) << c.what << ": " << alone.body();
    EXPECT_EQ(body(alone)["error"],
              "the clip of this file cannot be placed: Shot: " + std::string(c.why))
        << c.what;
    EXPECT_EQ(eng()->Timelines().size(), before) << c.what << ": no timeline made";

    auto beside = upload(c.file, c.beside);
    // Next to a good clip the same fault costs only the bad one: the import succeeds and lists it
    // under not_placed.
    ASSERT_EQ(beside.result_int(), 200) << c.what << ": " << beside.body();
    const json got = body(beside);
    EXPECT_EQ(got["clips"], 1) << c.what;
    EXPECT_EQ(got["refused"], 1) << c.what;
    EXPECT_EQ(got["not_placed"], json({"Shot: " + std::string(c.why)})) << c.what;
    auto t = eng()->Get(got["timeline"].get<std::string>());
    ASSERT_TRUE(t) << c.what;
    ASSERT_EQ(t->timeline->clips.size(), 1u) << c.what;
    // The good clip keeps its full 25 frames, so the bad neighbour has not shifted or trimmed it.
    EXPECT_EQ(t->timeline->clips[0].len, 25) << c.what;
  }

  // The two clips fail for different reasons, a length and a start. The message gives the number
  // of clips and quotes only the first reason.
  auto two = upload("two.otio", otioOf("Two", {bad(otioTime(90000, 25), otioTime(1e308, 25)),
                                               bad(otioTime(-1e18, 25), otioTime(25, 25))}));
  EXPECT_EQ(two.result_int(), 400) << two.body();
  EXPECT_EQ(body(two)["error"], "none of the 2 clips of this file can be placed: Shot: " +
                                    std::string(interchange::kNoLength));
}

// The build is one step however many clips the file holds, and a file of
// 20,000 builds in a bound that a cost per clip growing with the clips
// placed before it could not keep.
TEST_F(Import, ManyClipsLandInOneStep) {
  const std::string a = film("media/a.mov", 2);
  bring({a});
  auto r = upload("Many.otio", manyOtio(a, 500));
  ASSERT_EQ(r.result_int(), 200) << r.body();
  const json got = body(r);
  EXPECT_EQ(got["clips"], 500);
  EXPECT_EQ(got["dropped"], 0);
  auto t = eng()->Get(got["timeline"].get<std::string>());
  ASSERT_TRUE(t);
  EXPECT_EQ(t->timeline->clips.size(), 500u);
  for (const auto& c : t->timeline->clips) ASSERT_EQ(c.fade_in, 1) << c.id;
  auto h = eng()->History(t->timeline->id, 0);
  ASSERT_TRUE(h);
  // All 500 clips and their fades are one entry in the history, and the timeline's revision is the
  // one that entry records: no further step followed.
  ASSERT_EQ(h->steps.size(), 1u);
  EXPECT_EQ(h->steps[0].label, "Read Many");
  EXPECT_EQ(t->rev, h->steps[0].rev);

  struct Case {
    const char* file;
    std::string bytes;
  };
  const int n = 20000;
  // Both formats are timed, as each has its own reader ahead of the shared build.
  for (const Case& c : {Case{"Big.otio", manyOtio(a, n)}, Case{"Big.fcpxml", manyFcpxml(a, n)}}) {
    const size_t had = eng()->Timelines().size();
    std::atomic<bool> imported = false;
    const auto t0 = std::chrono::steady_clock::now();
    // The upload blocks until the build is done, so it runs on a thread of its own while this one
    // asks for the app's state.
    std::thread importing([&] {
      auto big = upload(c.file, c.bytes);
      // Set before the assertions: a failed ASSERT leaves only this lambda, and the loops below
      // would otherwise wait for ever.
      imported = true;
      const auto took = std::chrono::steady_clock::now() - t0;
      ASSERT_EQ(big.result_int(), 200) << c.file << ": " << big.body().substr(0, 500);
      EXPECT_EQ(body(big)["clips"], n) << c.file;
      EXPECT_LT(took, std::chrono::seconds(240)) << c.file;
    });
    // Once the build has begun, the app's state answers while it runs
    // rather than behind it.
    while (!imported && eng()->Timelines().size() == had)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Held behind the whole build, the first ask would wait for its end and
    // few others could follow before the import answers; many answer while
    // it runs when only its landing holds the engine.
    int answered = 0;
    while (!imported) {
      auto app = served->Get("/api/app");
      EXPECT_EQ(app.result_int(), 200) << app.body();
      // Looks at the flag again after the reply, so an answer that came only once the import had
      // ended is not counted.
      if (!imported) ++answered;
    }
    importing.join();
    EXPECT_GE(answered, 10) << c.file << ": the app's state waited for the import";
  }
}

// Two cuts and a marker of a list written at 25: frame 24 is no time at 24.
constexpr std::string_view kAt25 =
    "TITLE: At25\nFCM: NON-DROP FRAME\n"
    "001  A        V     C        01:00:00:05 01:00:01:04 01:00:00:00 01:00:00:24\n"
    "002  A        V     C        01:00:01:00 01:00:01:13 01:00:00:24 01:00:01:12\n"
    "* LOC: 01:00:01:05 BLUE Here\n";

// Sends the file and then the fps field in one form. The rate is the second part, so the route has
// to read on past the file to find it.
server::testing::Reply uploadWithRate(const testing::Exchange& x, const std::string& name,
                                      std::string_view bytes, const std::string& fps) {
  const std::string body = "--B0und\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
                           name + "\"\r\n\r\n" + std::string(bytes) +
                           "\r\n--B0und\r\nContent-Disposition: form-data; name=\"fps\"\r\n\r\n" +
                           fps + "\r\n--B0und--\r\n";
  return server::testing::Send(x.served->Port(), server::http::verb::post, "/api/timelines/import",
                               {{"Content-Type", "multipart/form-data; boundary=B0und"}}, body);
}

TEST_F(Import, AnEdlIsReadAtTheRateItWasWrittenAtWhenOneIsGiven) {
  bring({film("media/a.mov", 2)});
  // The project runs at 24 while the list was written at 25, so the two rates cannot be confused
  // in the results.
  eng()->SetProject("Proj", 1920, 1080, 24);
  const std::string path = file("cuts/at25.edl", std::string(kAt25));

  auto without = importPath(path);
  EXPECT_EQ(without.result_int(), 400) << "at the project's 24 every event is refused";
  EXPECT_NE(body(without)["error"].get<std::string>().find("no time at 24 frames a second"),
            std::string::npos)
      << without.body();

  struct Case {
    const char* what;
    server::testing::Reply reply;
  };
  // The same rate in the three ways a caller can give it. The text has spaces around it, which are
  // trimmed before it is read.
  const std::vector<Case> cases = {
      {"a number", postJSON(json{{"path", path}, {"fps", 25}}.dump())},
      {"a text", postJSON(json{{"path", path}, {"fps", " 25 "}}.dump())},
      {"a form's field", uploadWithRate(*this, "at25.edl", kAt25, "25")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.reply.result_int(), 200) << c.reply.body();
    const json got = body(c.reply);
    EXPECT_EQ(got["missing"], 0) << got;
    auto t = eng()->Get(got["timeline"].get<std::string>());
    ASSERT_TRUE(t);
    const auto& tl = *t->timeline;
    EXPECT_EQ(tl.fps, 25);
    // One hour at 25 is 90000 frames. The first cut's source runs from 5 to 29 within its hour, so
    // its in is 5 and its length 24. The second runs from 25 to 38, which makes 13 frames from 25.
    // The marker at one second and five frames falls on 30.
    EXPECT_EQ(tl.start, 90000);
    ASSERT_EQ(tl.clips.size(), 2u);
    EXPECT_EQ(tl.clips[0].at, 0);
    EXPECT_EQ(tl.clips[0].len, 24);
    EXPECT_EQ(tl.clips[0].in, 5);
    EXPECT_EQ(tl.clips[1].at, 24);
    EXPECT_EQ(tl.clips[1].len, 13);
    EXPECT_EQ(tl.clips[1].in, 25);
    ASSERT_EQ(tl.markers.size(), 1u);
    EXPECT_EQ(tl.markers[0].at, 30);
  }

  // An NTSC ratio stands as the project's rates do.
  const std::string ntsc =
      file("cuts/ntsc.edl",
           "001  A        V     C        01:00:00:00 01:00:01:00 01:00:00:00 01:00:01:00\n");
  auto ratio = postJSON(json{{"path", ntsc}, {"fps", "24000/1001"}}.dump());
  ASSERT_EQ(ratio.result_int(), 200) << ratio.body();
  // 24000/1001 is 23.97602 and so on; the timeline must hold the snapped 23.976 exactly, as the
  // comparison allows no difference.
  EXPECT_EQ(eng()->Get(body(ratio)["timeline"].get<std::string>())->timeline->fps, 23.976);

  const size_t had = eng()->Timelines().size();
  constexpr std::string_view kNoRate = "fps is a number or a ratio such as 24000/1001";
  struct Bad {
    const char* what;
    server::testing::Reply reply;
    std::string_view error;
  };
  // Text that does not read as a rate and a rate out of range get different words: "-25" reads
  // well and fails on range, while "25/0" does not read. The 100 digits go past the 64 bytes kept
  // for the form's field and are answered as no rate. An empty JSON text is refused too, though a
  // blank form field counts as none given.
  const std::vector<Bad> bad = {
      {"a word", postJSON(json{{"path", path}, {"fps", "fast"}}.dump()), kNoRate},
      {"a ratio over 0", postJSON(json{{"path", path}, {"fps", "25/0"}}.dump()), kNoRate},
      {"a flag", postJSON(json{{"path", path}, {"fps", true}}.dump()), kNoRate},
      {"an empty text", postJSON(json{{"path", path}, {"fps", ""}}.dump()), kNoRate},
      {"none", postJSON(json{{"path", path}, {"fps", 0}}.dump()), "fps is 1 to 240"},
      {"below", postJSON(json{{"path", path}, {"fps", "-25"}}.dump()), "fps is 1 to 240"},
      {"past", postJSON(json{{"path", path}, {"fps", 241}}.dump()), "fps is 1 to 240"},
      {"a form's word", uploadWithRate(*this, "at25.edl", kAt25, "PAL"), kNoRate},
      {"a form's long text", uploadWithRate(*this, "at25.edl", kAt25, std::string(100, '2')),
       kNoRate},
  };
  for (const auto& c : bad) {
    EXPECT_EQ(c.reply.result_int(), 400) << c.what << ": " << c.reply.body();
    EXPECT_EQ(body(c.reply)["error"], c.error) << c.what;
  }
  EXPECT_EQ(eng()->Timelines().size(), had) << "no refused rate made a timeline";
}

TEST_F(Import, WhatAnImportLeavesOutIsCountedAndNamedInItsAnswer) {
  bring({film("media/a.mov", 2)});
  // Three things go wrong in different ways: the wipe is read as a cut, the colour-only marker has
  // neither name nor note, and the GPI line is unknown to the reader.
  auto r = upload("Left.edl",
                  "001  A        V     W001 010 01:00:00:00 01:00:01:00 01:00:00:00 01:00:01:00\n"
                  "* LOC: 01:00:00:10 RED\n"
                  "GPI 1\n");
  ASSERT_EQ(r.result_int(), 200) << r.body();
  const json got = body(r);
  EXPECT_EQ(got["clips"], 1);
  // The wipe's clip came in, read as a cut: said, not counted as left out.
  EXPECT_EQ(got["refused"], 1);
  // The nameless marker was read well and dropped only in the build, so it counts here and not
  // under refused. Its text still joins not_placed, after what the reader left out.
  EXPECT_EQ(got["dropped"], 1);
  EXPECT_EQ(got["not_placed"], json({"line 3: it is not a line this reader knows: GPI 1",
                                     "the marker at frame 10: a marker needs a name or a note"}));
  // The wipe is told among the notes, apart from not_placed, because its clip is in the timeline.
  EXPECT_EQ(got["notes"], json({"A: its wipe W001 is read as a cut"}));

  // What is left out of a file of no clips is no clip it could not place:
  // the file builds an empty timeline with its marker.
  auto bare = upload("Bare.fcpxml", R"(<fcpxml version="1.10"><resources>
  <format id="r1" frameDuration="1/25s" width="1920" height="1080"/>
</resources><library><project name="Bare"><sequence format="r1"><spine>
  <gap offset="0s" duration="2s"><marker start="1s" value="Here"/></gap>
  <live-drawing duration="1s" name="Sketch"/>
  <gap duration="1s"/>
</spine></sequence></project></library></fcpxml>)");
  ASSERT_EQ(bare.result_int(), 200) << bare.body();
  const json b = body(bare);
  EXPECT_EQ(b["clips"], 0);
  // The drawing was left out without being counted as a clip that could not be placed, so the file
  // is still accepted.
  EXPECT_EQ(b["refused"], 1);
  const auto built = eng()->Get(b["timeline"].get<std::string>());
  ASSERT_TRUE(built);
  ASSERT_EQ(built->timeline->markers.size(), 1u);
  EXPECT_EQ(built->timeline->markers[0].name, "Here");

  // Clips it could not place are counted alone beside the rest.
  auto none = upload("None.fcpxml", R"(<fcpxml version="1.10"><resources>
  <format id="r1" frameDuration="1/25s" width="1920" height="1080"/>
</resources><library><project name="None"><sequence format="r1"><spine>
  <gap offset="0s" duration="2s"><marker start="1s" value="Here"/></gap>
  <live-drawing duration="1s" name="Sketch"/>
  <asset-clip ref="r9" duration="1s" name="a"/>
  <asset-clip ref="r9" duration="1s" name="b"/>
</spine></sequence></project></library></fcpxml>)");
  EXPECT_EQ(none.result_int(), 400) << none.body();
  // The two clips refer to r9, which is not among the resources. The drawing was left out as well
  // but is no part of the count of 2.
  EXPECT_EQ(body(none)["error"],
            "none of the 2 clips of this file can be placed: a: it names media the file does not "
            "list");
}

TEST_F(Import, AWaitingBuildKeepsItsRateInTheJournalAndAResumedBuildReadsAtIt) {
  bring({film("media/a.mov", 2)});
  // Holding the tools keeps held.mov from finishing, so the build that waits for it stays in the
  // journal until the project is closed.
  tools->held = true;
  const std::string held = film("cuts/held.mov", 2);
  ASSERT_TRUE(q().Add({held}, ""));
  eng()->SetProject("Proj", 1920, 1080, 24);
  // Calls the reader directly with 25, since the clips' own source is already in the project and
  // the route would build at once. The build is then started by hand, waiting on held.mov.
  auto x = ReadInterchange(p->View, kAt25, "at25.edl", "", 25);
  ASSERT_TRUE(x) << x.error().message();
  BuildsOf(p->View).Start(eng(), std::move(*x), kAt25, "at25.edl", "", 25, {held});
  std::vector<WaitingBuild> journal;
  ASSERT_TRUE(safefile::ReadJSON(tmp / "proj/cache/timeline_imports.json", journal));
  ASSERT_EQ(journal.size(), 1u);
  // The rate is written next to the build because the file is read again on resuming, and the
  // project's own 24 would refuse its times.
  EXPECT_EQ(journal[0].fps, 25);
  served.reset();
  server::closeOpen(h, p);
  tools->held = false;

  const json got = reopenAndHearTheBuild();
  ASSERT_TRUE(got.is_object());
  // Confirms that the reopened project still runs at 24, so the 25 checked below can only have
  // come from the journal.
  ASSERT_EQ(eng()->Project()->fps, 24);
  ASSERT_FALSE(got.contains("error")) << got;
  auto t = eng()->Get(got["timeline"].get<std::string>());
  ASSERT_TRUE(t);
  EXPECT_EQ(t->timeline->fps, 25);
  ASSERT_EQ(t->timeline->clips.size(), 2u);
  // Frame 24 of the first second exists at 25 but not at 24, so this position shows that the
  // resumed read used the stored rate.
  EXPECT_EQ(t->timeline->clips[1].at, 24);
}
}  // namespace
}  // namespace tulvo::exchange
