// What the tray shows for the backend's open projects: one item per
// project with what it is doing, the tooltip, and whether it is shown.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tulvo::shell {

struct TrayItem {
  std::string id, label;
  bool operator==(const TrayItem&) const = default;
};

struct TrayView {
  bool shown = false;           // hidden: the icon keeps what it showed last
  std::vector<TrayItem> items;  // an empty id is the separator
  std::string tooltip;
};

// The rows of GET /api/projects/open, in the current language.
TrayView tray_view(const std::vector<nlohmann::json>& rows, size_t windows);

struct WorkNotice {
  std::string title, body;
  bool operator==(const WorkNotice&) const = default;
};

// A notice for each project of both lists whose work ran in before and has
// ended in now, in the current language.
std::vector<WorkNotice> ended_work(const std::vector<nlohmann::json>& before,
                                   const std::vector<nlohmann::json>& now);

}  // namespace tulvo::shell
