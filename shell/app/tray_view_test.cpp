/*
 * Feeds tray_view and ended_work with rows parsed from JSON text and compares whole items,
 * tooltips and notices with literal strings. The first test walks a table of rows and window
 * counts in English, the second compares two snapshots of rows, and the last asks for Japanese.
 * The current language is state the tests share, so each one sets what it needs before calling,
 * and a switch to another language is undone before the results of that switch are checked.
 */
#include "shell/app/tray_view.h"

#include <gtest/gtest.h>

#include "shell/app/language.h"

namespace tulvo::shell {
namespace {

using nlohmann::json;

// The Japanese test keeps the two ids and changes only their labels, so ids do not depend on the
// language.
const TrayItem kShow{"tray.show", "Show tulvolabs"}, kQuit{"tray.quit", "Quit tulvolabs"},
    kLine{"", ""};

// Malformed text makes parse throw, so a typing slip in a table fails the test instead of passing
// as an empty list.
std::vector<json> rows(const char* text) { return json::parse(text).get<std::vector<json>>(); }

TEST(TrayView, LabelsTooltipAndVisibilityFollowTheOpenProjects) {
  store_language("en-US");
  struct Case {
    const char* name;
    const char* rows;
    size_t windows;
    bool shown;
    std::vector<TrayItem> items;
    std::string tooltip;
  };
  // Turns count as work only beyond those that wait: turns 2 with needs 1 gives both "needs you"
  // and "agent working", turns 1 with needs 1 only the first. Percentages round to the nearest,
  // 0.426 to 43 and 0.125, which is 12.5, to 13. The tooltip counts projects and not tasks: two
  // turns and a render in one project are still "1 working".
  const Case cases[] = {
      {"every status part in order",
       R"([{"id":"p1","name":"Film","turns":2,"needs":1,"renders":1,"render":0.426,"imports":0}])",
       1,
       true,
       {{"tray.project:p1", "Film \u2014 needs you, agent working, rendering 43%"},
        kLine,
        kShow,
        kQuit},
       "tulvolabs \u00b7 1 working"},
      {"a turn that waits only needs the artist; halves round up; no name",
       R"([{"id":"a","turns":1,"needs":1},{"id":"b","name":"B","renders":1,"render":0.125}])",
       1,
       true,
       {{"tray.project:a", "A project \u2014 needs you"},
        {"tray.project:b", "B \u2014 rendering 13%"},
        kLine,
        kShow,
        kQuit},
       "tulvolabs \u00b7 2 working"},
      {"imports work but are not counted in the tooltip",
       R"([{"id":"t","name":"T","turns":1},{"id":"i","name":"I","imports":3}])",
       1,
       true,
       {{"tray.project:t", "T \u2014 agent working"},
        {"tray.project:i", "I \u2014 importing"},
        kLine,
        kShow,
        kQuit},
       "tulvolabs \u00b7 1 working"},
      {"an import alone shows the icon with none at work",
       R"([{"id":"i","name":"I","imports":1}])",
       2,
       true,
       {{"tray.project:i", "I \u2014 importing"}, kLine, kShow, kQuit},
       "tulvolabs \u00b7 0 working"},
      {"counts that are no whole number of 0 or more are 0; a render without progress is 0%",
       R"([{"id":7,"name":"X","turns":-2,"needs":1.5,"renders":2e0,"imports":"1"},
           {"id":"r","name":5,"renders":1,"render":"half"}])",
       0,
       true,
       {{"tray.project:", "X"},
        {"tray.project:r", "A project \u2014 rendering 0%"},
        kLine,
        kShow,
        kQuit},
       "tulvolabs \u00b7 1 working"},
      {"a progress beyond 0 to 1 is held there",
       R"([{"id":"b","name":"Big","renders":1,"render":1e300}])",
       1,
       true,
       {{"tray.project:b", "Big \u2014 rendering 100%"}, kLine, kShow, kQuit},
       "tulvolabs \u00b7 1 working"},
      {"idle with a window open: hidden", R"([{"id":"p","name":"P"}])", 1, false, {}, ""},
      {"no rows with a window open: hidden", "[]", 3, false, {}, ""},
      {"no rows and no window: only the way back", "[]", 0, true, {kShow, kQuit}, "tulvolabs"},
      {"idle rows and no window: listed, not working",
       R"([{"id":"p","name":"P"}])",
       0,
       true,
       {{"tray.project:p", "P"}, kLine, kShow, kQuit},
       "tulvolabs"},
  };
  for (const auto& c : cases) {
    auto view = tray_view(rows(c.rows), c.windows);
    EXPECT_EQ(view.shown, c.shown) << c.name;
    // A hidden view promises nothing about its items or tooltip, so they are not compared.
    if (!c.shown) continue;
    EXPECT_EQ(view.items, c.items) << c.name;
    EXPECT_EQ(view.tooltip, c.tooltip) << c.name;
  }
}

TEST(TrayView, WorkThatEndedIsToldOncePerProject) {
  store_language("en-US");
  auto before = rows(R"([{"id":"r","name":"Film","renders":1},{"id":"a","name":"Ad","turns":1},
                         {"id":"i","name":"Idle"},{"id":"g","name":"Gone","imports":2},
                         {"id":"s","name":"Still","renders":1}])");
  // Only r and a had work before and have none now. i was idle all along, g has left the list, s
  // still renders and n was not there before, so none of these four gives a notice.
  auto now = rows(R"([{"id":"r","name":"Film","state":"done"},{"id":"a","state":"failed"},
                      {"id":"i","name":"Idle","state":"done"},{"id":"s","name":"Still","renders":1},
                      {"id":"n","name":"New","state":"done"}])");
  // The second title says "A project" although the earlier row was named Ad: the name comes from
  // the newer row, which has none.
  EXPECT_EQ(ended_work(before, now),
            (std::vector<WorkNotice>{
                {"Film is done", "It finished in the background."},
                {"A project stopped with a problem", "It finished in the background."}}));
  EXPECT_EQ(ended_work(now, now), std::vector<WorkNotice>{}) << "told once";
  store_language("pt-BR");
  auto told = ended_work(before, now);
  // English is back before the ASSERT, which returns from the test when it fails and would
  // otherwise leave Portuguese to later tests.
  store_language("en-US");
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0], (WorkNotice{"Film está pronto", "Terminou em segundo plano."}));
}

TEST(TrayView, SpeaksTheCurrentLanguage) {
  store_language("ja");
  auto view = tray_view(rows(R"([{"id":"p","turns":1,"needs":1,"imports":1}])"), 0);
  store_language("en-US");
  // The single turn waits, so the item lists the waiting and the import but no working agent,
  // while the tooltip still counts the project.
  EXPECT_EQ(view.items,
            (std::vector<TrayItem>{{"tray.project:p", "プロジェクト \u2014 確認待ち, 読み込み中"},
                                   kLine,
                                   {"tray.show", "tulvolabs を表示"},
                                   {"tray.quit", "tulvolabs を終了"}}));
  EXPECT_EQ(view.tooltip, "tulvolabs \u00b7 1 件作業中");
}

}  // namespace
}  // namespace tulvo::shell
