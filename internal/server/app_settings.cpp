/*
 * Loads the app-wide settings from settings.json in the data folder.
 */
#include "internal/server/app_settings.h"

#include <filesystem>

#include "internal/logtail/log.h"
#include "internal/safefile/read.h"

namespace tulvo::server {

AppSettings ReadAppSettings(const std::string& dataDir) {
  AppSettings s;
  if (auto st = safefile::ReadJSON((std::filesystem::path(dataDir) / "settings.json").string(), s); !st) {
    logtail::Logf("settings: {}", st.error().message());
    // A fresh value rather than s, so whatever a failed read left there is dropped.
    return {};
  }
  return s;
}

}  // namespace tulvo::server
