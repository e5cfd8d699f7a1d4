// The import, deliver and settings tools called as an agent calls them, on
// a real project with its services: the artist's card first, then the
// real import, render (FFmpeg) and settings change.
#include "internal/server/agent/tools/project_tools.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "internal/osproc/run.h"
#include "internal/server/agent/runs/cards_fixture_test.h"
#include "internal/server/agent/tools/dispatch.h"
#include "internal/server/agent/tools/mcp_fixture_test.h"
#include "internal/server/agent/tools/project_path.h"
#include "internal/server/oprun/deliver_runners.h"
#include "internal/server/oprun/real_runners_test.h"

namespace tulvo::tools {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::json;
using ::testing::StartsWith;

// Calls the tools on a live project with the real runners in place. withCard and noCard are the
// two ways in: one answers the single card a call must show, the other fails the test if a call
// shows any. Both run as run r1 on the timeline tl, so cards and steps are looked up under r1.
struct ProjectTools : testing::McpFixture {
  oprun::testing::RealRunners runners;
  void SetUp() override {
    McpFixture::SetUp();
    StartUp();
  }
  void TearDown() override {
    // Empties the slot StartUp filled, so ProjectPath does not stay installed after the test.
    oprun::ProjectPathSlot() = nullptr;
    McpFixture::TearDown();
  }
  server::ToolCtx agent() { return {.Run = "r1", .Timeline = tl}; }
  std::string dir() { return s.Engine()->Dir(); }

  // Two seconds of test picture and tone at 160 × 90 and 25 fps.
  std::string clip(const std::string& name) {
    const fs::path file = fs::path(tmp / "shoot") / name;
    fs::create_directories(file.parent_path());
    // The picture lasts 2 seconds at 25 fps, so each clip has 50 frames, more than the 25 the
    // render test inserts. -y lets a clip be made again under the same name.
    auto ran = osproc::Output(
        {}, osproc::ProbeTime, "ffmpeg",
        {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x90:rate=25:duration=2", "-f",
         "lavfi", "-i", "sine=frequency=440:duration=2", "-c:v", "libx264", "-pix_fmt", "yuv420p",
         "-c:a", "aac", "-shortest", file.string()});
    // FFmpeg's own output goes in the failure, since a clip that was not made would otherwise only
    // show up later as a puzzling import error.
    EXPECT_TRUE(ran.status) << ran.output;
    return file.string();
  }
  // The tool called as the agent's turn calls it, the artist answering its
  // one card with the option; the envelope, and the card's text in card.
  json withCard(const std::string& tool, const json& args, const std::string& option,
                std::string* card = nullptr) {
    // The tool blocks until its card is answered, so it runs on a second thread while this one
    // plays the artist. Called directly, it would wait for an answer that nobody is left to give.
    auto call =
        std::async(std::launch::async, [&] { return RunTool(s, tool, args.dump(), agent()); });
    const std::string text = answerCard("r1", option);
    EXPECT_FALSE(text.empty()) << tool << " showed no card";
    if (card) *card = text;
    // Waits for the tool to finish, which also keeps tool and args alive for as long as the lambda
    // refers to them.
    return call.get().Envelope;
  }
  json noCard(const std::string& tool, const json& args) {
    // Compares with the count before the call and not with zero, because earlier calls in the same
    // test may have shown cards.
    const int before = cardsShown("r1");
    json env = RunTool(s, tool, args.dump(), agent()).Envelope;
    EXPECT_EQ(cardsShown("r1"), before) << tool << " " << args.dump();
    return env;
  }
  std::vector<std::string> stepTexts() {
    std::vector<std::string> out;
    for (const runs::Step& st : stepsOf("r1")) out.push_back(st.text);
    return out;
  }
  // The source the project holds for the file's base name.
  std::optional<engine::Source> sourceNamed(const std::string& base) {
    // Compares the file name of the original path, so the folder the clip was made in plays no
    // part. The first match wins, which is why tests give their clips different names.
    for (const auto& [id, src] : s.Engine()->Src())
      if (fs::path(src.original).filename() == base) return src;
    return std::nullopt;
  }
  std::optional<engine::Bin> binNamed(const std::string& name) {
    for (const engine::Bin& b : s.Engine()->Project()->bins)
      if (b.name == name) return b;
    return std::nullopt;
  }
};

TEST_F(ProjectTools, ImportAsksThenBringsTheFileInAndTheAgentFindsIt) {
  // A local object, so the limit on waiting for a card holds until the test ends.
  runs::testing::AskTimeoutEnv bounded("60");
  const std::string file = clip("take1.mov");
  std::string card;
  json env = withCard("import", {{"kind", "media"}, {"path", file}}, "allow_once", &card);
  EXPECT_THAT(card, StartsWith("media.import: "));
  ASSERT_EQ(env["status"], "ok") << env;
  EXPECT_EQ(env["result"]["finished"], true) << env;
  EXPECT_EQ(stepTexts().back(), "Brought in media");
  // Looks for the new source through the agent's own inspect tool, since the point is that the
  // agent can find it, not just that the engine holds it.
  json found = RunTool(s, "inspect", R"({"what":"sources"})", agent()).Envelope;
  EXPECT_THAT(found.dump(), HasSubstr("take1")) << found;

  // What it could not then read is refused before any card.
  const std::pair<json, std::string> refused[] = {
      {{{"kind", "video"}, {"path", file}},
       "kind is media, sequence, matte, font, lut, subtitles, sfx, timeline or relink"},
      {{{"kind", "timeline"}, {"path", "/Volumes/Edit.AAF"}},
       "the AAF script is missing from the editor's python folder"},
      {{{"kind", "timeline"}, {"path", "/Volumes/cut.doc"}},
       "the editor reads .otio, .fcpxml, .edl and .aaf"},
  };
  // The first row names a clip that exists, so only its kind can be at fault. The other two name
  // files the test never makes, so their refusals rest on the ending alone; .AAF in capitals still
  // gets the AAF answer.
  for (const auto& [args, error] : refused) EXPECT_EQ(noCard("import", args)["error"], error);
}

TEST_F(ProjectTools, AMatteGoesToTheMattesBinUnlessABinIsNamed) {
  // At this level an import goes ahead without asking, which noCard below depends on.
  s.Engine()->SetAutonomy("all");
  // A null bin means the argument is left out, an empty string that it is sent but names no bin.
  // Both must lead to Mattes.
  const struct {
    std::string file;
    json bin;
    std::string into;
  } cases[] = {
      {"key1.mov", nullptr, "Mattes"}, {"key2.mov", "", "Mattes"}, {"key3.mov", "Keys", "Keys"}};
  for (const auto& c : cases) {
    // Uses paths, the list form, where the other imports here send a single path.
    json args = {{"kind", "matte"}, {"paths", {clip(c.file)}}};
    if (!c.bin.is_null()) args["bin"] = c.bin;
    json env = noCard("import", args);
    ASSERT_EQ(env["status"], "ok") << env;
    auto src = sourceNamed(c.file);
    ASSERT_TRUE(src) << c.file;
    auto bin = binNamed(c.into);
    ASSERT_TRUE(bin) << c.into;
    // A bin lists its sources by id, so the id found through the file name is what is looked for.
    EXPECT_THAT(bin->sources, ::testing::Contains(src->id)) << c.file;
  }
}

TEST_F(ProjectTools, DeliverRendersIntoTheProjectAndAnswersWhenTheJobIsDone) {
  runs::testing::AskTimeoutEnv bounded("120");
  auto e = s.Engine();
  // Lets the import that prepares the test pass without a card. The level goes back to edit before
  // the deliveries, which must ask.
  e->SetAutonomy("all");
  ASSERT_EQ(noCard("import", {{"kind", "media"}, {"path", clip("take1.mov")}})["status"], "ok");
  auto src = sourceNamed("take1.mov");
  ASSERT_TRUE(src);
  engine::Op insert;
  insert.op = "insert";
  insert.src = src->id;
  insert.at = 0;
  // Half of the clip's 50 frames, enough for a real render while keeping it short.
  insert.len = 25;
  insert.a = "-";
  // Applied to the live timeline as the artist's own edit, so there is something to render before
  // the agent delivers.
  auto applied = e->Apply(tl, engine::Request{.by = "you", .ops = {insert}});
  ASSERT_TRUE(applied && applied->status == engine::Outcome::ok);
  e->SetAutonomy("edit");

  std::string card;
  const json small = {{"w", 160}, {"h", 90}};
  json done =
      withCard("deliver", {{"what", "render"}, {"path", "Exports/cut.mov"}, {"deliver", small}},
               "allow_once", &card);
  EXPECT_THAT(card, HasSubstr(dir() + "/Exports/cut.mov")) << "the card shows where it writes";
  ASSERT_EQ(done["status"], "ok") << done;
  // No wait was given, so the call held until the job ended and could answer with its final state.
  EXPECT_EQ(done["result"]["status"], "done");
  EXPECT_EQ(done["result"]["path"], dir() + "/Exports/cut.mov");
  EXPECT_TRUE(fs::is_regular_file(dir() + "/Exports/cut.mov"));
  EXPECT_EQ(done["note"], "Six frames from the file, evenly through it");
  std::vector<std::string> steps = stepTexts();
  // Stops the test here if steps are missing; with fewer than two, the index size() - 2 below
  // would wrap around to a huge number.
  ASSERT_GE(steps.size(), 2u);
  EXPECT_EQ(steps[steps.size() - 2], "Rendering");
  EXPECT_EQ(steps.back(), "Rendered cut.mov");

  // One not waited for answers at once and how to wait again.
  json later =
      withCard("deliver",
               {{"what", "render"}, {"path", "Exports/again.mov"}, {"deliver", small}, {"wait", 0}},
               "allow_once");
  ASSERT_EQ(later["status"], "ok") << later;
  // The job's id ties the rest of the test together: the note, the wait request, the status and
  // the cancel all name it.
  const std::string id = later["result"]["id"];
  EXPECT_THAT(later["note"].get<std::string>(), StartsWith("Not finished yet (Rendering · "));
  EXPECT_THAT(later["note"].get<std::string>(),
              HasSubstr("): deliver what=status id=" + id + " wait=600 holds until it is"));
  EXPECT_EQ(steps.size() + 2, stepTexts().size()) << "its card and Rendering, nothing more";

  // The wait command the agent's shell runs follows the job to its end.
  testing::Reply waited = server::testing::Send(
      srv->Port(), server::http::verb::get, "/p/p1/api/background/" + id + "?wait=600",
      {{"Authorization",
        "Bearer " + std::string(server::kShellPrefix) + server::derived(h, "shell", "p1")}},
      "");
  // The request is held until the job ends, up to 600 seconds, so this one reply already carries
  // the final state and no polling is needed.
  ASSERT_EQ(waited.result_int(), 200) << waited.body();
  json ended = json::parse(waited.body());
  EXPECT_EQ(ended["kind"], "render");
  EXPECT_EQ(ended["status"], "done") << ended;
  // The tool's envelope sits whole under answer, so the path is one level deeper than in the reply
  // of a delivery that was waited for.
  EXPECT_EQ(ended["answer"]["result"]["path"], dir() + "/Exports/again.mov");

  json renders = RunTool(s, "inspect", R"({"what":"renders"})", agent()).Envelope;
  ASSERT_EQ(renders["status"], "ok") << renders;
  // Both deliveries, cut.mov and again.mov, are listed, ended or not.
  EXPECT_EQ(renders["result"]["jobs"].size(), 2u);
  // Asking for a status changes nothing and shows no card, while the cancel below asks even though
  // its job has already ended.
  json status = noCard("deliver", {{"what", "status"}, {"id", id}});
  EXPECT_EQ(status["result"]["status"], "done");
  json cancel = withCard("deliver", {{"what", "cancel"}, {"id", id}}, "allow_once");
  EXPECT_EQ(cancel["note"], "it had already ended: done");
  EXPECT_EQ(noCard("deliver", {{"what", "status"}, {"id", "j99"}})["error"], "no render j99");
  EXPECT_EQ(noCard("deliver", {{"what", "publish"}})["error"],
            "what is render, export, status, cancel or cache");
}

TEST_F(ProjectTools, SettingsAsksAndChangesTheProjectsRate) {
  runs::testing::AskTimeoutEnv bounded("60");
  std::string card;
  // The refusal comes first, so the check that fps is not 30 shows both that nothing changed and
  // that the allowed call below makes a real change.
  json refused = withCard("settings", {{"fps", 30}}, "reject_once", &card);
  EXPECT_THAT(card, StartsWith("project.set: "));
  EXPECT_EQ(refused["error"], "the artist did not allow settings");
  EXPECT_NE(s.Engine()->Project()->fps, 30);

  json changed = withCard("settings", {{"fps", 30}}, "allow_once");
  ASSERT_EQ(changed["status"], "ok") << changed;
  EXPECT_EQ(s.Engine()->Project()->fps, 30);
  EXPECT_EQ(stepTexts().back(), "Changed the project's settings");
}

// What a delivery can't do is refused before any card; an overwrite
// outside the project is asked about even where nothing else is.
TEST_F(ProjectTools, TheDeliverCardShowsWhereItWritesAndAsksWhatNothingElseAsks) {
  runs::testing::AskTimeoutEnv bounded("60");
  const fs::path outside = tmp / "out/master.mov";
  fs::create_directories(outside.parent_path());
  // The temporary stream closes at the end of this statement, so the text is on disk before any
  // card looks for the file.
  std::ofstream(outside) << "an earlier master";
  const std::string project = dir();

  // Only the third row must be asked about at every level: a render, with overwrite, onto a file
  // that exists outside the project. Each other row lacks at least one of these: the first two
  // write inside, the fourth has no overwrite, the fifth names a file not there yet, and the last
  // is an export.
  const struct {
    json args;
    std::string path;  // as the card shows it
    bool always;
  } cards[] = {
      {{{"what", "render"}, {"path", "Exports/cut.mov"}}, project + "/Exports/cut.mov", false},
      {{{"what", "render"}, {"path", "Exports/../cut.mov"}, {"overwrite", true}},
       project + "/cut.mov",
       false},
      {{{"what", "render"}, {"path", outside.string()}, {"overwrite", true}},
       outside.string(),
       true},
      {{{"what", "render"}, {"path", outside.string()}}, outside.string(), false},
      {{{"what", "render"}, {"path", fs::path(tmp / "out/new.mov").string()}, {"overwrite", true}},
       fs::path(tmp / "out/new.mov").string(),
       false},
      {{{"what", "export"}, {"format", "otio"}, {"path", outside.string()}, {"overwrite", true}},
       outside.string(),
       false},
  };
  for (const auto& c : cards) {
    const ToolCall call{
        .S = s, .Ctx = agent(), .Name = "deliver", .A = c.args, .Raw = c.args.dump()};
    // Builds the card without running the tool, so no render starts and no answer is needed.
    auto card = DeliverCard(s, call);
    ASSERT_TRUE(card) << c.args << ": " << card.error().message();
    // The card's arguments carry the resolved path, so Exports/../cut.mov is shown as cut.mov
    // directly in the project folder.
    EXPECT_EQ(json::parse(card->Raw)["path"], c.path) << c.args;
    EXPECT_EQ(card->Always, c.always) << c.args;
  }
  // ProjectPath makes the folder of a path inside the project only.
  EXPECT_EQ(*ProjectPath(s, "Exports/cut.mov"), project + "/Exports/cut.mov");
  EXPECT_TRUE(fs::is_directory(project + "/Exports"));
  EXPECT_EQ(*ProjectPath(s, fs::path(tmp / "elsewhere/x.mov").string()),
            fs::path(tmp / "elsewhere/x.mov").string());
  // The full path came back unchanged, but its missing folder was not made.
  EXPECT_FALSE(fs::exists(tmp / "elsewhere"));

  json climbs = noCard("deliver", {{"what", "render"}, {"path", "../x.mov"}});
  EXPECT_EQ(climbs["error"],
            "../x.mov leaves the project's folder: a relative path stays inside it");
  EXPECT_THAT(
      noCard("deliver", {{"what", "export"}, {"format", "aaf"}})["error"].get<std::string>(),
      HasSubstr("AAF"));

  // The level that lets everything else through, so a card that still appears is due to the
  // overwrite alone.
  s.Engine()->SetAutonomy("all");
  std::string shown;
  json refused =
      withCard("deliver", {{"what", "render"}, {"path", outside.string()}, {"overwrite", true}},
               "reject_once", &shown);
  EXPECT_THAT(shown, HasSubstr(outside.string()));
  EXPECT_EQ(refused["error"], "the artist did not allow deliver");
  EXPECT_EQ(refused["hint"], "Do it another way, or say in your answer what you need and why");
  // The refused render never touched the earlier file.
  EXPECT_EQ(server::testing::slurp(outside.string()), "an earlier master");
}

}  // namespace
}  // namespace tulvo::tools
