// What the tests of FFmpeg runs look at: the ffmpeg processes still running
// whose command line names a marker (a test's own temp folder).
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tulvo::project {

inline bool ffmpegRunsWith(const std::string& marker) {
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(e.path() / "cmdline", std::ios::binary);
    const std::string cmdline((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    if (cmdline.starts_with("ffmpeg") && cmdline.find(marker) != std::string::npos) return true;
  }
  return false;
}

}  // namespace tulvo::project
