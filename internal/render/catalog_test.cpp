/*
 * Checks the catalogue twice: as built, against the expected size and end entries of each list,
 * and as JSON, for key order and the form of an entry. The sizes and names are written out here,
 * so adding to an engine table, or changing its first or last entry, means changing this test too.
 */
#include "internal/render/catalog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

namespace tulvo::render {
namespace {

std::vector<std::string> ids(const std::vector<Named>& list) {
  std::vector<std::string> out;
  for (const auto& n : list) out.push_back(n.id);
  return out;
}

TEST(Catalog, ListsEveryEngineTableInItsOrder) {
  Catalogue c = Catalog();
  struct Case {
    const char* list;
    std::vector<std::string> got;
    std::size_t size;
    std::string first, last;
  } cases[] = {
      {"looks", ids(c.looks), 17, "bold_caption", "sport"},
      {"fonts", ids(c.fonts), 28, "anton", "unbounded-black"},
      {"motions", ids(c.motions), 11, "punch_in", "ken_burns"},
      {"transitions", ids(c.transitions), 10, "dissolve", "dip"},
      {"fx", ids(c.fx), 28, "blur", "fill_blur"},
      {"ins", c.ins, 12, "fade", "drop"},
      {"outs", c.outs, 8, "fade", "blur"},
      {"emphases", c.emphases, 4, "none", "float"},
  };
  for (const auto& k : cases) {
    // An assertion, so that a list of the wrong size, perhaps empty, ends the test before front
    // and back are read.
    ASSERT_EQ(k.got.size(), k.size) << k.list;
    EXPECT_EQ(k.got.front(), k.first) << k.list;
    EXPECT_EQ(k.got.back(), k.last) << k.list;
  }
  EXPECT_TRUE(
      std::is_sorted(c.looks.begin(), c.looks.end(), [](auto& a, auto& b) { return a.id < b.id; }));
  EXPECT_TRUE(
      std::is_sorted(c.fonts.begin(), c.fonts.end(), [](auto& a, auto& b) { return a.id < b.id; }));
  // The ins, outs and emphases are bare words with no doc to check.
  for (const auto* list : {&c.looks, &c.fonts, &c.motions, &c.transitions, &c.fx})
    for (const auto& n : *list) EXPECT_FALSE(n.doc.empty()) << n.id;
  EXPECT_EQ(c.fonts.front().doc, "Anton: tall condensed headline, trailers and sport");
}

TEST(Catalog, WritesEightKeysAlphabeticallyWithIdAndDoc) {
  // The ordered parser keeps the keys as they were written; the default one would sort them and
  // hide a wrong order.
  auto j = nlohmann::ordered_json::parse(jsonform::toJSON(Catalog()));
  std::vector<std::string> keys;
  for (auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_THAT(keys, ::testing::ElementsAre("emphases", "fonts", "fx", "ins", "looks", "motions",
                                           "outs", "transitions"));
  EXPECT_EQ(j["transitions"][0].dump(),
            R"x({"id":"dissolve","doc":"a cross dissolve (needs handles)"})x");
  EXPECT_EQ(j["emphases"].dump(), R"(["none","pulse","shake","float"])");
}

}  // namespace
}  // namespace tulvo::render
