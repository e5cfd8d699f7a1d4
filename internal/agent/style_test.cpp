/*
 * Pins the exact wording of the style section and the cases in which ReadText gives empty text.
 * The section is compared in full, so any change to a label or to the opening sentence must be
 * made here as well.
 */
#include "internal/agent/style.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "internal/testdir/testdir.h"

namespace tulvo::agent {
namespace {

constexpr const char* kOpening =
    "STYLE.md, the artist's taste in their words. It decides how you work and how you answer, "
    "length and format included, unless the brief says otherwise:\n\n";

TEST(StyleNote, LabelsEachNonEmptyPartInOrder) {
  struct Case {
    const char* artist;
    const char* project;
    std::string want;
  } cases[] = {
      {"", "", ""},
      {"Short cuts.", "", std::string(kOpening) + "The artist's own notes:\nShort cuts."},
      {"", "Warm.", std::string(kOpening) + "This project's notes (they win):\nWarm."},
      {"Short cuts.", "Warm.\nNo music.",
       std::string(kOpening) +
           "The artist's own notes:\nShort cuts.\n\nThis project's notes (they win):\nWarm.\nNo "
           "music."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StyleNote(c.artist, c.project), c.want) << c.artist << " | " << c.project;
}

TEST(ReadText, TrimsAndReadsWhatCantBeReadAsEmpty) {
  testdir::TempDir tmp("style");
  // Only the outer white space goes; the line break between the two lines of text must survive.
  std::ofstream(tmp / "STYLE.md") << "\n\n  # Style\nWarm.  \n\t\n";
  EXPECT_EQ(ReadText(tmp / "STYLE.md"), "# Style\nWarm.");
  EXPECT_EQ(ReadText(tmp / "missing.md"), "");
  EXPECT_EQ(ReadText(""), "");
  EXPECT_EQ(ReadText(tmp.path), "") << "a folder";
  // Nothing ever writes to this pipe, so a plain blocking open for reading would wait for good and
  // the test would never end.
  ASSERT_EQ(::mkfifo((tmp / "pipe.md").c_str(), 0644), 0);
  EXPECT_EQ(ReadText(tmp / "pipe.md"), "") << "a pipe in the file's place does not hang";
}

}  // namespace
}  // namespace tulvo::agent
