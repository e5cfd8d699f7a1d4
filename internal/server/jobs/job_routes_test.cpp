// The render queue as the host holds it: its routes on a loopback port,
// its changes on the event stream, and the host's opening, closing, pause
// and restart of a real project folder.
#include "internal/server/host/told_test.h"
#include "internal/server/jobs/job_routes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/engine/session/engine.h"
#include "internal/server/host/host_actions.h"
#include "internal/server/host/projects.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/host/script_ctx.h"
#include "internal/server/http/client_test.h"
#include "internal/server/jobs/jobs_area.h"
#include "internal/server/jobs/render_fixture_test.h"
#include "internal/server/jobs/rendered.h"
#include "internal/server/projects/sources.h"
#include "internal/server/services.h"

namespace tulvo::jobs {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using server::testing::Reply;
using server::testing::Send;
namespace http = server::http;

// A host with the project services, as at start-up, serving one open
// project whose timeline "Cut" runs 240 frames.
struct JobRoutes : server::testing::HostFixture {
  std::shared_ptr<server::Proj> p;
  std::unique_ptr<server::testing::Served> srv;
  std::string dir, tl;
  // True while the fixture itself has the render slot, so that TearDown knows whether there is one
  // to give back.
  bool held = false;

  // The services are set before any project opens, and the server starts last, so no request can
  // arrive before there is a project to answer it.
  void SetUp() override {
    h.Near.MakeServices = server::MakeServices;
    HostFixture::SetUp();
    dir = tmp / "demo";
    openDemo();
    srv = std::make_unique<server::testing::Served>(
        [this](server::Response& res, server::Request& req) { server::serveProject(h, res, req); });
  }
  void TearDown() override {
    // The server goes first, as its handler captures this fixture and reaches into the host that
    // is closed next.
    srv.reset();
    // Closed first, the projects' queued jobs end cancelled, never run.
    HostFixture::TearDown();
    // A test that called letGo has already given the slot back; giving it twice would count one
    // slot too many.
    if (held) h.RenderGate->Give();
  }

  // Held, the host's one render slot keeps the jobs queued.
  void hold() {
    // Call this before asking for a render. A job asked for earlier may already have the one slot,
    // and Take would then wait until that job ends.
    h.RenderGate->Take();
    held = true;
  }
  // The queue's worker, waiting at the gate with the oldest job, goes on from here. Clearing held
  // keeps TearDown from giving the slot a second time.
  void letGo() {
    h.RenderGate->Give();
    held = false;
  }

  // Opens the project in dir, and serves for the first opening as well as for reopening after
  // closeOpen. The media and the timeline are added only if the engine doesn't know tl yet, so a
  // reopened project keeps its timeline and tests can go on using the same id.
  void openDemo() {
    server::testing::writeProject(dir, server::testing::recordOf("p1", "Demo"));
    auto opened = server::openProjectForce(h, dir, false);
    ASSERT_TRUE(opened) << opened.error().message();
    p = *opened;
    auto e = p->Eng.load();
    if (!e->Get(tl)) {
      e->AddSources({.id = "b1", .name = "Media"}, {{.id = "s1", .frames = 500, .fps = 25}});
      engine::Timeline t;
      t.fps = 25;
      t.w = 1920;
      t.h = 1080;
      t.tracks = {{.id = "V1", .kind = "video"}};
      // The clips meet without a gap: 0 + 100 is where the second starts, and 100 + 140 = 240 is
      // the exclusive end that the range tests expect.
      t.clips = {{.id = "c1", .track = "V1", .src = "s1", .at = 0, .len = 100},
                 {.id = "c2", .track = "V1", .src = "s1", .at = 100, .len = 140}};
      tl = e->NewTimelineFrom("Cut", t)->id;
    }
  }

  Reply post(const std::string& target, const std::string& body = "") {
    return Send(srv->Port(), http::verb::post, target, {}, body);
  }
  Reply ask(json body) {
    // A body that names its own timeline keeps it; any other gets "Cut". The body is taken by
    // value, so the caller's JSON stays as it was.
    if (!body.contains("timeline")) body["timeline"] = tl;
    return post("/api/jobs", body.dump());
  }
  // Parsing with exceptions off turns a body that isn't JSON into a discarded value, so the test
  // fails at its own check instead of by a throw.
  static json body(const Reply& r) { return json::parse(r.body(), nullptr, false); }
  std::string journal() { return dir + "/cache/jobs.json"; }
};

TEST_F(JobRoutes, ListsTheQueueNewestFirstWithThePresetsAndTheFolder) {
  hold();
  ASSERT_EQ(ask({{"preset", "h264"}}).result_int(), 200);
  ASSERT_EQ(ask({{"preset", "quick"}}).result_int(), 200);
  auto r = srv->Get("/api/jobs");
  ASSERT_EQ(r.result_int(), 200);
  EXPECT_EQ(server::testing::Field(r, "Cache-Control"), "no-store");
  const json got = body(r);
  EXPECT_EQ(got["folder"], dir + "/renders");
  ASSERT_EQ(got["jobs"].size(), 2u);
  // Ids count up in the order of asking, and the list is walked backwards for the answer, so the
  // second ask, j2, comes first.
  EXPECT_EQ(got["jobs"][0]["id"], "j2");
  EXPECT_EQ(got["jobs"][1]["id"], "j1");
  EXPECT_EQ(
      got["presets"][0],
      json(
          {{"id", "h264"}, {"label", "H.264"}, {"ext", "mp4"}, {"scale", 1}, {"quality", "full"}}));
  EXPECT_EQ(got["presets"].size(), 4u);
  // Both jobs are still waiting for the held slot, so both count. Without hold the number would
  // depend on how far the renders had come.
  EXPECT_EQ(server::projWorking(*p).renders, 2);
}

TEST_F(JobRoutes, QueuesTheRangeAndSizeTheRequestWorksOut) {
  hold();
  struct Case {
    json ask;
    std::string preset;
    std::vector<int64_t> range;
    int64_t w, h;
  };
  // The answer names the preset that was settled on, not the one asked for: review_540 becomes
  // quick, whose 960x540 is half of 1920x1080, and hevc_4k becomes hevc at the timeline's own
  // size. A range reaching past the timeline is cut to it, so -5 to 900 becomes 0 to 240.
  const Case cases[] = {
      {{{"preset", "h264"}}, "h264", {0, 240}, 1920, 1080},
      {{{"preset", "review_540"}}, "quick", {0, 240}, 960, 540},
      {{{"preset", "h264_1080"}, {"from", 10}, {"to", 100}}, "h264", {10, 100}, 1920, 1080},
      {{{"preset", "hevc_4k"}, {"from", -5}, {"to", 900}}, "hevc", {0, 240}, 1920, 1080},
      // Both sides, each to the nearest even number; one alone is ignored.
      {{{"preset", "h264"}, {"deliver", {{"w", 1281}, {"h", 719}}}}, "h264", {0, 240}, 1282, 720},
      {{{"preset", "quick"}, {"deliver", {{"w", 1280}}}}, "quick", {0, 240}, 960, 540},
      {{{"preset", "h264"}, {"deliver", nullptr}}, "h264", {0, 240}, 1920, 1080},
  };
  for (const Case& c : cases) {
    auto r = ask(c.ask);
    ASSERT_EQ(r.result_int(), 200) << c.ask << ": " << r.body();
    const json job = body(r);
    // Stable only because the slot is held; a free slot could have the job running before the
    // answer is checked.
    EXPECT_EQ(job["status"], "queued") << c.ask;
    EXPECT_EQ(job["kind"], "render");
    EXPECT_EQ(job["timeline"], tl);
    EXPECT_EQ(job["name"], "Cut");
    EXPECT_EQ(job["preset"], c.preset) << c.ask;
    EXPECT_EQ(job["range"], json(c.range)) << c.ask;
    EXPECT_EQ(job["w"], c.w) << c.ask;
    EXPECT_EQ(job["h"], c.h) << c.ask;
    // No path was asked for and none is set while the job waits. An empty path is left out of the
    // JSON rather than sent as an empty string.
    EXPECT_FALSE(job.contains("path"));
  }
  // The delivery settings and the thread come back as they were asked, but the kind is not the
  // caller's to choose: "anything" still gives "render".
  const json asked = body(ask({{"preset", "h264"},
                               {"deliver", {{"loudness", -16}}},
                               {"thread", "th1"},
                               {"kind", "anything"}}));
  EXPECT_EQ(asked["deliver"], json({{"loudness", -16}}));
  EXPECT_EQ(asked["thread"], "th1");
  EXPECT_EQ(asked["kind"], "render");
}

TEST_F(JobRoutes, RefusesWhatCantBeRenderedAndQueuesNothing) {
  struct Case {
    std::string body;
    int status;
    std::string error;  // the start of the message
  };
  // A piece of JSON text with its trailing comma, so each case adds the opening brace and its own
  // keys. Raw text is used because one case has to be broken JSON.
  const std::string at = R"("timeline":")" + tl + R"(",)";
  // The first body stops in the middle, and its empty error text accepts whatever the parser says.
  // The last two give empty ranges: from 240 starts at the exclusive end, which leaves 0 frames,
  // and 100 to 50 runs backwards.
  const Case cases[] = {
      {"{\"timeline\":", 400, ""},
      {R"({"timeline":"t-none","preset":"h264"})", 404, "no such timeline"},
      {"{" + at + R"("preset":"h265"})", 400, "no preset h265"},
      {"{" + at + R"("preset":""})", 400, "no preset "},
      {"{" + at + R"("preset":"h264","deliver":{"crf":99}})", 400,
       "crf is a whole number from 0 to 63"},
      {"{" + at + R"("preset":"h264","deliver":{"w":100000,"h":100}})", 400, "w is at most"},
      {"{" + at + R"("preset":"h264","deliver":{"pix":"yuv420p;rm -rf"}})", 400, "pix "},
      {"{" + at + R"("preset":"h264","deliver":{"crf":"x"}})", 400, "deliver.crf"},
      {"{" + at + R"("preset":"h264","path":"renders/cut.mp4"})", 400,
       "the path must be a full one, such as /Volumes/Out/cut.mov"},
      {"{" + at + R"("preset":"h264","from":240})", 400, "nothing to render"},
      {"{" + at + R"("preset":"h264","from":100,"to":50})", 400, "nothing to render"},
  };
  for (const Case& c : cases) {
    auto r = post("/api/jobs", c.body);
    EXPECT_EQ(r.result_int(), c.status) << c.body << ": " << r.body();
    const json got = body(r);
    ASSERT_TRUE(got.contains("error")) << r.body();
    EXPECT_TRUE(got["error"].get<std::string>().starts_with(c.error))
        << c.body << ": " << got["error"];
  }
  // No hold is needed here, as a refused ask leaves nothing that could run.
  EXPECT_TRUE(body(srv->Get("/api/jobs"))["jobs"].empty());
  // A refusal returns before the queue saves, so not even a journal appears.
  EXPECT_FALSE(fs::exists(journal()));
}

TEST_F(JobRoutes, HDRProjectsCarryTheirSpaceOnlyInTheirPresets) {
  hold();
  auto e = p->Eng.load();
  // From here on the project delivers in PQ, which each ask below has to carry or to explain.
  e->SetHarness("", "rec2100_pq");
  const std::string note =
      "The project delivers Rec.2100 PQ, which this preset doesn't carry: this file is SDR "
      "Rec.709. The HEVC and ProRes presets carry it.";
  struct Case {
    json ask;
    json deliver;  // null: none
    std::string note;
  };
  // Full-size hevc and prores gain "hdr": "pq", next to any settings already asked for, such as
  // the loudness. The h264 and prores_1080 jobs stay SDR and say so in their note. A deliver that
  // names its codec gets neither the setting nor the note.
  const Case cases[] = {
      {{{"preset", "hevc"}}, {{"hdr", "pq"}}, ""},
      {{{"preset", "prores"}, {"deliver", {{"loudness", -16}}}},
       {{"hdr", "pq"}, {"loudness", -16}},
       ""},
      {{{"preset", "h264"}}, nullptr, note},
      {{{"preset", "prores_1080"}}, nullptr, note},
      // Settings that choose for themselves are left alone.
      {{{"preset", "hevc"}, {"deliver", {{"codec", "h264"}}}}, {{"codec", "h264"}}, ""},
  };
  for (const Case& c : cases) {
    auto r = ask(c.ask);
    ASSERT_EQ(r.result_int(), 200) << c.ask << ": " << r.body();
    const json job = body(r);
    // An empty deliver is left out of the answer, so the default, a null JSON value, stands in for
    // it and matches the nullptr of the case.
    EXPECT_EQ(job.value("deliver", json()), c.deliver) << c.ask;
    EXPECT_EQ(job.value("note", ""), c.note) << c.ask;
  }

  // An echo can't be carried into HDR.
  engine::Timeline t = *e->Get(tl)->timeline;
  // The change is made to a copy that is then stored as a new timeline, so "Cut" stays without the
  // effect.
  t.clips.edit(0).fx.push_back({.kind = "trail"});
  const std::string trailing = e->NewTimelineFrom("Trail", t)->id;
  auto r = ask({{"timeline", trailing}, {"preset", "hevc"}});
  EXPECT_EQ(r.result_int(), 400);
  EXPECT_EQ(body(r)["error"], "echo can't be delivered in HDR yet");
  // The same timeline passes with h264, which shows that HDR is what was refused and not the
  // effect itself.
  EXPECT_EQ(ask({{"timeline", trailing}, {"preset", "h264"}}).result_int(), 200);
}

TEST_F(JobRoutes, CancelStopsAQueuedJobBeforeItRuns) {
  hold();
  ASSERT_EQ(ask({{"preset", "h264"}}).result_int(), 200);
  auto r = post("/api/jobs/j1/cancel");
  EXPECT_EQ(r.result_int(), 204);
  EXPECT_EQ(r.body(), "");
  // Already ended: answered the same, and it stays as it was.
  EXPECT_EQ(post("/api/jobs/j1/cancel").result_int(), 204);
  r = post("/api/jobs/j9/cancel");
  EXPECT_EQ(r.result_int(), 404);
  EXPECT_EQ(body(r), json({{"error", "no such render"}}));
  // Its turn comes and goes without a run: the job behind it starts.
  ASSERT_EQ(ask({{"preset", "h264"}}).result_int(), 200);
  // The worker may already have taken j1 out of the line and be waiting at the gate with it. Once
  // it has the slot, Run finds the status is no longer "queued" and returns at once, which frees
  // the slot for j2.
  letGo();
  Jobs& q = JobsOf(p->View);
  auto next = q.Find("j2");
  ASSERT_TRUE(next);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    // Taken before the status is looked at, so that a change made just after the look still ends
    // the wait below.
    auto moved = q.Moved.Next();
    {
      std::lock_guard lock(q.Mu);
      // Any status but "queued" will do. The sources here have no media files, so how the render
      // of j2 ends is not what is being tested.
      if (next->status != "queued") break;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "j2 never started";
    server::Until(moved, std::chrono::milliseconds(100));
  }
  auto first = q.Find("j1");
  // The worker's threads are still alive, so the job's fields are read under the queue's lock here
  // too.
  std::lock_guard lock(q.Mu);
  EXPECT_EQ(first->status, "cancelled");
  EXPECT_EQ(first->error, "");
  EXPECT_EQ(first->finished.empty(), false);
}

TEST_F(JobRoutes, ServesOnlyAFinishedJobsFile) {
  fs::create_directories(dir + "/renders/Cut frames");
  // The middle dots are not ASCII. They stay in the name on disk and turn into hyphens in the
  // download header checked below.
  const std::string name = "Cut · 2026-12-27 at 10.00.00 · h264.mp4";
  std::ofstream(dir + "/renders/" + name) << "movie";
  std::ofstream(dir + "/renders/Cut frames/Cut.000000.png") << "frame";
  // This file does exist, so the 404 for j3 can only come from its status and not from a missing
  // file.
  std::ofstream(dir + "/renders/failed.mp4") << "half";
  // Builds an entry with the keys the journal uses, so that jobs can be finished or failed without
  // rendering anything.
  auto entry = [](const std::string& id, const std::string& status, const std::string& path) {
    return json({{"id", id},
                 {"kind", "render"},
                 {"timeline", "t1"},
                 {"status", status},
                 {"path", path},
                 {"created", "2026-12-27T10:00:00Z"}});
  };
  // Closing writes the journal of the list in memory; the next opening
  // reads this one.
  server::closeOpen(h, p);
  fs::create_directories(dir + "/cache");
  // The stream is a temporary that closes at the end of this statement, so the journal is complete
  // on disk before openDemo reads it.
  std::ofstream(journal()) << json::array({entry("j1", "done", dir + "/renders/" + name),
                                           entry("j2", "done", dir + "/renders/Cut frames"),
                                           entry("j3", "failed", dir + "/renders/failed.mp4")})
                                  .dump();
  openDemo();

  auto r = srv->Get("/api/jobs/j1/file");
  ASSERT_EQ(r.result_int(), 200);
  EXPECT_EQ(r.body(), "movie");
  EXPECT_EQ(server::testing::Field(r, "Content-Type"), "video/mp4");
  // Without the download parameter there is no such header, which lets a browser play the file in
  // place.
  EXPECT_EQ(server::testing::Field(r, "Content-Disposition"), "");
  r = srv->Get("/api/jobs/j1/file?download=1");
  ASSERT_EQ(r.result_int(), 200);
  EXPECT_EQ(server::testing::Field(r, "Content-Disposition"),
            "attachment; filename=\"Cut - 2026-12-27 at 10.00.00 - h264.mp4\"");
  // A sequence's folder, a job not done, no such job: nothing is listed.
  for (const std::string id : {"j2", "j3", "j9"}) {
    r = srv->Get("/api/jobs/" + id + "/file?download=1");
    EXPECT_EQ(r.result_int(), 404) << id;
    EXPECT_EQ(r.body(), "404 page not found\n") << id;
  }
}

TEST_F(JobRoutes, TheEventStreamCarriesEveryChangeOfAJob) {
  hold();
  server::testing::RawConn stream(srv->Port());
  stream.Write("GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  // Waiting for the greeting makes sure the stream is open before the job is queued; otherwise its
  // first change could be missed.
  ASSERT_NE(stream.Read(": hello\n\n").find(": hello"), std::string::npos);
  ASSERT_EQ(ask({{"preset", "h264"}}).result_int(), 200);
  ASSERT_EQ(post("/api/jobs/j1/cancel").result_int(), 204);
  const std::string got = stream.Read("\"status\":\"cancelled\"");
  // The search text relies on the order in Job's fields(), where id and kind come first.
  const auto queued = got.find(R"(data: {"type":"job","job":{"id":"j1","kind":"render")");
  ASSERT_NE(queued, std::string::npos) << got;
  // The second search starts at the job's first event, so the two statuses are compared within
  // this job's own changes.
  EXPECT_LT(got.find(R"("status":"queued")", queued), got.find(R"("status":"cancelled")"));
}

TEST_F(JobRoutes, ARenderPostedIsToldOnTheStreamUntilItsFileIsServed) {
  // The slot is left free in this test: a real clip goes through the real render, from the ask to
  // the served file.
  auto e = p->Eng.load();
  engine::Source clip{.id = "clip", .name = "clip", .frames = 250, .fps = 25};
  clip.w = testing::kW;
  clip.h = testing::kH;
  clip.audio = testing::ClipFile();
  clip.media = {{"plate", "video", "", 0, testing::ClipFile()}};
  e->AddSources({.id = "b1", .name = "Media"}, {clip});
  engine::Timeline t;
  t.fps = 25;
  t.w = testing::kW;
  t.h = testing::kH;
  t.tracks = {{.id = "V1", .kind = "video"}, {.id = "A1", .kind = "audio"}};
  // Twelve frames at 25 a second last 0.48 s, which is why the length told below is "under15s".
  // Picture and sound come from the same clip file.
  t.clips = {{.id = "v", .track = "V1", .src = "clip", .at = 0, .len = 12},
             {.id = "a", .track = "A1", .src = "clip", .at = 0, .len = 12}};
  const std::string real = e->NewTimelineFrom("Short cut", t)->id;

  // Set up before the ask, so that it is there to hear what the render reports when it ends.
  auto tellings = std::make_unique<server::testing::Told>(h);

  server::testing::RawConn stream(srv->Port());
  stream.Write("GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  ASSERT_NE(stream.Read(": hello\n\n").find(": hello"), std::string::npos);
  auto r = ask({{"timeline", real}, {"preset", "h264"}, {"deliver", {{"loudness", -16}}}});
  ASSERT_EQ(r.result_int(), 200) << r.body();
  // The limit is long because a real encode has to finish; reading stops as soon as "done"
  // arrives.
  const std::string got = stream.Read(R"("status":"done")", std::chrono::seconds(120));
  // In this order, each told once at least.
  std::vector<std::string> moves;
  // Each search starts where the last one matched, so a status counts only if it comes after the
  // one before it. Repeated events, such as several for "running", do no harm, while a missing or
  // early status leaves a gap in moves.
  size_t at = 0;
  for (const std::string status : {"queued", "running", "checking", "done"})
    if (auto next = got.find(R"("status":")" + status + "\"", at); next != std::string::npos) {
      moves.push_back(status);
      at = next;
    }
  EXPECT_EQ(moves, (std::vector<std::string>{"queued", "running", "checking", "done"})) << got;

  const json done = body(srv->Get("/api/jobs"))["jobs"][0];
  ASSERT_EQ(done["status"], "done") << done;
  {
    // Told before the job's last change goes out.
    const json told = tellings->All();
    ASSERT_EQ(told.size(), 2u) << told;
    EXPECT_EQ(told[0]["event"], "render_done");
    // The encoder, the engine and the time taken differ between machines. The first two are
    // therefore compared with the finished job, and the seconds with themselves, which only
    // requires that they were told.
    EXPECT_EQ(told[0]["props"], (json{{"format", done["encoder"]},
                                      {"length", "under15s"},
                                      {"seconds", told[0]["props"]["seconds"]},
                                      {"gpu", done["engine"] == "gpu"},
                                      {"ok", true}}));
    EXPECT_EQ(told[1], json({{"milestone", "first_export"}}));
  }
  tellings.reset();
  const std::string file = done["file"];
  EXPECT_TRUE(file.starts_with("Short cut · ")) << file;
  r = srv->Get("/api/jobs/j1/file?download=yes");
  ASSERT_EQ(r.result_int(), 200);
  // The size on the job was measured as it ended, and has to match the bytes that are served.
  EXPECT_EQ(r.body().size(), size_t(done["size"].get<int64_t>()));
  std::string ascii = file;
  // The middle dot takes two bytes in UTF-8, so two are replaced by one hyphen. Each pass removes
  // one dot, and the loop ends when none is left.
  for (size_t at; (at = ascii.find("·")) != std::string::npos;) ascii.replace(at, 2, "-");
  EXPECT_EQ(server::testing::Field(r, "Content-Disposition"),
            "attachment; filename=\"" + ascii + "\"");
}

TEST_F(JobRoutes, ClosingCancelsQueuedJobsAndARestartQueuesPausedOnesAgain) {
  hold();
  ASSERT_EQ(ask({{"preset", "h264"}}).result_int(), 200);
  // Closing stops the queue, which ends the waiting job as cancelled and writes the journal.
  server::closeOpen(h, p);
  ASSERT_TRUE(fs::exists(journal()));
  std::string saved = server::testing::slurp(journal());
  EXPECT_NE(saved.find("\"cancelled\""), std::string::npos) << saved;

  openDemo();
  ASSERT_EQ(ask({{"preset", "h264"}}).result_int(), 200);
  // Numbering goes on from the journal: j1 is the cancelled job of the earlier opening, so the new
  // one is j2.
  EXPECT_EQ(body(srv->Get("/api/jobs"))["jobs"][0]["id"], "j2");
  // A restart pauses what is under way and writes it down ...
  const std::string open = server::testing::slurp(h.App + "/open.json");
  server::pauseAll(h, "");
  saved = server::testing::slurp(journal());
  EXPECT_NE(saved.find("\"paused\""), std::string::npos) << saved;
  // Stopping a queue cancels only jobs that are queued or rendering, so the paused j2 stays paused
  // in the journal.
  server::closeOpen(h, p);
  // Cleared so that this same host can play the part of the next start.
  h.Stopping = false;
  // ... and the next start queues it again on the timeline as it is.
  std::ofstream(h.App + "/open.json") << open;
  server::startUp(h);
  p = server::ListProjects(h).front();
  Jobs& q = JobsOf(p->View);
  auto job = q.Find("j2");
  ASSERT_TRUE(job);
  std::lock_guard lock(q.Mu);
  // The slot is still held, so the job waits after being queued again. It keeps its id, counts one
  // resumption and starts from no progress.
  EXPECT_EQ(job->status, "queued");
  EXPECT_EQ(job->resumed, 1);
  EXPECT_EQ(job->progress, 0);
}

TEST_F(JobRoutes, AFileARenderMadeOutsideTheProjectMayBeOpened) {
  const std::string out = tmp / "delivered";
  fs::create_directories(out);
  std::ofstream(out + "/cut.mp4") << "movie";
  std::ofstream(out + "/other.mp4") << "movie";
  // Both files exist side by side, but only cut.mp4 is noted here and named by the finished job in
  // the journal. The second check below shows that this opens the one file and not its whole
  // folder.
  NoteRendered(h.App, out + "/cut.mp4");
  server::closeOpen(h, p);
  fs::create_directories(dir + "/cache");
  std::ofstream(journal()) << json::array({{{"id", "j1"},
                                            {"kind", "render"},
                                            {"status", "done"},
                                            {"path", out + "/cut.mp4"},
                                            {"created", "2026-12-27T10:00:00Z"}}})
                                  .dump();
  openDemo();
  EXPECT_EQ(projects::MayOpen(p->View, out + "/cut.mp4").value_or(""), out + "/cut.mp4");
  EXPECT_EQ(projects::MayOpen(p->View, out + "/other.mp4"), std::nullopt);
}

// The queue's routes are the project's: a script reads them but changes
// nothing through them.
TEST_F(JobRoutes, AScriptNeitherQueuesNorStopsARender) {
  hold();
  ASSERT_EQ(ask({{"preset", "h264"}}).result_int(), 200);
  server::Scripts().Enter("tok", std::make_shared<server::ScriptCtx>());
  // The path lies inside the project, so the refusal can't be put down to where the file would go.
  // The cancel route is sent the same body.
  const json inside = {{"timeline", tl}, {"preset", "h264"}, {"path", dir + "/renders/cut.mp4"}};
  for (const std::string target : {"/api/jobs", "/api/jobs/j1/cancel"}) {
    auto r =
        Send(srv->Port(), http::verb::post, target, {{"X-Tulvo-Script", "tok"}}, inside.dump());
    EXPECT_EQ(r.result_int(), 403) << target;
    EXPECT_EQ(body(r)["error"],
              "a script the agent runs changes only its own working copy, which joins its proposal")
        << target;
  }
  auto listed = Send(srv->Port(), http::verb::get, "/api/jobs", {{"X-Tulvo-Script", "tok"}}, "");
  EXPECT_EQ(listed.result_int(), 200);
  EXPECT_EQ(body(listed)["jobs"].size(), 1u);
  // One job, still queued: neither the refused ask nor the refused cancel left a trace.
  EXPECT_EQ(body(listed)["jobs"][0]["status"], "queued");
  server::Scripts().Remove("tok");
  // A token that is no longer known is refused with a message of its own, and isn't treated as a
  // request from the app.
  auto ended =
      Send(srv->Port(), http::verb::post, "/api/jobs", {{"X-Tulvo-Script", "tok"}}, inside.dump());
  EXPECT_EQ(ended.result_int(), 403);
  EXPECT_EQ(body(ended)["error"], "this script has ended");
  // The app's own ask may write outside the project.
  const std::string out = tmp / "delivered";
  fs::create_directories(out);
  // Sent without the script header, the same kind of ask is accepted even for a folder outside the
  // project.
  EXPECT_EQ(post("/api/jobs",
                 json{{"timeline", tl}, {"preset", "h264"}, {"path", out + "/cut.mp4"}}.dump())
                .result_int(),
            200);
}

}  // namespace
}  // namespace tulvo::jobs
