/*
 * Tests how the language is chosen from preferred lists, locale variables and the stored file, and
 * how translate follows it. The environment and the current language belong to the whole process,
 * so what one test sets is still there for the next.
 */
#include "shell/app/language.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "internal/testdir/testdir.h"

namespace tulvo::shell {
namespace {

TEST(Language, PreferredListsChooseTheirLanguage) {
  struct Case {
    std::vector<std::string> preferred;
    std::string want;
  };
  const Case cases[] = {
      {{}, "en-US"},
      {{"en-AU"}, "en-GB"},
      {{"en_uk"}, "en-GB"},
      {{"en-Latn-IN"}, "en-GB"},  // the script subtag is passed over
      {{"en-419"}, "en-US"},
      {{"en-Latn"}, "en-US"},
      {{"pt-PT"}, "pt-BR"},
      {{"in"}, "id"},
      {{"tl-PH"}, "fil"},
      {{"JA-jp"}, "ja"},
      {{"de-DE", "fr", "ko-KR"}, "ko"},  // the first that decides
      {{"de-DE", "zh-Hans"}, "en-US"},
  };
  for (const auto& c : cases) EXPECT_EQ(language_for(c.preferred), c.want) << testing::PrintToString(c.preferred);
}

TEST(Language, MapsOnlyTheNineTagsTrimmed) {
  EXPECT_EQ(map_language(" \tpt-BR\n"), "pt-BR");
  EXPECT_EQ(map_language("\xE3\x80\x80ja\xC2\xA0"), "ja");  // ideographic space, NBSP
  // Tags are compared by exact case, and a bare language is not a tag.
  EXPECT_EQ(map_language("PT-BR"), std::nullopt);
  EXPECT_EQ(map_language("en"), std::nullopt);
  EXPECT_EQ(map_language(""), std::nullopt);
}

TEST(Language, SystemLanguagesReadTheLocaleVariablesInOrder) {
  // Four effects in one setup: C names no language, the empty LC_ALL is skipped, codeset and
  // modifier are cut from ja_JP, and LANG's pt-BR is dropped as a repeat.
  setenv("LANGUAGE", "pt_BR:C:en_GB.UTF-8", 1);
  setenv("LC_ALL", "", 1);
  setenv("LC_MESSAGES", "ja_JP.UTF-8@cjk", 1);
  setenv("LANG", "pt_BR.UTF-8", 1);
  EXPECT_EQ(system_languages(), (std::vector<std::string>{"pt-BR", "en-GB", "ja-JP"}));
  unsetenv("LANGUAGE");
  unsetenv("LC_MESSAGES");
  setenv("LANG", "C.UTF-8", 1);
  EXPECT_TRUE(system_languages().empty());
}

TEST(Language, TheFileDecidesElseTheSystemAndTextsFollow) {
  testdir::TempDir dir{"language"};
  unsetenv("LANGUAGE");
  unsetenv("LC_MESSAGES");
  setenv("LANG", "vi_VN.UTF-8", 1);
  // There is no language.txt yet, so LANG decides.
  ui_language(dir.path);
  EXPECT_EQ(current_language(), "vi");
  std::ofstream(dir.path + "/language.txt") << "  en-GB \n";
  ui_language(dir.path);
  EXPECT_EQ(current_language(), "en-GB");
  EXPECT_EQ(translate("Minimize"), "Minimise");
  EXPECT_EQ(translate("Zoom"), "Zoom");
  // An unsupported word in the file counts like no file: the system's vi returns.
  std::ofstream(dir.path + "/language.txt") << "klingon";
  ui_language(dir.path);
  EXPECT_EQ(current_language(), "vi");
  EXPECT_EQ(translate("rendering {pct}%"), "đang render {pct}%");
  EXPECT_EQ(translate("Not a key"), "Not a key");
  EXPECT_TRUE(store_language("ja"));
  EXPECT_FALSE(store_language("ja"));
  EXPECT_EQ(translate("Open Recent"), "最近使ったプロジェクト");
  // Also leaves the shared language at en-US for whatever runs next.
  EXPECT_TRUE(store_language("en-US"));
  EXPECT_EQ(translate("Open Recent"), "Open Recent");
}

}  // namespace
}  // namespace tulvo::shell
