/*
 * Checks the declared machines through their moves, through the helpers that classify a status
 * word, and through the registry that lists them. The move tests capture stderr, since an
 * undeclared move shows itself there as well as in the returned false. The tables include words
 * that belong to no state, to fix the answer for those too.
 */
#include "internal/server/core/lifecycles.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tulvo::core {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

TEST(RenderLife, FirstStatusAndUndeclaredMoves) {
  std::string status;
  testing::internal::CaptureStderr();
  // An empty status may take its first word without a complaint.
  EXPECT_TRUE(RenderLife().Move(status, "queued"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(status, "queued");

  status = "done";
  // Reading the captured text ended the first capture, so each step starts its own.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(RenderLife().Move(status, "running"));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              MatchesRegex("[0-9/]+ [0-9:]+ lifecycle render: no move from \"done\" to "
                           "\"running\"\n"));
  // Move reports the undeclared step but still writes the new word; false does not mean that the
  // status was left alone.
  EXPECT_EQ(status, "running");

  testing::internal::CaptureStderr();
  // Staying in a declared state is fine, while an unknown word fails even against itself. The
  // pattern below matches a single line, so this first call must have logged nothing.
  EXPECT_TRUE(RenderLife().Check("done", "done"));
  EXPECT_FALSE(RenderLife().Check("finished", "finished"));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              MatchesRegex("[0-9/]+ [0-9:]+ lifecycle render: no move from \"finished\" to "
                           "\"finished\"\n"));
}

TEST(StatusOperations, AnswerForEveryWord) {
  struct Job {
    std::string s;
    bool active, rendering, final;
  };
  // Paused and the empty word are the rows where active and final are both false, so neither can
  // be worked out from the other.
  for (const Job& c : std::vector<Job>{{"queued", true, false, false},
                                       {"running", true, true, false},
                                       {"checking", true, true, false},
                                       {"paused", false, false, false},
                                       {"done", false, false, true},
                                       {"failed", false, false, true},
                                       {"cancelled", false, false, true},
                                       {"", false, false, false}}) {
    EXPECT_EQ(JobActive(c.s), c.active) << c.s;
    EXPECT_EQ(Rendering(c.s), c.rendering) << c.s;
    EXPECT_EQ(RenderLife().Final(c.s), c.final) << c.s;
  }
  struct Import {
    std::string s;
    bool active, final;
  };
  // The last row uses a render job's word, which the import machine doesn't have.
  for (const Import& c : std::vector<Import>{{"queued", true, false},
                                             {"working", true, false},
                                             {"done", false, true},
                                             {"failed", false, true},
                                             {"skipped", false, true},
                                             {"running", false, false}}) {
    EXPECT_EQ(ImportActive(c.s), c.active) << c.s;
    EXPECT_EQ(ImportFinal(c.s), c.final) << c.s;
  }
  EXPECT_TRUE(ScriptActive("running"));
  EXPECT_FALSE(ScriptActive("done"));
  EXPECT_FALSE(ScriptActive("queued"));
}

TEST(UpdateLife, NoStateIsFinal) {
  const lifecycle::Machine& m = UpdateLife();
  // Walks the machine's own list, so a state added later without onward moves fails here.
  for (const std::string& s : m.States()) EXPECT_FALSE(m.Final(s)) << s;
  EXPECT_FALSE(m.Active("off"));
  EXPECT_FALSE(m.Active("idle"));
  EXPECT_TRUE(m.Active("checking"));
  EXPECT_TRUE(m.Active("downloading"));
  // The shell's first report may already be a finished download.
  EXPECT_TRUE(m.Can("off", "ready"));
}

TEST(DeclareLifecycles, PublishesEachMachineOnce) {
  DeclareLifecycles();
  // The second call finds the statics already built and must add no second entry to the registry.
  DeclareLifecycles();
  std::vector<std::string> core;
  // Other machines may be registered too, so only the four names are kept.
  for (const lifecycle::Info& i : lifecycle::All())
    if (i.name == "render" || i.name == "import" || i.name == "script" || i.name == "update")
      core.push_back(i.name + " " + i.field + " " + std::to_string(i.states.size()));
  // The order is by name, not by declaration, and the number counts the states: import has queued,
  // working, done, failed and skipped, hence 5.
  EXPECT_THAT(
      core, ElementsAre("import status 5", "render status 7", "script status 3", "update state 6"));
}

}  // namespace
}  // namespace tulvo::core
