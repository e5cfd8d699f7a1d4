// The shell's window state: the windows it remembers, the page each was
// opened for, the arguments waiting for the backend and the quit flags.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tulvo::shell {

struct WindowPlace {
  int32_t x = 0, y = 0;
  uint32_t w = 0, h = 0;
  bool operator==(const WindowPlace&) const = default;
};

struct WindowEntry {
  std::string project;
  std::optional<WindowPlace> place;
};

struct Shell {
  std::string dir;  // the app data folder
  std::mutex windowsMu;
  std::map<std::string, WindowEntry> windows;  // by label
  std::mutex pagesMu;
  std::map<std::string, std::string> pages;  // label → page word
  std::mutex pendingMu;
  std::vector<std::vector<std::string>> pending;
  std::mutex themeMu;
  std::string theme = "dark", shown = "dark";
  std::atomic<uint32_t> next_window{1};
  bool page_script = false;
  std::atomic<bool> quitting{false}, asking{false}, background{false};
  // Whether a tray host was there when the quit question was asked: "keep"
  // closes the windows only where the tray can bring one back.
  std::atomic<bool> tray{false};
  std::atomic<int64_t> badge_count{0};  // the page's own, never below 0
  std::mutex unreadMu;
  std::map<std::string, uint64_t> unread;  // label → notices shown while it was not in front
};

}  // namespace tulvo::shell
