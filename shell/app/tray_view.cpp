/*
 * Works out what the tray shows from the backend's rows of open projects, without touching the
 * desktop. tray_view decides on the icon, menu and tooltip; ended_work compares two looks at the
 * rows and words a notice for work that stopped between them. Both read a row's counts through
 * Work, so they agree on what is running, and a missing or mistyped field counts as zero or empty
 * text.
 */
#include "shell/app/tray_view.h"

#include <algorithm>
#include <cmath>

#include "shell/app/language.h"
#include "shell/config/context.h"

namespace tulvo::shell {

namespace {

// A count the backend wrote as a whole number of 0 or more; else 0.
uint64_t countOf(const nlohmann::json& row, const char* key) {
  if (!row.is_object() || !row.contains(key)) return 0;
  const auto& v = row[key];
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  // A whole number can also be held as signed; a negative one must not be cast into a huge count.
  if (v.is_number_integer() && v.get<int64_t>() > 0) return static_cast<uint64_t>(v.get<int64_t>());
  return 0;
}

// Waiting for the user is not work by itself: needs only shapes the label.
struct Work {
  uint64_t turns, needs, renders, imports;
  explicit Work(const nlohmann::json& row)
      : turns(countOf(row, "turns")),
        needs(countOf(row, "needs")),
        renders(countOf(row, "renders")),
        imports(countOf(row, "imports")) {}
  // Large counts must not wrap to look idle.
  bool working() const { return turns != 0 || renders != 0 || imports != 0; }
  // Importing is left out here: a project that only imports keeps the icon shown but adds nothing
  // to the tooltip's number.
  bool atWork() const { return turns != 0 || renders != 0; }
};

// Fills the first place of the key only; a translation without the key stays as it is.
std::string replaced(std::string text, const std::string& key, const std::string& value) {
  if (auto at = text.find(key); at != std::string::npos) text.replace(at, key.size(), value);
  return text;
}

std::string textOf(const nlohmann::json& row, const char* key) {
  return row.is_object() && row.contains(key) && row[key].is_string() ? row[key].get<std::string>()
                                                                      : "";
}

std::string nameOf(const nlohmann::json& row) {
  std::string name = textOf(row, "name");
  return name.empty() ? translate("A project") : name;
}

std::string labelOf(const nlohmann::json& row, const Work& w) {
  std::string label = nameOf(row);
  std::vector<std::string> parts;
  if (w.needs != 0) parts.push_back(translate("needs you"));
  // Turns beyond those waiting for the user are still running: 3 turns with 1 need give both
  // parts, 1 with 1 only "needs you".
  if (w.turns > w.needs) parts.push_back(translate("agent working"));
  if (w.renders != 0) {
    double progress =
        row.contains("render") && row["render"].is_number() ? row["render"].get<double>() : 0.0;
    // A progress is 0 to 1; beyond, it could not be printed as a whole number.
    progress = std::clamp(progress, 0.0, 1.0);
    // 0.426 becomes "43", so a project with a need and a render reads "Name — needs you, rendering
    // 43%" in English.
    std::string pct = std::to_string(static_cast<long long>(std::round(progress * 100)));
    parts.push_back(replaced(translate("rendering {pct}%"), "{pct}", pct));
  }
  if (w.imports != 0) parts.push_back(translate("importing"));
  for (size_t i = 0; i < parts.size(); ++i) label += (i == 0 ? " \u2014 " : ", ") + parts[i];
  return label;
}

}  // namespace

TrayView tray_view(const std::vector<nlohmann::json>& rows, size_t windows) {
  TrayView view;
  bool working = false;
  size_t atWork = 0;
  for (const auto& row : rows) {
    Work w(row);
    working = working || w.working();
    atWork += w.atWork() ? 1 : 0;
  }
  // With no window open the icon is shown even when idle, as the way back. A hidden view returns
  // without items or tooltip.
  view.shown = working || windows == 0;
  if (!view.shown) return view;
  for (const auto& row : rows) {
    std::string id = row.is_object() && row.contains("id") && row["id"].is_string()
                         ? row["id"].get<std::string>()
                         : "";
    view.items.push_back({"tray.project:" + id, labelOf(row, Work(row))});
  }
  // An item with an empty id is the separator; buildMenu draws it as one. Without projects there
  // is nothing to separate.
  if (!rows.empty()) view.items.push_back({"", ""});
  view.items.push_back({"tray.show", translate("Show tulvolabs")});
  view.items.push_back({"tray.quit", translate("Quit tulvolabs")});
  view.tooltip =
      working ? replaced(translate("tulvolabs \u00b7 {n} working"), "{n}", std::to_string(atWork))
              : std::string(kProductName);
  return view;
}

// Goes by id through the rows of now, so a project that has since closed gives no notice, and
// neither does one absent from before. An empty before, as at the first look, gives none at all.
std::vector<WorkNotice> ended_work(const std::vector<nlohmann::json>& before,
                                   const std::vector<nlohmann::json>& now) {
  std::vector<WorkNotice> notices;
  for (const auto& row : now) {
    const std::string id = textOf(row, "id");
    if (id.empty() || Work(row).working()) continue;
    auto was = std::find_if(before.begin(), before.end(),
                            [&](const nlohmann::json& b) { return textOf(b, "id") == id; });
    // Only the step from working to idle counts; a project idle in both looks was either told of
    // already or never ran.
    if (was == before.end() || !Work(*was).working()) continue;
    const std::string title = textOf(row, "state") == "failed"
                                  ? translate("{name} stopped with a problem")
                                  : translate("{name} is done");
    notices.push_back(
        {replaced(title, "{name}", nameOf(row)), translate("It finished in the background.")});
  }
  return notices;
}

}  // namespace tulvo::shell
