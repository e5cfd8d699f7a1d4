/*
 * Checks the menu tree without a window: the recent list as read from files, the bar in Japanese
 * and with offers switched off, the accelerators, and the help addresses. The bar is compared by
 * ids and labels in order, so moving or adding an item means changing the lists here. Tests that
 * depend on labels set the process-wide language themselves or count on it being en-US.
 */
#include "shell/app/menu_model.h"

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "internal/testdir/testdir.h"
#include "shell/app/language.h"

namespace tulvo::shell {
namespace {

// The labels of a submenu's entries, "-" for a separator.
std::vector<std::string> labels(const MenuEntry& menu) {
  std::vector<std::string> out;
  for (const auto& e : menu.entries) out.push_back(e.kind == MenuKind::separator ? "-" : e.label);
  return out;
}

// Separators and the window's own items have empty ids, so they show up as "" in these lists.
std::vector<std::string> ids(const MenuEntry& menu) {
  std::vector<std::string> out;
  for (const auto& e : menu.entries) out.push_back(e.id);
  return out;
}

// Both parameters are JSON, not strings, so that a case can put in a value of the wrong kind.
nlohmann::json entry(const nlohmann::json& path, const nlohmann::json& name) {
  return {{"path", path}, {"name", name}};
}

TEST(MenuModel, OpenRecentTakesUsableEntriesAmongTheFirstTen) {
  testdir::TempDir dir{"recent"};
  nlohmann::json twelve = nlohmann::json::array();
  for (int i = 0; i < 12; ++i) twelve.push_back(entry("/p/" + std::to_string(i), "P" + std::to_string(i)));
  nlohmann::json third = nlohmann::json::array();
  // The entry at index 2 has the number 7 for a name. It uses up one of the ten places, so nine
  // items are expected, not ten.
  for (int i = 0; i < 10; ++i) third.push_back(entry("/q/" + std::to_string(i), i == 2 ? nlohmann::json(7) : nlohmann::json("Q")));
  struct Case {
    const char* what;
    std::optional<std::string> file;
    size_t items;
  };
  const Case cases[] = {
      {"no file", std::nullopt, 0},
      {"not JSON", "{", 0},
      {"not an array", R"({"path":"/a","name":"A"})", 0},
      {"twelve", twelve.dump(), 10},
      {"a numeric name counts but makes none", third.dump(), 9},
      {"missing keys and other kinds",
       R"([{"path":"/a"},{"name":"B"},"x",null,{"path":1,"name":"C"},{"path":"/ok","name":"Ok"}])", 1},
  };
  for (const auto& c : cases) {
    // Clears the file of the case before, so that "no file" finds none and the others start
    // afresh.
    std::filesystem::remove(dir / "recent.json");
    if (c.file) std::ofstream(dir / "recent.json") << *c.file;
    MenuEntry menu = recent_menu(dir.path);
    EXPECT_EQ(menu.id, "file.recent") << c.what;
    EXPECT_EQ(menu.label, "Open Recent") << c.what;
    // Zero usable entries still means one line in the menu, the disabled placeholder.
    if (c.items == 0) {
      ASSERT_EQ(menu.entries.size(), 1u) << c.what;
      EXPECT_EQ(menu.entries[0].id, "file.recent-none") << c.what;
      EXPECT_EQ(menu.entries[0].label, "No Recent Projects") << c.what;
      EXPECT_FALSE(menu.entries[0].enabled) << c.what;
    } else {
      EXPECT_EQ(menu.entries.size(), c.items) << c.what;
    }
  }
  std::ofstream(dir / "recent.json") << twelve.dump();
  MenuEntry menu = recent_menu(dir.path);
  // Entries 0 to 9 of the twelve are kept, in file order, with the path in the id.
  EXPECT_EQ(menu.entries.front().id, "file.recent:/p/0");
  EXPECT_EQ(menu.entries.back().id, "file.recent:/p/9");
  EXPECT_EQ(menu.entries.back().label, "P9");
}

TEST(MenuModel, TheBarInJapaneseKeepsItsIdsAndLeavesOutTheDesktopsMissingItems) {
  testdir::TempDir dir{"menu"};
  store_language("ja");
  auto bar = app_menu(dir.path);
  // Put back at once: the labels are already fixed in the tree, and a failing ASSERT below would
  // leave the test early with Japanese still set.
  store_language("en-US");
  ASSERT_EQ(bar.size(), 6u);
  EXPECT_EQ(bar[0].label, "tulvolabs");
  EXPECT_EQ(labels(bar[0]), (std::vector<std::string>{"tulvolabs について", "アップデートを確認…", "-",
                                                      "tulvolabs を終了"}));
  // Index 3 is Quit, after About, the update item and the separator.
  EXPECT_EQ(bar[0].entries[3].accel, "CmdOrCtrl+Q");
  EXPECT_EQ(bar[1].label, "ファイル");
  // The empty ids are, in turn, two separators, the hand-off submenu, another separator and Close
  // Window.
  EXPECT_EQ(ids(bar[1]), (std::vector<std::string>{
                             "file.new-project", "file.new-window", "file.open",
                             "file.open-new-window", "file.recent", "", "file.new-timeline",
                             "file.timeline-settings", "", "file.import", "file.import-folder",
                             "file.import-timeline", "", "", "file.settings", "", "file.close"}));
  // The new folder holds no recent.json, so Open Recent has just its placeholder, translated like
  // the rest.
  EXPECT_EQ(bar[1].entries[4].entries[0].label, "最近使ったプロジェクトはありません");
  // The hand-off formats are names, the same in every language.
  EXPECT_EQ(labels(bar[1].entries[12]),
            (std::vector<std::string>{"OpenTimelineIO…", "Final Cut Pro XML…", "EDL…", "AAF…"}));
  EXPECT_EQ(labels(bar[4]),
            (std::vector<std::string>{"しまう", "拡大/縮小", "-", "フルスクリーンにする/解除"}));
  EXPECT_EQ(ids(bar[5]), (std::vector<std::string>{"help.docs", "help.keys", "help.changelog", "",
                                                   "help.report"}));
}

TEST(MenuModel, ItemsThatLeadNowhereAreLeftOut) {
  testdir::TempDir dir{"menu"};
  store_language("en-US");
  auto bar = app_menu(dir.path, {.updates = false, .docs = false, .changelog = false});
  // About and the separator both have empty ids; between them the update item is missing.
  EXPECT_EQ(ids(bar[0]), (std::vector<std::string>{"", "", "app.quit"}));
  EXPECT_EQ(labels(bar[0]).front(), "About tulvolabs");
  EXPECT_EQ(ids(bar[5]), (std::vector<std::string>{"help.keys", "", "help.report"}));
  // Mixed offers show that each switch works alone: the update and change log items return while
  // the docs stay out.
  bar = app_menu(dir.path, {.updates = true, .docs = false, .changelog = true});
  EXPECT_EQ(ids(bar[0]), (std::vector<std::string>{"", "update.check", "", "app.quit"}));
  EXPECT_EQ(ids(bar[5]),
            (std::vector<std::string>{"help.keys", "help.changelog", "", "help.report"}));
}

// Single letters are lowered and F11 is kept. The unknown modifier Hyper empties the whole result
// instead of leaving a bare q.
TEST(MenuModel, AcceleratorsInGtksNotation) {
  const std::pair<std::string, std::string> cases[] = {
      {"CmdOrCtrl+Q", "<Control>q"},
      {"CmdOrCtrl+Alt+N", "<Control><Alt>n"},
      {"CmdOrCtrl+Shift+I", "<Control><Shift>i"},
      {"F11", "F11"},
      {"Hyper+Q", ""},
      {"", ""},
  };
  for (const auto& [accel, want] : cases) EXPECT_EQ(gtk_accel(accel), want) << accel;
}

TEST(MenuModel, HelpPagesByTheirExactName) {
  EXPECT_EQ(help_address("docs", "https://d", "https://c"), "https://d");
  EXPECT_EQ(help_address("changelog", "https://d", "https://c"), "https://c");
  // Another case, a trailing space, no name and a menu id's last part all miss, since the name is
  // neither trimmed nor folded.
  for (const char* other : {"Docs", "changelog ", "", "report"})
    EXPECT_EQ(help_address(other, "https://d", "https://c"), "") << other;
  EXPECT_EQ(help_address("docs", "", "https://c"), "") << "an unset address opens nothing";
}

}  // namespace
}  // namespace tulvo::shell
