/*
 * Feeds made-up font lists to agentFonts, so the results don't depend on the fonts of the machine
 * running the tests. One test covers paging, the other grouping, order and the query.
 */
#include "internal/server/agent/tools/agent_fonts.h"

#include <gtest/gtest.h>

#include "internal/engine/model/vocab.h"

namespace tulvo::tools {
namespace {

using nlohmann::json;

text::FoundFont font(std::string id, std::string family, std::string style,
                     bool inProject = false) {
  // Initializers run in the order written, so name reads family before the next one moves it away.
  return {.id = std::move(id),
          .name = "n-" + family,
          .family = std::move(family),
          .style = std::move(style),
          .in_project = inProject};
}

TEST(AgentFonts, FamiliesInPagesOfFortyProjectFontsFirst) {
  std::vector<text::FoundFont> found;
  for (int i = 0; i < 95; ++i)
    found.push_back(font("user:f" + std::to_string(i), "Fam " + std::to_string(100 + i), "Bold"));
  struct Case {
    int64_t page;
    // 95 families fill two pages of 40 and leave 15 for the third; page 4 is past the end and
    // empty, not an error.
    size_t shown;
  } cases[] = {{1, 40}, {3, 15}, {4, 0}};
  for (const auto& c : cases) {
    json got = agentFonts("", c.page, found).Result;
    EXPECT_EQ(got["found"].size(), c.shown) << c.page;
    EXPECT_EQ(got["pages"], 3);
    EXPECT_EQ(got["families"], 95);
    EXPECT_EQ(got["page"], c.page);
    EXPECT_EQ(got["builtin"].size(), engine::Fonts().size()) << "the built-in list is always whole";
  }
  EXPECT_EQ(agentFonts("", 1, {}).Result["pages"], 1);
}

TEST(AgentFonts, GroupsStylesAndNarrowsByFamilyOrId) {
  // Inter has two Bold fonts, of which the later id must win, and an empty style that must read as
  // Regular.
  std::vector<text::FoundFont> found = {
      font("user:inter-regular", "Inter", ""),      font("user:inter-bold", "Inter", "Bold"),
      font("user:inter-bold-2", "Inter", "Bold"),   font("user:zeta", "zeta", "Regular", true),
      font("user:my-interface", "Alpha", "Italic"), font("user:beta", "Beta", "Regular")};
  json all = agentFonts("", 1, found).Result;
  std::vector<std::string> order;
  for (const json& f : all["found"]) order.push_back(f["family"]);
  // zeta leads because it is in the project; the rest follow by lower-cased name.
  EXPECT_EQ(order, (std::vector<std::string>{"zeta", "Alpha", "Beta", "Inter"}));
  EXPECT_EQ(all["found"][0]["in_project"], true);
  EXPECT_FALSE(all["found"][1].contains("in_project"));
  EXPECT_EQ(all["found"][3]["styles"],
            (json{{"Regular", "user:inter-regular"}, {"Bold", "user:inter-bold-2"}}));

  // Alpha is found only through its id, user:my-interface, which contains "inter".
  json inter = agentFonts("  INTER ", 1, found).Result;
  order.clear();
  for (const json& f : inter["found"]) order.push_back(f["family"]);
  EXPECT_EQ(order, (std::vector<std::string>{"Alpha", "Inter"})) << "by id or family";
  EXPECT_EQ(inter["builtin"].size(), engine::Fonts().size());
}

}  // namespace
}  // namespace tulvo::tools
