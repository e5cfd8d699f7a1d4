// PATCH /api/project over a real project folder and the project's own route
// table on a loopback port, and the level of new projects it remembers.
#include "internal/server/routes/project_settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "internal/engine/session/engine.h"
#include "internal/server/host/app_settings.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/host/recent.h"
#include "internal/server/host/working_fixture_test.h"
#include "internal/server/http/client_test.h"

namespace tulvo::server {
namespace {

using testing::HostFixture;
using testing::Reply;
using testing::slurp;

// The same number before and after a call shows that the file was not replaced by a new one. A
// failed stat gives 0, so two failed calls would compare equal.
ino_t inodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Empties the queue as it counts and throws away events of other types, so each call counts only
// what came since the last one.
int projectEvents(engine::Subscription& sub) {
  int n = 0;
  while (auto ev = sub.queue->TryNext()) n += ev->type == "project";
  return n;
}

// Patches go over HTTP to the project's own Mux. The tests then compare three views of the
// outcome: the answer, the project file on disk and the events in sub.
class PatchProjectRoute : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    p = open("proj", "p1", "Demo");
    // A fatal failure in SetUp keeps the test body from running, so the tests use p without
    // checking it again.
    ASSERT_TRUE(p);
    srv = std::make_unique<testing::Served>(
        [this](Response& res, Request& req) { p->Mux.Serve(res, req); });
    // Subscribed after the project is open, so a test counts the events of its own patches.
    sub = p->View.Engine()->Subscribe();
  }
  Reply patch(const std::string& body) {
    return testing::Send(srv->Port(), http::verb::patch, "/api/project", {}, body);
  }
  std::string projectFile() const { return p->Where + "/project.tulvo"; }
  std::string settingsFile() const { return h.App + "/settings.json"; }
  // Reads the folder afresh instead of asking the engine, so a change that was never saved would
  // show. A failed read fails the test but still gives a default Project to go on with.
  engine::Project onDisk() const {
    auto r = engine::ReadProject(p->Where);
    EXPECT_TRUE(r) << r.error().message();
    return r ? *r : engine::Project{};
  }

  // Members are destroyed in reverse order: srv, whose handler uses p, goes before p does.
  std::shared_ptr<Proj> p;
  std::unique_ptr<testing::Served> srv;
  engine::Subscription sub;
};

// Several bodies hold two or three bad values, and the one message in the answer shows which check
// comes first. With agent_access, autonomy and proxy all wrong, only agent_access is named.
TEST_F(PatchProjectRoute, RefusesBadValuesInOrderAndAppliesNothing) {
  const std::string frame =
      "a frame is up to 16384 pixels each way, in even numbers, at up to 240 frames a second";
  const std::string words =
      "ask_me is never, start or unsure; colour_space is rec709, rec2100_pq or rec2100_hlg; "
      "working is rec709 or acescct; engine is gpu or cpu";
  const std::string proxy = "a proxy is 320 to 16384 pixels on its long side";
  struct Case {
    std::string body, message;
  };
  // The numbers sit close to the limits: 319 and 16385 are one outside the proxy's range, 1921 is
  // odd, 16386 is even but too large, and 240.5 is just over the top rate. The good name beside a
  // bad ask_me must not be applied either.
  const Case cases[] = {
      {R"({"agent_access":"always","autonomy":"some","proxy":1})", "agent_access is ask or allow"},
      {R"({"autonomy":"some","engine":"metal"})", "autonomy is plan, edit or all"},
      {R"({"ask_me":"sometimes","name":"X"})", words},
      {R"({"colour_space":"p3"})", words},
      {R"({"working":"aces"})", words},
      {R"({"engine":"metal","w":3})", words},
      {R"({"proxy":319,"w":3})", proxy},
      {R"({"proxy":16385})", proxy},
      {R"({"proxy":-1})", proxy},
      {R"({"w":1921,"h":1080})", frame},
      {R"({"w":16386})", frame},
      {R"({"h":-2})", frame},
      {R"({"fps":240.5})", frame},
      {R"({"fps":-1})", frame},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto r = patch(c.body);
    EXPECT_EQ(r.result_int(), 400);
    EXPECT_EQ(nlohmann::json::parse(r.body()), (nlohmann::json{{"error", c.message}}));
  }
  // A cut-off object, a wrong type and an empty body: only some message is asked for, not its
  // wording.
  for (const char* broken : {"{", R"({"w":"wide"})", ""}) {
    SCOPED_TRACE(broken);
    auto r = patch(broken);
    EXPECT_EQ(r.result_int(), 400);
    EXPECT_FALSE(nlohmann::json::parse(r.body())["error"].get<std::string>().empty());
  }
  // Checked once after all the bodies, so a single value that slipped through from one of them
  // would show here.
  EXPECT_EQ(projectEvents(sub), 0);
  const engine::Project disk = onDisk();
  EXPECT_EQ(disk.name, "Demo");
  EXPECT_EQ(disk.w, 1920);
  EXPECT_EQ(disk.proxy, 0);
  EXPECT_FALSE(std::filesystem::exists(h.App + "/recent.json"));
}

TEST_F(PatchProjectRoute, AppliesEveryGivenSettingAndAnswersTheRecord) {
  // The blanks around the name are trimmed before it is stored: "Trailer" is expected below.
  auto r = patch(R"({"name":"  Trailer  ","w":1280,"h":720,"fps":30,"proxy":640,"ask_me":"never",
                     "colour_space":"rec2100_pq","working":"acescct","engine":"cpu"})");
  ASSERT_EQ(r.result_int(), 200) << r.body();
  EXPECT_EQ(testing::Field(r, "Cache-Control"), "no-store");
  const auto answer = nlohmann::json::parse(r.body());
  EXPECT_EQ(answer["id"], "p1");
  EXPECT_EQ(answer["name"], "Trailer");
  EXPECT_TRUE(answer.contains("sources")) << "the whole record";

  const engine::Project disk = onDisk();
  EXPECT_EQ(disk.name, "Trailer");
  EXPECT_EQ(disk.w, 1280);
  EXPECT_EQ(disk.h, 720);
  EXPECT_EQ(disk.fps, 30);
  EXPECT_EQ(disk.proxy, 640);
  EXPECT_EQ(disk.ask_me, "never");
  EXPECT_EQ(disk.colour_space, "rec2100_pq");
  EXPECT_EQ(disk.working, "acescct");
  EXPECT_EQ(disk.engine, "cpu");
  // Both sides are parsed, so the order of keys and the spacing don't matter, only the values.
  EXPECT_EQ(nlohmann::json::parse(jsonform::toJSON(disk)), answer);
  // SetProject, SetHarness, SetWorking, SetEngine and SetProxy each announce.
  EXPECT_EQ(projectEvents(sub), 5);

  // A change of name also updates the list of recent projects, with this project at its head.
  auto recent = Recents(p->View);
  ASSERT_FALSE(recent.empty());
  EXPECT_EQ(recent[0].path, p->Where);
  EXPECT_EQ(recent[0].name, "Trailer");
  EXPECT_FALSE(std::filesystem::exists(settingsFile())) << "no agent setting was sent";
}

TEST_F(PatchProjectRoute, KeepsWhatIsLeftEmptyOrHalfGiven) {
  // Starting from 640 tells a kept proxy apart from the default 0. The events of this patch are
  // drained so that the loop counts only its own.
  ASSERT_EQ(patch(R"({"proxy":640})").result_int(), 200);
  (void)projectEvents(sub);
  // A size with one side 0 changes neither side, a proxy of 0 keeps 640, and a name of blanks, the
  // no-break space among them, counts as no name.
  for (const char* body : {R"({"w":0,"h":1080})", R"({"w":1920,"h":0})", R"({"proxy":0})",
                           R"({"proxy":640})", R"({"name":"   "})", R"({"name":"\u00a0"})", "{}"}) {
    SCOPED_TRACE(body);
    auto r = patch(body);
    ASSERT_EQ(r.result_int(), 200) << r.body();
    // The count drains the queue, so each body starts again from zero.
    EXPECT_EQ(projectEvents(sub), 1) << "only SetProject ran";
    const engine::Project disk = onDisk();
    EXPECT_EQ(disk.name, "Demo");
    EXPECT_EQ(disk.w, 1920);
    EXPECT_EQ(disk.h, 1080);
    EXPECT_EQ(disk.proxy, 640);
  }
  EXPECT_TRUE(Recents(p->View).empty()) << "no name was sent";
}

// The two settings move together: "allow" raises autonomy to "all", and a lower autonomy brings
// the access back to "ask". The steps build on one another, so their order matters.
TEST_F(PatchProjectRoute, AgentSettingsSetTheLevelAndRememberItForNewProjects) {
  auto r = patch(R"({"agent_access":"allow"})");
  ASSERT_EQ(r.result_int(), 200) << r.body();
  EXPECT_EQ(nlohmann::json::parse(r.body())["autonomy"], "all");
  EXPECT_EQ(nlohmann::json::parse(r.body())["agent_access"], "allow");
  EXPECT_FALSE(std::filesystem::exists(settingsFile())) << "\"all\" is no level for new projects";

  // Only autonomy is sent, yet agent_access must fall from "allow" to "ask" on disk.
  r = patch(R"({"autonomy":"plan"})");
  ASSERT_EQ(r.result_int(), 200) << r.body();
  EXPECT_EQ(onDisk().autonomy, "plan");
  EXPECT_EQ(onDisk().agent_access, "ask");
  EXPECT_EQ(ReadAppSettings(h.App).autonomy, "plan");

  // "ask" lowers only "all": a plan stays a plan, and so does the memory.
  r = patch(R"({"agent_access":"ask"})");
  ASSERT_EQ(r.result_int(), 200) << r.body();
  EXPECT_EQ(onDisk().autonomy, "plan");
  EXPECT_EQ(ReadAppSettings(h.App).autonomy, "plan");

  // The access alone would give "all", and the autonomy sent with it then lowers that to "edit".
  // Applied the other way round, the project would end on "all".
  r = patch(R"({"agent_access":"allow","autonomy":"edit"})");
  ASSERT_EQ(r.result_int(), 200) << r.body();
  EXPECT_EQ(onDisk().autonomy, "edit") << "autonomy is applied after the access";
  EXPECT_EQ(ReadAppSettings(h.App).autonomy, "edit");
}

// withSetWork changes the host before this project is opened. The fixture's p was opened earlier,
// in SetUp, so the test serves a second project of its own.
TEST_F(PatchProjectRoute, OnlyANewProxySizeMakesTheSourcesAgain) {
  testing::withSetWork(h);
  auto other = open("other", "p2", "Other");
  ASSERT_TRUE(other);
  testing::Served served([&](Response& res, Request& req) { other->Mux.Serve(res, req); });
  auto send = [&](const std::string& body) {
    return testing::Send(served.Port(), http::verb::patch, "/api/project", {}, body).result_int();
  };
  // Going from no proxy to 720 counts as one remake; the same 720 again and a new name add none.
  ASSERT_EQ(send(R"({"proxy":720})"), 200);
  ASSERT_EQ(send(R"({"proxy":720})"), 200);
  ASSERT_EQ(send(R"({"name":"Renamed"})"), 200);
  EXPECT_EQ(testing::work(*other).remakes, 1);
}

// Reg.None is served here in place of an open project. The fixture's project stays open beside it
// and must keep its name.
TEST_F(PatchProjectRoute, WithoutAProjectTheRouteAnswers409) {
  auto none = h.Reg.None;
  ASSERT_TRUE(none);
  testing::Served bare([&](Response& res, Request& req) { none->Mux.Serve(res, req); });
  auto r = testing::Send(bare.Port(), http::verb::patch, "/api/project", {}, R"({"name":"X"})");
  EXPECT_EQ(r.result_int(), 409);
  EXPECT_EQ(onDisk().name, "Demo");
}

TEST(RememberLevel, KeepsPlanOrEditOnceAndTheOtherSettings) {
  testing::TempDir app;
  const std::string file = app / "settings.json";
  // A level that isn't kept is no error: the call succeeds and doesn't even create the file.
  ASSERT_TRUE(RememberLevel(app.path, "all"));
  ASSERT_TRUE(RememberLevel(app.path, "bold"));
  EXPECT_FALSE(std::filesystem::exists(file));

  // Two other settings are saved first, to show that remembering a level leaves them as they were.
  AppSettings start;
  start.projects = "/home/me/Movies";
  start.notify = false;
  ASSERT_TRUE(SaveAppSettings(app.path, start));
  ASSERT_TRUE(RememberLevel(app.path, "plan"));
  // Taken after the first "plan", so that a second save replacing the file would show as another
  // inode.
  const ino_t written = inodeOf(file);
  ASSERT_TRUE(RememberLevel(app.path, "plan"));
  EXPECT_EQ(inodeOf(file), written) << "the same level writes nothing";
  const AppSettings got = ReadAppSettings(app.path);
  EXPECT_EQ(got.autonomy, "plan");
  EXPECT_EQ(got.projects, "/home/me/Movies");
  EXPECT_EQ(got.notify, false);
  // The exact text fixes the order of the keys, the indent of two spaces and the missing newline
  // at the end.
  EXPECT_EQ(
      slurp(file),
      "{\n  \"projects\": \"/home/me/Movies\",\n  \"notify\": false,\n  \"autonomy\": \"plan\"\n}");
}

}  // namespace
}  // namespace tulvo::server
