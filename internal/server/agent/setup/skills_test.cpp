/*
 * Tests the skill list and the reading of single skills on folders written afresh for each test.
 * The fixture sets the host's agent script path, from which the built-in skills folder follows,
 * and passes plug-in folders by hand. The last test reads the skills in the source tree instead.
 */
#include "internal/server/agent/setup/skills.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "internal/server/agent/setup/setup_fixture_test.h"

namespace tulvo::setup {
namespace {

using nlohmann::json;

// The built-in agent's skills beside its script, and two plug-in skills.
struct Skills : testing::Setup {
  std::string builtin, plugins;
  void SetUp() override {
    Setup::SetUp();
    h.AgentScript = tmp / "agent/dist/index.js";
    builtin = tmp / "agent/dist/plugin/skills";
    plugins = tmp / "plugins";
    // The spaces around the description are there to show that the about line is trimmed, and the
    // "---" line to show that the description need not come first.
    write(builtin + "/pacing/SKILL.md",
          "---\nname: pacing\ndescription:  Cut to the beat \n---\nBody.\n");
    // The capital in the folder name matters to the sort order and to the exact match, which
    // compares with a lowered query.
    write(builtin + "/Colour/SKILL.md", "description: Grade Warm\n");
    write(builtin + "/titles/SKILL.md", "# Titles\n  description: indented, not the line\n");
    // A folder counts as a skill even when it is empty, while the plain file beside it does not.
    std::filesystem::create_directories(builtin + "/empty");  // no SKILL.md
    write(builtin + "/notes.txt", "a plain file is no skill");
    // Shares its name with a built-in skill, so it can show which of the two is used.
    write(plugins + "/titles/SKILL.md", "description: From the plug-in\nThe plug-in's text.\n");
    write(plugins + "/captions/SKILL.md", "description: Burned-in captions\n");
  }
  // Returns only the Result part. An error is recorded as a failure and gives a null value, so the
  // comparison that follows fails instead of reading a missing result.
  json ask(std::string_view q, const std::vector<std::string>& loaded = {}) {
    auto out = InspectSkills(project(), q, loaded);
    EXPECT_TRUE(out) << out.error().message();
    return out ? out->Result : json();
  }
  static json listed(std::initializer_list<std::pair<const char*, const char*>> rows) {
    json list = json::array();
    for (auto [skill, about] : rows) list.push_back({{"skill", skill}, {"about", about}});
    return {{"skills", list}};
  }
};

TEST_F(Skills, TheBuiltInSkillsAreBesideTheAgentScript) {
  EXPECT_EQ(skillsDir(project()), builtin);
  // The path is cleared on the host after the project was opened, and skillsDir sees it because it
  // reads the host at each call.
  h.AgentScript.clear();
  EXPECT_EQ(skillsDir(project()), "");
  EXPECT_EQ(ask(""), listed({})) << "no script, no built-in skills";
}

TEST_F(Skills, TheListIsInByteOrderWithEachAboutLine) {
  auto out = InspectSkills(project(), "", {});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->Note, "inspect what=skills q=<name> reads one");
  // "Colour" leads because a capital C sorts before every small letter. "titles" has no about,
  // since its description line is indented.
  EXPECT_EQ(out->Result, listed({{"Colour", "Grade Warm"},
                                 {"empty", ""},
                                 {"pacing", "Cut to the beat"},
                                 {"titles", ""}}));
  // One folder is given without and one with a final slash; both must yield their plain folder
  // name.
  EXPECT_EQ(ask("", {plugins + "/titles", plugins + "/captions/"}),
            listed({{"Colour", "Grade Warm"},
                    {"captions", "Burned-in captions"},
                    {"empty", ""},
                    {"pacing", "Cut to the beat"},
                    {"titles", "From the plug-in"}}))
      << "a plug-in replaces the built-in skill of its name";
}

TEST_F(Skills, AQueryReadsOneSkillByItsExactNameElseFilters) {
  // The query is trimmed and lowered to "pacing" before the lookup. The text comes back without
  // the file's final line feed.
  auto one = InspectSkills(project(), "  PACING ", {});
  ASSERT_TRUE(one);
  EXPECT_EQ(one->Result,
            (json{{"skill", "pacing"},
                  {"text", "---\nname: pacing\ndescription:  Cut to the beat \n---\nBody."}}));
  EXPECT_EQ(one->Note, "");
  EXPECT_EQ(
      ask("titles", {plugins + "/titles"}),
      (json{{"skill", "titles"}, {"text", "description: From the plug-in\nThe plug-in's text."}}));

  EXPECT_EQ(ask("colour"), listed({{"Colour", "Grade Warm"}}))
      << "a folder named in capitals is found only by the filter";
  EXPECT_EQ(ask("warm"), listed({{"Colour", "Grade Warm"}})) << "the about line is searched";
  EXPECT_EQ(ask("r grade"), listed({{"Colour", "Grade Warm"}}))
      << "name and about joined by a space";
  // A query that matches nothing is answered with an empty list, not an error.
  EXPECT_EQ(ask("nothing like it"), listed({}));
}

// The skills that ship in agent/plugin beside the built-in agent script.
TEST_F(Skills, EveryShippedSkillSaysWhatItIsFor) {
  // Only the folder of this path is used, so the skills are read from agent/plugin/skills in the
  // source tree.
  h.AgentScript = TULVO_SOURCE_DIR "/agent/agent.mjs";
  json list = ask("")["skills"];
  ASSERT_GE(list.size(), 3u) << list;
  for (const json& skill : list) EXPECT_NE(skill["about"], "") << skill;
  // The query must be an exact skill name here, as only that answer has a "text" member.
  EXPECT_NE(ask("motion-graphics")["text"].get<std::string>().find("## Match a structure"),
            std::string::npos)
      << "the section the reference notes send the agent to";
}

}  // namespace
}  // namespace tulvo::setup
