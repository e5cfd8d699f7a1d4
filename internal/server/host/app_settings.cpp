/*
 * Loads and stores the app-wide settings as one JSON record that is read whole and written whole.
 * A change of level therefore reads the record first, so that the other stored fields are written
 * back beside the new one.
 */
#include "internal/server/host/app_settings.h"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "internal/logtail/log.h"
#include "internal/safefile/read.h"
#include "internal/safefile/write.h"

namespace tulvo::server {

AppSettings ReadAppSettings(const std::string& dataDir) {
  AppSettings s;
  if (auto st = safefile::ReadJSON((std::filesystem::path(dataDir) / "settings.json").string(), s);
      !st) {
    logtail::Logf("settings: {}", st.error().message());
    // A fresh record is returned rather than s, which a failed read may have left partly filled.
    return {};
  }
  return s;
}

errs::Status SaveAppSettings(const std::string& dataDir, const AppSettings& settings) {
  // Kept in the record's field order.
  const std::string text = nlohmann::ordered_json::parse(jsonform::toJSON(settings)).dump(2);
  return safefile::Write((std::filesystem::path(dataDir) / "settings.json").string(), text, 0644);
}

errs::Status RememberLevel(const std::string& dataDir, const std::string& level) {
  if (level != "plan" && level != "edit") return {};
  AppSettings settings = ReadAppSettings(dataDir);
  if (settings.autonomy == level) return {};
  settings.autonomy = level;
  return SaveAppSettings(dataDir, settings);
}

}  // namespace tulvo::server
