// A fresh folder in temp space for a test, removed with everything in it
// when the test is done.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tulvo::testdir {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "tulvo") {
    std::string p = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(p.data())) throw std::runtime_error("no temp folder for " + prefix);
    path = p;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string operator/(const std::string& rel) const { return path + "/" + rel; }

  std::string path;
};

}  // namespace tulvo::testdir
