/*
 * Runs a host with the real MakeServices in its slot and follows what the services do for it:
 * import events on a page's stream, counts of work, the journal of waiting imports, the emptied
 * frame cache and the audio effects in a sound graph. The fixture fills the slots first and then
 * opens the project that the tests share. As its tool manager reports FFmpeg as not ready, added
 * imports stay queued and can be counted without a race.
 */
#include "internal/server/services.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "internal/engine/session/engine.h"
#include "internal/server/host/host_actions.h"
#include "internal/server/host/parking.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/http/client_test.h"
#include "internal/server/jobs/jobs_area.h"
#include "internal/server/picture/picture_cache.h"
#include "internal/server/projects/imports.h"

namespace tulvo::server {
namespace {

using testing::RawConn;
using testing::Served;

// FFmpeg not ready: imports wait their turn.
class NoTools : public Manager {
 public:
  // Every part but ffmpeg counts as ready, so imports are the ones held back.
  bool Ready(std::string_view part) override { return part != "ffmpeg"; }
  void Get(const std::vector<std::string>&) override {}
  std::vector<nlohmann::json> Status() override { return {}; }
  errs::Status Remove(std::string_view) override { return {}; }
  std::string Bin(std::string_view, std::string_view) override { return ""; }
};

struct ServicesFixture : testing::HostFixture {
  std::shared_ptr<Proj> p;
  void SetUp() override {
    // Both slots are set before the project is opened, so that its services come from the real
    // factory and its imports meet the missing tool.
    h.Near.MakeServices = MakeServices;
    h.Rt = std::make_shared<NoTools>();
    HostFixture::SetUp();
    p = open("proj", "p1", "Services");
  }
  // One byte is enough, since a queued import isn't decoded. The temporary stream has closed by
  // the time the path is returned.
  std::string file(const std::string& name) {
    std::ofstream(tmp / name) << "x";
    return tmp / name;
  }
};

TEST_F(ServicesFixture, ImportChangesReachTheProjectsEventStreams) {
  Served srv([this](Response& res, Request& req) { serveProject(h, res, req); });
  RawConn page(srv.Port());
  page.Write("GET /api/events?page=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  // Waiting for the greeting makes sure that the stream is subscribed before the import is added;
  // an event sent earlier could be missed.
  ASSERT_NE(page.Read(": hello\n\n").find(": hello"), std::string::npos);
  RawConn app(srv.Port());
  app.Write("GET /api/events?app=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  ASSERT_NE(app.Read(": hello\n\n").find(": hello"), std::string::npos);

  ASSERT_TRUE(projects::ImportsOf(p->View).Add({file("a.mov")}, ""));
  const std::string got = page.Read("\"step\":\"Getting ready\"");
  EXPECT_NE(got.find(R"(data: {"type":"import","import":{"id":"a","name":"a.mov","path":")" +
                     tmp / "a.mov" + R"(","status":"queued","progress":0,"created":")"),
            std::string::npos)
      << got;
  EXPECT_NE(got.find("\"step\":\"Getting ready\""), std::string::npos) << got;
  // Proving that nothing arrives takes a time limit: the read gives up after 300 ms and what it
  // got is searched.
  EXPECT_EQ(app.Read("\"type\":\"import\"", std::chrono::milliseconds(300)).find("import"),
            std::string::npos)
      << "the app stream hears no project's imports";
}

TEST_F(ServicesFixture, ImportsCountAsWorkAndTheHostsStopsJournalThem) {
  auto& q = projects::ImportsOf(p->View);
  ASSERT_TRUE(q.Add({file("a.mov"), file("b.mov")}, ""));
  EXPECT_EQ(projWorking(*p).imports, 2);
  EXPECT_TRUE(busy(*p));
  const std::string journal = p->Where + "/cache/imports.json";
  // The journal is deleted first, so that finding it afterwards proves the pause wrote it.
  std::filesystem::remove(journal);
  pauseAll(h, "");
  ASSERT_TRUE(std::filesystem::exists(journal)) << "a pause journals what waits";
  EXPECT_EQ(
      testing::slurp(journal).find("\"id\":\"a\"") < testing::slurp(journal).find("\"id\":\"b\""),
      true);
  stopWork(h);
  EXPECT_FALSE(std::filesystem::exists(journal)) << "stopped, nothing waits and nothing is in hand";
  EXPECT_EQ(projWorking(*p).imports, 0);
  h.Stopping = false;
}

TEST_F(ServicesFixture, ParkingAndClosingEmptyTheProjectsFrameCache) {
  // This one reference serves through parking, waking and closing, as the cache is reached through
  // the project's record and not its engine.
  auto& frames = picture::PictureCacheOf(*p).Cache;
  frames.Store("frame", std::make_shared<const std::string>("jpeg"));
  park(*p);
  ASSERT_TRUE(p->Parked);
  EXPECT_FALSE(frames.Load("frame"));

  ASSERT_TRUE(wake(*p, h));
  frames.Store("frame", std::make_shared<const std::string>("jpeg"));
  closeOpen(h, p);
  EXPECT_FALSE(frames.Load("frame"));
}

// The project's render queue asks the sound graph with the audio effects
// filled, so its renders and loudness reads hear them.
TEST_F(ServicesFixture, TheRenderQueueHearsTheAudioEffects) {
  auto e = p->Eng.load();
  engine::Source src{.id = "s1", .frames = 100, .fps = 25};
  src.audio = "Media/tone.wav";
  e->AddSources({.id = "b1", .name = "Media"}, {src});
  engine::Timeline t;
  t.fps = 25;
  t.tracks = {{.id = "A1", .kind = "audio"}};
  // A pan of -1 is fully left, which the graph must show as a gain of 1 on the first channel and 0
  // on the second.
  t.tracks[0].pan = -1;
  engine::Clip c{.id = "c1", .track = "A1", .src = "s1", .at = 0, .len = 50};
  c.afx = {{.kind = "highpass", .freq = 80}};
  // A single key holds its value on both sides, hence -6 in both branches of the expected
  // expression. With no static gain that is 10^(-6/20), about half the amplitude.
  c.anim["gain"] = {{.f = 0, .v = -6}};
  t.clips = {c};
  auto tl = e->NewTimelineFrom("Cut", t);

  jobs::Jobs& q = jobs::JobsOf(p->View);
  // The slot was filled when the project's services were made; the test doesn't set it.
  ASSERT_TRUE(q.Effects);
  auto g = jobs::SoundGraph(p->View, e, tl, {.from = 0, .to = 50}, q.Effects(p->View, e));
  ASSERT_TRUE(g) << g.error().message();
  // The leading comma and the order are part of the check: the highpass comes before the volume.
  EXPECT_NE(g->graph.find(",highpass=f=80,volume='pow(10,(0.000+(if(lt(t,0.00000),-6,-6)))/20)'"),
            std::string::npos)
      << g->graph;
  EXPECT_NE(g->graph.find("pan=stereo|c0=1.0000*c0|c1=0.0000*c1[t0];"), std::string::npos)
      << g->graph;
}

}  // namespace
}  // namespace tulvo::server
