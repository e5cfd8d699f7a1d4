// The app-wide settings in the data folder's settings.json.
#pragma once

#include <optional>
#include <string>

#include "internal/errs/error.h"
#include "internal/jsonform/record.h"

namespace tulvo::server {

struct AppSettings {
  std::string projects;
  bool machine_tools = false;
  std::optional<bool> notify;  // absent means on
  std::string autonomy;
  // Whether the page notifies: yes unless turned off.
  bool Notifies() const { return notify.value_or(true); }
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{omitEmpty("projects", &AppSettings::projects),
                      omitEmpty("machine_tools", &AppSettings::machine_tools),
                      omitEmpty("notify", &AppSettings::notify),
                      omitEmpty("autonomy", &AppSettings::autonomy)};
  }
};

// A missing file is empty settings; one that can't be read is logged and
// every field left at its zero value.
AppSettings ReadAppSettings(const std::string& dataDir);

// Writes settings.json in the data folder, two spaces of indent; the folder
// is not made here.
errs::Status SaveAppSettings(const std::string& dataDir, const AppSettings& settings);

// Keeps "plan" or "edit" as the level of new projects, writing only when it
// differs from the stored one; "all" and other words change nothing.
errs::Status RememberLevel(const std::string& dataDir, const std::string& level);

}  // namespace tulvo::server
