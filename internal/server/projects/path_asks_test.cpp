/*
 * Checks the gate on caller-named paths from the bottom up: first path resolution against real
 * folders and symlinks, then the table of ops against the registry, then AskForPaths itself. The
 * gate tests share a fixture that opens an engine on a temporary project, so relative paths
 * resolve against that folder. They call the gate alone and never run the op, then compare the
 * returned status and the steps parked on run r1. Where a card is expected, the artist's answer is
 * arranged before the call that waits for it.
 */
#include "internal/server/projects/path_asks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "internal/engine/registry/registry.h"
#include "internal/engine/session/engine.h"
#include "internal/server/projects/artist_fixture_test.h"
#include "internal/testdir/testdir.h"

namespace tulvo::projects {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::Artist;
using testing::AskTimeoutEnv;
using testing::ProjectView;

// A project folder with a symlink inside it to a folder outside, and one
// outside it to the project, beside a sibling whose name it begins.
struct Folders {
  testdir::TempDir tmp;
  // Built from tmp, so it must stay declared after it.
  std::string proj = tmp / "proj";
  Folders() {
    fs::create_directories(proj + "/renders");
    // A test by string prefix would take proj2 for a part of proj; comparing path components does
    // not.
    fs::create_directories(tmp / "proj2");
    fs::create_directories(tmp / "elsewhere");
    fs::create_directory_symlink(tmp / "elsewhere", proj + "/out");
    fs::create_directory_symlink(proj, tmp / "into");
  }
};

// Symlinks are followed before ".." is applied: proj/out/../cut.mov goes to elsewhere first and
// then up to the temporary folder, so it is outside, although by its text alone it would be
// proj/cut.mov. Folders that don't exist yet, as in new/deep, are resolved by their text.
TEST(Outside, ResolvesDotDotAndSymlinksOfWhatExists) {
  Folders f;
  const struct {
    std::string path;
    bool outside;
  } cases[] = {
      {"renders/cut.mov", false},
      {"new/deep/cut.mov", false},
      {".", false},
      {f.proj, false},
      {f.proj + "/", false},
      {f.proj + "/renders/../cut.mov", false},
      {f.tmp / "into/renders/cut.mov", false},
      {"../proj2/cut.mov", true},
      {f.proj + "/new/../../proj2/cut.mov", true},
      {f.tmp / "proj2/cut.mov", true},
      {f.proj + "/out/cut.mov", true},
      {f.proj + "/out/../cut.mov", true},
      {"out", true},
      {"/", true},
      {std::string("renders/x\0/../../../etc/passwd", 30), true},
  };
  for (const auto& c : cases) EXPECT_EQ(Outside(f.proj, c.path), c.outside) << c.path;
  // The folder reached through a symlink is the same folder.
  EXPECT_FALSE(Outside(f.tmp / "into", f.proj + "/renders/cut.mov"));
  // Resolving the folder's own symlink must not widen it to what lies beside the link.
  EXPECT_TRUE(Outside(f.tmp / "into", f.tmp / "elsewhere/cut.mov"));
  EXPECT_TRUE(Outside("", f.proj + "/cut.mov"));
  // The expected folder is made canonical too, since the temporary folder may itself be reached
  // through a symlink.
  EXPECT_EQ(Resolved(f.proj, "out/cut.mov"),
            fs::canonical(f.tmp / "elsewhere").string() + "/cut.mov");
}

// Each row of the table names a file by a param its op has; the media ops
// are checked once they are registered.
TEST(PathReaches, NameParamsTheOpsHave) {
  // The views point into the static table, so they outlive the loop.
  std::set<std::string_view> ops;
  std::set<std::pair<std::string_view, std::string_view>> rows;
  for (const PathReach& r : PathReaches()) {
    SCOPED_TRACE(std::string(r.op));
    ops.insert(r.op);
    // The pair is the key, not the op alone: media.relink rightly has two rows, path and folder.
    EXPECT_TRUE(rows.insert({r.op, r.param}).second) << "twice";
    EXPECT_TRUE(r.verb == "reads" || r.verb == "writes");
    auto def = registry::ByName(r.op);
    // An unregistered media op skips only the param checks below; its row has already been checked
    // for duplicates and its verb.
    if (!def && r.op.starts_with("media.")) continue;
    ASSERT_TRUE(def);
    const registry::Param* p = def->param(r.param);
    ASSERT_TRUE(p) << r.param;
    // These are the two shapes the gate reads paths from: a single text or a list of texts.
    EXPECT_TRUE(p->Type == "path" || (p->Type == "list" && p->Items == "string")) << p->Type;
  }
  // Twelve ops for thirteen rows, as media.relink fills two. This catches a row that is dropped,
  // not a new op that was left out of the table.
  for (const char* op : {"deliver.render", "motion.export", "interchange.export",
                         "interchange.import", "grade.cdl",
                         "media.import", "media.sequence", "media.subtitles", "media.font_import",
                         "media.lut_import", "media.relink", "media.transcribe"})
    EXPECT_TRUE(ops.contains(op)) << op;
}

// An engine on the project folder, at level "all" so the usual gates let
// an agent through; run r1 is taken on.
struct PathAsksTest : ::testing::Test {
  AskTimeoutEnv bounded{"30"};
  Folders f;
  ProjectView view;
  // A reference into view, which artist in turn is built on, so the three must keep this order.
  runs::Agents& area = view.Area();
  Artist artist{area};
  // With a run and no token this caller gets as far as the card; the other callers in these tests
  // are refused or let through before it.
  const server::ToolCtx agent{.Run = "r1", .By = "agent"};

  // A fatal failure in here keeps the test body from running, so the tests can rely on a loaded
  // engine.
  void SetUp() override {
    view.Take("r1", "t1", false);
    engine::Project p;
    p.id = "p1";
    p.name = "Paths";
    p.fps = 25;
    p.w = 1920;
    p.h = 1080;
    p.autonomy = "all";
    // Opening on f.proj makes it the folder the gate measures paths against.
    auto e = engine::Engine::Open(std::move(p), {}, f.proj);
    ASSERT_TRUE(e) << e.error().message();
    view.proj.Eng.store(std::shared_ptr<engine::Engine>(std::move(*e)));
  }
  void TearDown() override {
    // Runs even when SetUp failed before storing the engine, hence the check.
    if (auto e = view.proj.Eng.load()) e->Close();
  }
  // Gives back the gate's verdict: true lets the op go on, false carries the refusal.
  errs::Status ask(std::string_view op, const json& args, const server::ToolCtx& ctx) {
    return AskForPaths(view.S(), op, args.get<registry::Args>(), ctx);
  }
};

TEST_F(PathAsksTest, AnAgentIsAskedOnlyForPathsOutside) {
  // Without a path argument there is nothing to judge, so the op goes on.
  EXPECT_TRUE(ask("deliver.render", json::object(), agent));
  EXPECT_TRUE(ask("deliver.render", {{"path", "renders/cut.mov"}, {"overwrite", true}}, agent));
  // The path is written outside the project, but the symlink leads back into it.
  EXPECT_TRUE(ask("interchange.export", {{"path", f.tmp / "into/cut.otio"}}, agent));
  EXPECT_TRUE(view.Steps("r1").empty());

  // Arranged first, because the call below returns only once its card has an answer.
  auto allowed = artist.Answers("allow_once");
  // The cdl folder doesn't exist; the path still resolves, to cdl beside proj, and the card shows
  // that full path.
  EXPECT_TRUE(ask("grade.cdl", {{"path", "../cdl/scene12.ccc"}}, agent));
  auto seen = allowed.get();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->run, "r1");
  EXPECT_EQ(seen->card.kind, "ask");
  EXPECT_EQ(seen->card.text, "grade.cdl writes outside the project: " +
                                 fs::canonical(f.tmp.path).string() + "/cdl/scene12.ccc");

  auto refused = artist.Answers("reject_once");
  // Written under the project, but out is a symlink, so the card names the real place in
  // elsewhere.
  auto st = ask("interchange.import", {{"path", f.proj + "/out/offline.fcpxml"}}, agent);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "the artist did not allow interchange.import");
  EXPECT_NE(errs::HintOf(st.error()), "");
  seen = refused.get();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->card.text, "interchange.import reads outside the project: " +
                                 fs::canonical(f.tmp / "elsewhere").string() + "/offline.fcpxml");
  // One card for each of the two calls outside, whether allowed or refused.
  EXPECT_EQ(view.Steps("r1").size(), 2u);
}

// A list of paths asks once, for those outside alone.
TEST_F(PathAsksTest, AListAsksForItsPathsOutside) {
  auto allowed = artist.Answers("allow_once");
  // The renders folder is inside and stays off the card; the other two are joined in the order
  // given.
  EXPECT_TRUE(ask("media.import",
                  {{"paths", {f.proj + "/renders", "/Volumes/Shoot/Day1", "../proj2"}}}, agent));
  auto seen = allowed.get();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->card.text, "media.import reads outside the project: /Volumes/Shoot/Day1, " +
                                 fs::canonical(f.tmp / "proj2").string());
  EXPECT_TRUE(ask("media.import", {{"paths", {"renders/a.mov", "renders/b.mov"}}}, agent));
  // Still the first call's card: a list wholly inside adds none.
  EXPECT_EQ(view.Steps("r1").size(), 1u);
}

TEST_F(PathAsksTest, ScriptsAndRunlessAgentsAreRefusedAndThePageGoesOn) {
  const json out = {{"path", "/Volumes/Out/master.mov"}};
  // The token decides even with a run set: a script is refused rather than asking on r1.
  auto st = ask("deliver.render", out, server::ToolCtx{.Run = "r1", .Token = "s1"});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(),
            "deliver.render writes outside the project: /Volumes/Out/master.mov; a script can't, "
            "and the artist can do it");
  st = ask("deliver.render", out, server::ToolCtx{.By = "agent"});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(),
            "deliver.render writes outside the project: /Volumes/Out/master.mov; only the agent's "
            "own turn can ask for it");
  st = ask("motion.export", out, server::ToolCtx{.By = "agent"});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(),
            "motion.export writes outside the project: /Volumes/Out/master.mov; only the agent's "
            "own turn can ask for it");
  // A script is refused for paths outside only.
  EXPECT_TRUE(ask("deliver.render", {{"path", "renders/cut.mov"}}, server::ToolCtx{.Token = "s1"}));
  // With no token, no run and another By than "agent", the gate returns before it looks at where
  // the path leads.
  EXPECT_TRUE(ask("deliver.render", out, server::ToolCtx{.By = "api"}));
  // An op outside the table is not this gate's.
  EXPECT_TRUE(ask("timeline.reframe", {{"project", "/Volumes/Other"}}, agent));
  // Refusals park no card either.
  EXPECT_TRUE(view.Steps("r1").empty());
}

TEST_F(PathAsksTest, APathHoldingANulIsRefusedFromEveryCaller) {
  // The length is given because a plain literal would end at the NUL: 15 characters, the NUL and 4
  // more make 20.
  const std::string cut("renders/cut.mov\0.mp4", 20);
  for (const server::ToolCtx& who :
       {server::ToolCtx{.By = "api"}, server::ToolCtx{.Token = "s1"}, agent}) {
    // One bad path refuses the whole list, though the first is fine. The NUL is looked for before
    // the kind of caller, so even the page is refused.
    auto st = ask("media.import", {{"paths", {"renders/a.mov", cut}}}, who);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().kind(), errs::Kind::invalid);
    EXPECT_EQ(st.error().message(), "the paths of media.import can't hold a NUL byte");
  }
  EXPECT_TRUE(view.Steps("r1").empty()) << "nobody is asked about it";
}

// A relink reaches a file by its path and a folder by its own param; both
// are judged, in the table's order.
TEST_F(PathAsksTest, ARelinkIsJudgedByItsPathAndItsFolder) {
  // A script's refusal lists the paths outside, so the judgement can be read without an artist to
  // answer.
  const server::ToolCtx script{.Token = "s1"};
  // The src argument has no row in the table and is not judged; Media/a.mov need not exist to
  // count as inside.
  EXPECT_TRUE(ask("media.relink", {{"src", "a"}, {"path", "Media/a.mov"}}, script));
  auto st =
      ask("media.relink", {{"path", "/Volumes/Shoot/a.mov"}, {"folder", "/Volumes/Shoot"}}, script);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(),
            "media.relink reads outside the project: /Volumes/Shoot/a.mov, /Volumes/Shoot; a "
            "script can't, and the artist can do it");
  // The row for path is skipped when that argument is missing; folder is judged on its own.
  st = ask("media.relink", {{"folder", "../proj2"}}, script);
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().message().find(fs::canonical(f.tmp / "proj2").string()), std::string::npos);
}

}  // namespace
}  // namespace tulvo::projects
