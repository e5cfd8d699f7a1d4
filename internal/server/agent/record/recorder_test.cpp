/*
 * Tests what runRecorder makes of a recorder's output, and what FilmHide and recPlan put in a
 * plan. For the first, /bin/sh takes Node's place and a short script the recorder's: it saves the
 * plan from stdin, then prints the lines to be judged. The plan tests open a project in a host
 * fixture and run the built backend as the stage, since a plan carries that stage's address and
 * token.
 */
#include "internal/server/agent/record/recorder.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "internal/engine/session/engine.h"
#include "internal/server/agent/record/stage.h"
#include "internal/server/agent/runs/harness_spec.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/services.h"

namespace tulvo::record {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A recorder played by the shell: it reads the plan and says the lines.
struct Recorders : ::testing::Test {
  testdir::TempDir tmp{"recorder"};
  server::Host h;

  void SetUp() override {
    h.Node = "/bin/sh";
    h.Chrome = "/bin/true";
  }
  errs::Result<RecResult> run(const std::string& script) {
    h.Recorder = tmp / "record.sh";
    // The cat reads stdin to its end before the test's own lines run, so plan.json holds the whole
    // plan.
    std::ofstream(h.Recorder) << "cat > " << tmp / "plan.json" << "\n" << script;
    return runRecorder({&h, nullptr}, json{{"url", "http://stage"}});
  }
};

// An early error followed by a done line is a success, and a done line followed by an error is a
// failure: the last of them decides. Progress and text that is not JSON are passed over.
TEST_F(Recorders, TheFinalLineWinsAndAnEndWithoutOneSaysWhy) {
  auto done = run(
      "echo '{\"progress\":0.5}'\necho 'not json'\necho '{\"error\":\"early\"}'\n"
      "echo '{\"done\":true,\"steps\":[{\"step\":1,\"do\":\"wait\",\"t\":0.5,\"end\":1}],"
      "\"controls\":[{\"target\":\"label:Play\"}]}'\n");
  ASSERT_TRUE(done) << done.error().message();
  ASSERT_EQ(done->steps.size(), 1u);
  EXPECT_EQ(done->steps[0].action, "wait");
  EXPECT_EQ(done->controls, json::parse(R"([{"target":"label:Play"}])"));
  EXPECT_EQ(json::parse(server::testing::slurp(tmp / "plan.json")),
            json::parse(R"({"url":"http://stage","chrome":"/bin/true"})"));

  auto failed = run("echo '{\"done\":true}'\necho '{\"error\":\"the page did not load\"}'\n");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "the page did not load");

  auto quiet = run("echo '{\"progress\":1}'\necho '  it broke  ' >&2\n");
  ASSERT_FALSE(quiet);
  // Without a final line the message joins how the process ended and its trimmed stderr. Exit 0
  // reads as "it stopped"; exit 3 with nothing on stderr leaves the next message ending in a
  // space.
  EXPECT_EQ(quiet.error().message(), "the recorder failed: it stopped it broke");

  auto crashed = run("exit 3\n");
  ASSERT_FALSE(crashed);
  EXPECT_EQ(crashed.error().message(), "the recorder failed: exit status 3 ");
}

TEST_F(Recorders, ALineTooLongStopsTheRecorder) {
  // Twenty million bytes without a newline. The sleep holds the script open after them, so the
  // failure does not come from the script ending by itself.
  auto got = run("head -c 20000000 /dev/zero | tr '\\0' x\nsleep 60\n");
  ASSERT_FALSE(got);
  EXPECT_NE(got.error().message().find("the recorder failed"), std::string::npos);
}

TEST_F(Recorders, NoRecorderOrNoBrowser) {
  auto none = runRecorder({&h, nullptr}, json::object());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "the recorder (agent/dist/record.mjs) is not beside the agent");
  h.Recorder = "/bin/true";
  h.Chrome.clear();
  auto blind = runRecorder({&h, nullptr}, json::object());
  ASSERT_FALSE(blind);
  EXPECT_EQ(blind.error().message(), "recording needs Chrome or Chromium on this machine (or -chrome)");
}

struct Plans : server::testing::HostFixture {
  std::shared_ptr<server::Proj> p;
  void SetUp() override {
    h.Near.MakeServices = server::MakeServices;
    HostFixture::SetUp();
    h.Node = "node";
    // With program empty the stage would start /proc/self/exe, which here is the test binary and
    // not the backend.
    TheStage().program = TULVO_BACKEND;
    p = open("demo", "p1", "Demo");
    ASSERT_TRUE(p);
  }
};

TEST_F(Plans, TheWordsKeptOutOfThePicture) {
  ASSERT_TRUE(runs::ChangeAgentsFile(h.App, [](runs::AgentsFile& f) {
    f.agents.push_back({.id = "house", .name = "Housebot", .command = "x"});
  }));
  // Of these four Secret alone is kept: "secret" repeats it in another case, "agent" is the
  // replacement word itself, and "a" is a single letter. The fixed names and the agents' names
  // follow in that order.
  auto hidden = FilmHide(p->View, RecArgs{.hide = {"Secret", "a", "secret", "agent"}});
  ASSERT_TRUE(hidden);
  EXPECT_EQ(hidden->with, "Agent");
  std::vector<std::string> want{"Secret"};
  want.insert(want.end(), namedAlways.begin(), namedAlways.end());
  want.push_back("Housebot");
  EXPECT_EQ(hidden->words, want);

  p->View.Engine()->SetRecording("show", std::vector<std::string>{"Acme"}, "Bot");
  // Under "show" neither the fixed names nor the agents' are added, which leaves the project's own
  // word. Once that is emptied below there is nothing to hide, until names = "hide" overrides the
  // setting.
  auto shown = FilmHide(p->View, RecArgs{.hide = {"Default"}});
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->words, std::vector<std::string>{"Acme"});
  EXPECT_EQ(shown->with, "Bot");
  p->View.Engine()->SetRecording(std::nullopt, std::vector<std::string>{}, std::nullopt);
  EXPECT_FALSE(FilmHide(p->View, RecArgs{}));
  auto overridden = FilmHide(p->View, RecArgs{.names = "hide"});
  ASSERT_TRUE(overridden);
  EXPECT_EQ(overridden->words.front(), "Claude Code");
}

TEST_F(Plans, ThePagesSizeIsCheckedOnceTheStageIsThere) {
  struct Case {
    int64_t width, height;
    std::string error;  // empty: the plan's size
    int64_t wantHeight = 0;
  };
  const std::string size =
      "width is 800 to 2560 and height 500 to 1600 (the page's size in points; it is recorded at "
      "twice that)";
  // A height of 0 becomes 9/16 of the width with the fraction dropped: 1600 gives 900, 888 gives
  // 499.5 and so 499, one below the least, and 889 gives 500.06 and so 500. A width of 0 counts as
  // 1600.
  for (const Case& c : std::vector<Case>{{0, 0, "", 900},
                                         {1600, 0, "", 900},
                                         {2560, 1600, "", 1600},
                                         {800, 0, size},
                                         {888, 0, size},
                                         {889, 0, "", 500},
                                         {2561, 900, size},
                                         {1600, 499, size}}) {
    SCOPED_TRACE(fmt::format("{}×{}", c.width, c.height));
    auto plan = recPlan(p->View, RecArgs{.width = c.width, .height = c.height});
    if (!c.error.empty()) {
      ASSERT_FALSE(plan);
      EXPECT_EQ(plan.error().message(), c.error);
      continue;
    }
    ASSERT_TRUE(plan) << plan.error().message();
    EXPECT_EQ(plan->plan["height"], c.wantHeight);
    EXPECT_EQ(plan->plan["scale"], 2);
    EXPECT_EQ(plan->plan["steps"], json::array());
    EXPECT_EQ(plan->project, p->View.Dir());
    EXPECT_TRUE(plan->plan["url"].get<std::string>().find("/?token=") != std::string::npos);
  }
  auto relative = recPlan(p->View, RecArgs{.project = "demo"});
  ASSERT_FALSE(relative);
  EXPECT_EQ(relative.error().message(), "project is a project folder's full path");
}

}  // namespace
}  // namespace tulvo::record
