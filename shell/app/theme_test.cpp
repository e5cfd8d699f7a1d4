/*
 * Pins down which theme pairs are accepted and how theme.json is written and read back. The file
 * test runs in order in one temporary folder: no file, a round trip, hand-written contents, then a
 * folder that does not exist.
 */
#include "shell/app/theme.h"

#include <gtest/gtest.h>

#include <fstream>

#include "internal/testdir/testdir.h"

namespace tulvo::shell {
namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Theme, OnlyTheNamedPairsAreThemes) {
  EXPECT_EQ(check_theme("system", "light"), (ThemePair{"system", "light"}));
  // Each pair has one wrong half: "system" cannot be shown, and case, emptiness and a leading
  // space all count.
  for (auto [theme, shown] : {std::pair{"dark", "system"}, {"Dark", "dark"}, {"", "dark"}, {"light", " light"}})
    EXPECT_EQ(check_theme(theme, shown), std::nullopt) << theme << "/" << shown;
}

TEST(Theme, TheFileKeepsThePairAndReadsBackOnlyAValidOne) {
  testdir::TempDir dir{"theme"};
  EXPECT_EQ(read_theme(dir.path), ThemePair{}) << "no file";
  ASSERT_TRUE(write_theme(dir.path, {"system", "light"}));
  EXPECT_EQ(readAll(dir / "theme.json"), R"({"shown":"light","theme":"system"})");
  // The rename must have used up the temporary file.
  EXPECT_FALSE(std::filesystem::exists(dir / "theme.json.tmp"));
  EXPECT_EQ(read_theme(dir.path), (ThemePair{"system", "light"}));
  const std::pair<const char*, ThemePair> cases[] = {
      {R"({"theme":"light"})", {}},
      {R"({"theme":"light","shown":"dark","extra":1})", {"light", "dark"}},
      {R"({"theme":"light","shown":true})", {}},
      {R"(["light","light"])", {}},
      {"not json", {}},
  };
  for (const auto& [text, want] : cases) {
    // The unnamed stream closes at the end of this statement, so the text is on disk before
    // read_theme opens it.
    std::ofstream(dir / "theme.json") << text;
    EXPECT_EQ(read_theme(dir.path), want) << text;
  }
  // The temporary file cannot be created in a missing folder, so the failure comes back as false.
  EXPECT_FALSE(write_theme(dir / "missing", {"dark", "dark"}));
}

}  // namespace
}  // namespace tulvo::shell
