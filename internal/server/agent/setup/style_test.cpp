/*
 * Tests the style files and the prompt settings on a real host, once through the open project's
 * view and once through the view without a project. The tests write STYLE.md by hand or through
 * AddStyle and compare exact texts, since line feeds and empty lines are part of what is promised.
 * The settings are checked here too, because they carry the same two texts.
 */
#include "internal/server/agent/setup/style.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include <fmt/format.h>

#include "internal/server/agent/setup/settings.h"
#include "internal/server/agent/setup/setup_fixture_test.h"
#include "internal/server/host/mode.h"

namespace tulvo::setup {
namespace {

using nlohmann::json;
using testing::Setup;

// Built apart from the function in style.cpp, which is local to that file; the two must print the
// same form.
std::string today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return fmt::format("{:04}-{:02}-{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// Sets only the question text, the one member AddStyle reads.
runs::Question question(std::string text) {
  runs::Question q;
  q.question = std::move(text);
  return q;
}

TEST_F(Setup, StylePathsNameTheProjectsFileOnlyWhileItIsOpen) {
  EXPECT_EQ(StylePaths(project()).artist, artistFile());
  EXPECT_EQ(StylePaths(project()).project, projectFile());
  // The artist's file belongs to the data folder, so it has a path with no project open.
  EXPECT_EQ(StylePaths(none()).artist, artistFile());
  EXPECT_EQ(StylePaths(none()).project, "");
}

TEST_F(Setup, TheStyleSectionAndNotesReadBothFiles) {
  const json note =
      "The artist's taste, in their words: follow it unless the brief says otherwise. The "
      "project's notes win over theirs.";
  EXPECT_EQ(StyleNote(project()), "") << "both files missing";
  EXPECT_EQ(StyleNotes(project()), (json{{"yours", ""}, {"project", ""}, {"note", note}}));

  write(projectFile(), "\n  Warm grades.\n\n");
  // With only the project's file present the section has no part for the artist, and the text
  // stands trimmed under its heading.
  EXPECT_EQ(StyleNote(project()),
            "STYLE.md, the artist's taste in their words. It decides how you work and how you "
            "answer, length and format included, unless the brief says otherwise:\n\nThis "
            "project's notes (they win):\nWarm grades.");
  write(artistFile(), "Short cuts.\n");
  EXPECT_EQ(StyleNotes(project()),
            (json{{"yours", "Short cuts."}, {"project", "Warm grades."}, {"note", note}}));
  EXPECT_EQ(StyleNotes(none()), (json{{"yours", "Short cuts."}, {"project", ""}, {"note", note}}));
}

TEST_F(Setup, AnsweredStyleQuestionsStartTheFileThenFollowAnEmptyLine) {
  const std::string date = today();
  // One question loses its "?" and its answer the "(Recommended)", one has neither to lose, and
  // the one with an empty answer is left out.
  AddStyle(project(), {question("Pace?"), question("Music"), question("Skipped?")},
           {{"Pace?", "Fast (Recommended)"}, {"Music", "Sparse"}, {"Skipped?", ""}});
  // The opening ends in a line feed and the first entry starts with one, which makes the empty
  // line between them. Entries of one call follow each other without a gap.
  EXPECT_EQ(read(projectFile()), std::string(kStyleOpening) + "\n- Pace: Fast (" + date +
                                     ")\n- Music: Sparse (" + date + ")\n");
  // The file now has text and ends in a line feed, so this call adds neither the opening nor an
  // extra line feed, only its own entry after an empty line.
  AddStyle(project(), {question("Titles??")}, {{"Titles??", "Bold (Recommended) (Recommended)"}});
  EXPECT_EQ(read(projectFile()), std::string(kStyleOpening) + "\n- Pace: Fast (" + date +
                                     ")\n- Music: Sparse (" + date + ")\n\n- Titles?: Bold " +
                                     "(Recommended) (" + date + ")\n")
      << "one ? and one (Recommended) go";
}

TEST_F(Setup, AddStyleKeepsNothingWithoutAnAnswerOrAProject) {
  // An empty answer and, in the next call, no answer at all are treated alike.
  AddStyle(project(), {question("Pace?")}, {{"Pace?", ""}});
  AddStyle(project(), {question("Pace?")}, {});
  EXPECT_FALSE(std::filesystem::exists(projectFile())) << "no answer, no file";
  // Without a project the answer is dropped; it must not land in the artist's file instead.
  AddStyle(none(), {question("Pace?")}, {{"Pace?", "Fast"}});
  EXPECT_FALSE(std::filesystem::exists(h.App + "/STYLE.md"));

  write(projectFile(), "Mine, by hand");
  AddStyle(project(), {question("Pace?")}, {{"Pace?", "Slow"}});
  // Two line feeds follow the old text: one ends the unfinished line, the other is the entry's own
  // and makes the empty line.
  EXPECT_EQ(read(projectFile()), "Mine, by hand\n\n- Pace: Slow (" + today() + ")\n")
      << "a file without a final line feed still gets its empty line";

  std::filesystem::remove(projectFile());
  // A folder at the path can be neither read nor appended to, and the call must still return
  // normally.
  std::filesystem::create_directories(projectFile());
  AddStyle(project(), {question("Pace?")}, {{"Pace?", "Slow"}});  // a folder: not kept, no fault
}

TEST_F(Setup, AgentSettingsGoWithEveryPrompt) {
  runs::Run run;
  run.id = "r3-101500";
  run.plan = true;
  write(artistFile(), "Short cuts.\n");
  // Without an engine ask_me falls back to "unsure" and the project's style is empty, while the
  // artist's text is still sent.
  EXPECT_EQ(AgentSettings(none(), run),
            (json{{"ask_me", "unsure"},
                  {"plan", true},
                  {"mode", server::Mode(none())},
                  {"turn", "r3-101500"},
                  {"style", {{"user", "Short cuts."}, {"project", ""}}}}));

  ASSERT_TRUE(server::SetMode(project(), "pro"));
  write(projectFile(), "Warm.");
  run.plan = false;
  json got = AgentSettings(project(), run);
  EXPECT_EQ(got["ask_me"], "unsure") << "an unset ask_me is unsure";
  EXPECT_EQ(got["mode"], "pro");
  EXPECT_EQ(got["plan"], false);
  EXPECT_EQ(got["style"], (json{{"user", "Short cuts."}, {"project", "Warm."}}));
  ASSERT_TRUE(server::SetMode(project(), "lite"));
  // Changed on the running engine, and the next call sees it without the project being opened
  // again.
  p->Eng.load()->SetHarness("never", "");
  got = AgentSettings(project(), run);
  EXPECT_EQ(got["mode"], "lite");
  EXPECT_EQ(got["ask_me"], "never");
}

}  // namespace
}  // namespace tulvo::setup
