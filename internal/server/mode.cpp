/*
 * Answers both questions from files in the app folder, falling back on the recent projects when
 * these don't settle them.
 */
#include "internal/server/mode.h"

#include <filesystem>

#include "internal/logtail/log.h"
#include "internal/safefile/read.h"
#include "internal/server/recent.h"

namespace tulvo::server {

namespace {

struct modeFile {
  std::string mode;
  static constexpr auto fields() { return std::tuple{jsonform::field("mode", &modeFile::mode)}; }
};

}  // namespace

std::string Mode(const Server& s) {
  modeFile f;
  if (auto st = safefile::ReadJSON((std::filesystem::path(s.host->App) / "mode.json").string(), f); !st) {
    logtail::Logf("mode: {}", st.error().message());
    f.mode.clear();
  }
  // The comparison is exact, so "Pro" or an empty mode falls through to the recent projects.
  if (f.mode == "lite" || f.mode == "pro") return f.mode;
  return Recents(s).empty() ? "lite" : "pro";
}

bool Onboarded(const Server& s) {
  std::error_code ec;
  // With ec given, a failed lookup counts as absent instead of throwing.
  if (std::filesystem::exists(std::filesystem::path(s.host->App) / "onboarded.json", ec)) return true;
  return !Recents(s).empty();
}

}  // namespace tulvo::server
