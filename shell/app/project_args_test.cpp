/*
 * Checks the functions that read project arguments and escape text, mostly with tables of inputs
 * and expected results. Failure messages in the table loops carry an input to tell the cases
 * apart. No real file is needed, since a set of paths stands in for the disk.
 */
#include "shell/app/project_args.h"

#include <gtest/gtest.h>

#include <set>

namespace tulvo::shell {
namespace {

TEST(LinkPath, DecodesThePathPartOfTheQuery) {
  struct Case {
    std::string link;
    std::optional<std::string> path;
  };
  // In the first case the part "x=1" is passed over, then %3a, %5C and %2f decode in either case
  // of hex digit and "+" becomes a space. "paths=/a" does not match, as its fifth character is "s"
  // and not "=".
  for (const auto& c : std::vector<Case>{
           {"tulvoeditor://open?x=1&path=C%3a%5CFilms+One%2fcut", "C:\\Films One/cut"},
           {"tulvoeditor://anything/here?path=/a/b&path=/c", "/a/b"},
           {"tulvoeditor://open?path=", ""},
           {"tulvoeditor://open?paths=/a&path=/b", "/b"},
           // A "%" without two hex digits after it stays as it is.
           {"tulvoeditor://open?path=100%&x", "100%"},
           {"tulvoeditor://open?path=%4", "%4"},
           {"tulvoeditor://open?path=%zz%41", "%zzA"},
           {"tulvoeditor://open?path=a?b", "a?b"},
           {"tulvoeditor://open/path=/a", std::nullopt},
           {"tulvoeditor://open?x=1&pat=/a", std::nullopt},
           {"tulvoeditor://open?", std::nullopt},
       })
    EXPECT_EQ(link_path(c.link), c.path) << c.link;
}

TEST(LossyUtf8, ReplacesEachBadSequenceOnce) {
  struct Case {
    std::string bytes, text;
  };
  // Some literals are split after a hex escape because a following letter such as "b" would be
  // read as one more hex digit. The surrogate gives three replacements: A0 may not follow ED, so
  // ED is replaced alone, and then A0 and 80 are each a stray byte.
  for (const auto& c : std::vector<Case>{
           {"caf\xC3\xA9", "caf\xC3\xA9"},
           {"a\xFF" "b", "a\uFFFD" "b"},
           // A cut-short sequence is one replacement, the byte after it kept.
           {"\xE2\x82" "x", "\uFFFD" "x"},
           {"\xF0\x9F\x98", "\uFFFD"},
           {"\xC0\xAF", "\uFFFD\uFFFD"},        // overlong
           {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // a surrogate
           {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
           {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
       })
    EXPECT_EQ(lossy_utf8(c.bytes), c.text) << c.bytes;
  // Shows that the repair comes after the percent-decoding: FF can start no sequence, and C3 lacks
  // its second byte.
  EXPECT_EQ(link_path("tulvoeditor://open?path=%2Fx%FF%C3"), "/x\uFFFD\uFFFD");
}

TEST(OneLine, ShowsAPathAsItReadsOnOneLine) {
  struct Case {
    std::string text, shown;
  };
  // Ordinary text, accented and Japanese letters included, must come through unchanged. An escape
  // byte turns into visible text, so the "[2J" after it is just characters.
  for (const auto& c : std::vector<Case>{
           {"/home/ana/Trip", "/home/ana/Trip"},
           {"/home/ana/caf\xC3\xA9 \xE6\x97\xA5", "/home/ana/caf\xC3\xA9 \xE6\x97\xA5"},
           {"/tmp/x\n/home/ana/Trip", "/tmp/x\\n/home/ana/Trip"},
           {"/a\r\tb\x1b[2J\x7f", "/a\\r\\tb\\x1b[2J\\x7f"},
           // A right-to-left override would show "/tmp/evil/pirT" as "/tmp/evil/Trip".
           {"/tmp/evil/\xE2\x80\xAEpirT", "/tmp/evil/\\u202epirT"},
           {"/a\xE2\x81\xA6" "b\xE2\x80\x8F\xE2\x80\xA8\xC2\x85", "/a\\u2066b\\u200f\\u2028\\u0085"},
           {"C:\\n", "C:\\\\n"},  // a backslash itself, so no escape is made up
           {"/x\xFF", "/x\uFFFD"},
       })
    EXPECT_EQ(one_line(c.text), c.shown) << c.text;
}

TEST(DesktopExec, BareUnlessTheProgramNeedsQuoting) {
  EXPECT_EQ(desktop_exec("/opt/tulvo-editor_1.2/tulvo-editor"),
            "/opt/tulvo-editor_1.2/tulvo-editor");
  EXPECT_EQ(desktop_exec("/home/ana/My Apps/tulvo-editor"), "\"/home/ana/My Apps/tulvo-editor\"");
  // The quote, backtick and dollar each gain two backslashes, while "%" is doubled, since a single
  // one starts a field code in an Exec line.
  EXPECT_EQ(desktop_exec("/a\"b`c$d%e"), "\"/a\\\\\"b\\\\`c\\\\$d%%e\"");
  // One backslash in the program's path becomes four in the entry.
  EXPECT_EQ(desktop_exec("/a\\b"), "\"/a\\\\\\\\b\"");
}

TEST(FirstProject, TakesTheFirstArgumentThatNamesOne) {
  // The set holds the paths of the inner files, because first_project() adds "/project.tulvo" to
  // an argument before it asks. That is how "/films/Two.TULVO" is found as a folder although its
  // ending does not count.
  std::set<std::string> there = {"/films/one/project.tulvo", "/films/Two.TULVO/project.tulvo"};
  auto exists = [&](const std::string& p) { return there.count(p) > 0; };
  struct Case {
    std::vector<std::string> args;
    std::optional<NamedProject> project;
  };
  // ".tulvo" alone is six characters, just enough for the length test. The link with "path=/x"
  // wins over the folder after it although "/x" is not in the set, since a link's path is not
  // checked here.
  for (const auto& c : std::vector<Case>{
           {{"prog"}, std::nullopt},
           {{"prog", "/films/one"}, NamedProject{"/films/one", false}},
           {{"prog", "/films/a.tulvo", "/films/one"}, NamedProject{"/films/a.tulvo", false}},
           {{"prog", ".tulvo"}, NamedProject{".tulvo", false}},
           // Capitals make no project file; the folder test still runs.
           {{"prog", "/films/b.TULVO"}, std::nullopt},
           {{"prog", "/films/Two.TULVO"}, NamedProject{"/films/Two.TULVO", false}},
           // A link without a path is skipped, not tried as a folder.
           {{"prog", "tulvoeditor://open", "/films/one"}, NamedProject{"/films/one", false}},
           {{"prog", "tulvoeditor://?path=/x", "/films/one"}, NamedProject{"/x", true}},
           {{"prog", "tulvoeditor://", "/films/one"}, NamedProject{"/films/one", false}},
           {{"prog", "/films/none", "/films/two.tulvo"}, NamedProject{"/films/two.tulvo", false}},
           // The program itself is never an argument.
           {{"/films/a.tulvo"}, std::nullopt},
       }) {
    auto got = first_project(c.args, exists);
    // Must be an ASSERT: it ends the test on a mismatch, so c.project is never read below when it
    // is empty.
    ASSERT_EQ(got.has_value(), c.project.has_value()) << c.args.back();
    if (got) {
      EXPECT_EQ(got->path, c.project->path) << c.args.back();
      EXPECT_EQ(got->fromLink, c.project->fromLink) << c.args.back();
    }
  }
}

}  // namespace
}  // namespace tulvo::shell
