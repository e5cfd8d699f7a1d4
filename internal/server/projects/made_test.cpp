// The record of what agents made: one item per kind and id, written as the
// project's other records are, and noted only for agent runs.
#include "internal/server/projects/made.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>

#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/projects/asking.h"

namespace tulvo::projects {
namespace {

namespace fs = std::filesystem;

using server::testing::HostFixture;
using server::testing::slurp;

struct Made : HostFixture {
  std::shared_ptr<server::Proj> p;
  void SetUp() override {
    HostFixture::SetUp();
    p = open("demo", "p1", "Demo");
    ASSERT_TRUE(p);
  }
  std::string dir() const { return p->Where; }
};

TEST_F(Made, EachThingIsNotedOnceInTheSavedLayout) {
  // Of these five calls two leave an item. The second repeats a kind and id, so run2 and its name
  // are dropped; the third has the same id but another kind; the last two lack a run or an id.
  NoteMade(p->View, "run1", "media", "gen1", "gen1.png");
  NoteMade(p->View, "run2", "media", "gen1", "again.png");
  NoteMade(p->View, "run1", "motion", "gen1", "gen1");
  NoteMade(p->View, "", "media", "gen2", "by the artist");
  NoteMade(p->View, "run1", "media", "", "no id");

  const std::string text = slurp(MadePath(dir()));
  // The time differs on each run, so it is matched by shape. Both Z and a numeric offset pass,
  // whatever zone the test runs in.
  const std::string time = R"re("\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d)")re";
  const std::regex laid(R"re(\{
 "items": \[
  \{
   "kind": "media",
   "id": "gen1",
   "name": "gen1.png",
   "run": "run1",
   "time": )re" + time + R"re(
  \},
  \{
   "kind": "motion",
   "id": "gen1",
   "name": "gen1",
   "run": "run1",
   "time": )re" + time + R"re(
  \}
 \]
\})re");
  // regex_match needs the whole text to fit, so the indentation and the order of the keys are
  // checked as well.
  EXPECT_TRUE(std::regex_match(text, laid)) << text;
  struct stat st {};
  ASSERT_EQ(::stat(MadePath(dir()).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(ReadMade(dir()).items.size(), 2u);
}

TEST_F(Made, ADamagedRecordIsKeptAsideAndANewOneStarts) {
  fs::create_directories(AgentDir(dir()));
  // The JSON is cut off in the middle of its list, so it can't be parsed.
  std::ofstream(MadePath(dir())) << "{\"items\": [";
  EXPECT_TRUE(ReadMade(dir()).items.empty());
  // The read above has already moved the damaged file aside, so this note begins a new record.
  NoteMade(p->View, "run1", "media", "gen1", "gen1.png");
  const MadeRecord now = ReadMade(dir());
  ASSERT_EQ(now.items.size(), 1u);
  EXPECT_EQ(now.items[0].id, "gen1");
  // The damaged text is kept word for word, and writing the new record didn't touch it.
  EXPECT_EQ(slurp(MadePath(dir()) + ".unreadable"), "{\"items\": [");
}

TEST(MadeBy, OnlyAgentRunsAndTheirScriptsCount) {
  // The lookup is shared by the whole process, so it is saved here and put back at the end.
  ScriptLookup was = LiveScripts();
  LiveScripts() = [](std::string_view token) -> std::optional<LiveScript> {
    if (token == "agent-script") return LiveScript{.Run = "run7"};
    if (token == "own-script") return LiveScript{};
    return std::nullopt;
  };
  struct Case {
    server::ToolCtx ctx;
    std::string run;
  };
  // The first case has both a run and a token, and its own run1 wins over the script's run7. The
  // others cover a script with a run, a live script without one, an unknown token and no token.
  const Case cases[] = {
      {{.Run = "run1", .Token = "agent-script"}, "run1"},
      {{.Token = "agent-script"}, "run7"},
      {{.Token = "own-script"}, ""},
      {{.Token = "gone"}, ""},
      {{.By = "api"}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(AgentRunOf(c.ctx), c.run) << c.ctx.Token;
  LiveScripts() = was;
}

}  // namespace
}  // namespace tulvo::projects
