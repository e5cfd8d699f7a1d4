// The recent projects in the data folder's recent.json, newest first, at
// most 16; the desktop shell reads it too for its Open Recent menu.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "internal/jsonform/record.h"
#include "internal/server/host/host.h"

namespace tulvo::server {

struct Recent {
  std::string path;
  std::string name;
  std::string opened;  // RFC 3339 in UTC with up to nine fractional digits
  bool gone = false;   // only in the app state: no project.tulvo there now
  bool found = false;  // only in the app state: found in the projects folder
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("path", &Recent::path), field("name", &Recent::name),
                      field("opened", &Recent::opened), omitEmpty("gone", &Recent::gone),
                      omitEmpty("found", &Recent::found)};
  }
};

inline constexpr std::size_t kRecentKept = 16;

// Held by every read-modify-write of the list.
extern std::mutex recentMu;

std::vector<Recent> Recents(const Server& s);
// Sorts newest first (equal times keep their order), keeps 16, writes.
void SaveRecents(const Server& s, std::vector<Recent> list);
// Puts the project first; a stage backend keeps no list.
void Remember(const Server& s, const std::string& dir, const std::string& name);

// Now in UTC, RFC 3339 with fractional seconds, trailing zeros dropped.
std::string nowStamp();
// The same form for any time.
std::string stampOf(std::chrono::system_clock::time_point t);

}  // namespace tulvo::server
