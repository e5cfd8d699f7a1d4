/*
 * Checks SignInPages against a table of lines and the addresses expected from each, covering query
 * strings, both kinds of quotes, angle brackets, tabs, plain http and a scheme with nothing after
 * it.
 */
#include "internal/server/agent/setup/sign_in_page.h"

#include <gtest/gtest.h>

namespace tulvo::setup {
namespace {

TEST(SignInPages, AreTheHttpsRunsUpToASpaceQuoteOrBracket) {
  struct Case {
    const char* line;
    std::vector<std::string> pages;
  } cases[] = {
      {"Open https://claude.test/oauth?code=1&x=y to sign in",
       {"https://claude.test/oauth?code=1&x=y"}},
      {R"(url: "https://a.test/1" or 'https://b.test/2')",
       {"https://a.test/1", "https://b.test/2"}},
      {"<https://c.test/p>", {"https://c.test/p"}},
      {"http://plain.test/ is not one", {}},
      {"https://", {}},
      {"end\thttps://d.test/q\tmore", {"https://d.test/q"}},
  };
  // The line is printed with a failure, to tell which row of the table broke.
  for (const auto& c : cases) EXPECT_EQ(SignInPages(c.line), c.pages) << c.line;
}

}  // namespace
}  // namespace tulvo::setup
